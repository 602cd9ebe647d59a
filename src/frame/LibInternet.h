#pragma once
// Small reads over HTTP. Every request asks for a fresh copy (no cache) and names
// the program as its agent; the caller waits for the answer on the GUI thread.

#include <QString>
#include <QStringList>
#include <functional>

// The bounds of every transfer. A reply longer than its kind allows, or one that sends
// nothing for AttesaMs, is given up and the reason said; a smaller bound is set by tests.
struct TLimitiRete {
    qint64 Testo = 4LL << 20;              // a text read: update descriptions, lists
    qint64 File = 1LL << 30;               // a file download: installers
    qint64 ElencoControlli = 64LL << 20;   // the agency's lists of controls
    qint64 ArchivioControlli = 512LL << 20; // one archive of a control module
    int AttesaMs = 60000;
};
TLimitiRete& LimitiRete();
void ResetLimitiRete();
// "4 MB", "512 KB": a bound as the operator reads it.
QString TestoDimensioneLimite(qint64 byte);

// Progress of a long job: description, position, maximum; -1 asks the job to stop.
using TProgressCallBack = std::function<int(const QString& Descr, int Position, int Max)>;

// The text at the address ("http://" put in front when the address names no
// scheme), lines ended by CR LF; empty when it cannot be read. Time-out in ms,
// 0 for the default. A failure is reported; in the batch export only logged.
void HTTPReadString(const QString& url, int timeOutMs, QString& testo);
// The same read, reporting nothing: false with the reason in errore.
bool HTTPLeggiTesto(const QString& url, int timeOutMs, QString& testo, QString& errore);

// The end of a read that nobody waits for: the text, or false with the reason.
using TFineLettura = std::function<void(bool ok, const QString& testo, const QString& errore)>;
// Starts the read and returns at once; fatto runs on the GUI thread when it ends.
void HTTPLeggiTestoAsincrono(const QString& url, int timeOutMs, const TFineLettura& fatto);

// A network failure the operator did not wait on: the line in panel 2 of the status
// bar, the line and the reason in the log; no window.
void AvvisoRete(const QString& riga, const QString& motivo);

// Downloads the address into the file (an existing one is replaced). True only
// when the whole transfer completed: a stopped or failed download leaves no file.
// The callback gets the file name, the bytes so far and the announced length
// (0 when none) and may answer -1 to stop. The file arrives under a temporary name
// beside the target; DimensioneMassima 0 takes LimitiRete().File.
bool GetInetFileURL(const QString& url, const QString& nomeFile, const TProgressCallBack& progresso = {},
                    const QStringList& messaggioExtra = QStringList(), qint64 DimensioneMassima = 0);

// The length the server announces for the address; 0 when unknown or unreachable.
qint64 GetDimensioneFileURL(const QString& url);

// The text after the last "/"; the whole address when it has none.
QString GetNomeFileDaUrl(const QString& url);

// MD5 of the text as 32 upper-case hexadecimal digits.
QString CalcolaMD5(const QString& testo);
