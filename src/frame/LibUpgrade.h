#pragma once
// The program's own update: an update description read over HTTP, the operator
// asked, the installer downloaded into the updates folder and left in
// PrgConf.LastCommandBeforeExit, which runs it after the program has ended.

#include <QDialog>
#include <QString>

class IniFile;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QSaveFile;
class QTimer;
class QPushButton;

// -1, 0 or 1 comparing two "a.b.c.d" versions part by part as numbers (a part that
// is not a number counts 0).
int ConfrontaVersioneBuild(const QString& a, const QString& b);
// The "Versione" of a definition file kept in the database's file tables; empty
// when the file is not there.
QString GetVersioneFileTabella(const QString& NomeFile);
// Loads the table description into Ini and tells whether it offers newer tables.
bool CheckAggiornamentoTabelle(IniFile& Ini, const QString& DescrizioneTabelle);
// An address of the update server as it is used: with no scheme of its own it takes
// the scheme of the configured update address ("Upgrade", "Url" of the ".cfg" file),
// and "https" when that names none either.
QString CompletaUrlAggiornamenti(const QString& Url);
// The scheme given to update addresses that name none.
QString SchemaAggiornamenti();
// "Url1" of a description as it is downloaded.
QString UrlDownload(const QString& Url1);
// The description's "FileName" is the installer's name in the updates folder and
// nothing else: false, with the message lines, for a path, "..", or a control character.
bool NomeFileAggiornamentoValido(const QString& FileName, QStringList& Errore);
// The installer may be run after exit only when it carries the offered version (its
// version resource, GetInfoBuild); false with the message lines otherwise.
bool InstallatoreVerificato(const QString& NomeFile, const QString& Versione, QStringList& Errore);

void CheckUpgrade();
void ScaricaAggiornamentoSenzaForm(const IniFile& Ini);

// The download window: one at most, alive from the start of a download until it closes.
class TAggiornForm : public QDialog {
public:
    explicit TAggiornForm(QWidget* parent = nullptr);
    ~TAggiornForm() override;

    // Versione: the offered one, which the downloaded file must carry.
    void Avvia(const QString& url, const QString& nomeFile, const QString& versione = QString());
    void InterrompiDownload();
    void ButtonStopClick();
    bool Errore() const { return m_errore; }
    bool DownloadCompletato() const { return m_completato; }
    const QString& NomeFile() const { return m_nomeFile; }

    QLabel* LabelFileName = nullptr;
    QLabel* LabelDirDestinazione = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LabelFileSize = nullptr;
    QLabel* LabelDownloaded = nullptr;
    QLabel* LabelTranfertRate = nullptr;
    QLabel* LabelEstimateTimeLeft = nullptr;
    QLabel* LabelTimeLeft = nullptr;
    QPushButton* ButtonStop = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void progresso(qint64 ricevuti, qint64 totale);
    void finito();
    void annullaCopia();
    void erroreDownload(const QStringList& righe);

    QString m_url;
    QString m_nomeFile;
    QString m_versione;
    bool m_errore = false;
    bool m_completato = false;
    QNetworkAccessManager* m_rete = nullptr;
    QNetworkReply* m_risposta = nullptr;
    QSaveFile* m_file = nullptr;
    qint64 m_ricevuti = 0;
    QString m_motivo; // why the transfer was given up (bound, silence)
    QTimer* m_silenzio = nullptr;
    qint64 m_inizioMs = 0;
};

// The open download window (tests); nullptr when none.
TAggiornForm* AggiornFormAttivo();
