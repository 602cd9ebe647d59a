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
class QFile;
class QPushButton;

// -1, 0 or 1 comparing two "a.b.c.d" versions part by part as numbers (a part that
// is not a number counts 0).
int ConfrontaVersioneBuild(const QString& a, const QString& b);
// The "Versione" of a definition file kept in the database's file tables; empty
// when the file is not there.
QString GetVersioneFileTabella(const QString& NomeFile);
// Loads the table description into Ini and tells whether it offers newer tables.
bool CheckAggiornamentoTabelle(IniFile& Ini, const QString& DescrizioneTabelle);
// "Url1" of a description, with "http://" in front when it names no HTTP address.
QString UrlDownload(const QString& Url1);

void CheckUpgrade();
void ScaricaAggiornamentoSenzaForm(const IniFile& Ini);

// The download window: one at most, alive from the start of a download until it closes.
class TAggiornForm : public QDialog {
public:
    explicit TAggiornForm(QWidget* parent = nullptr);
    ~TAggiornForm() override;

    void Avvia(const QString& url, const QString& nomeFile);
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
    bool m_errore = false;
    bool m_completato = false;
    QNetworkAccessManager* m_rete = nullptr;
    QNetworkReply* m_risposta = nullptr;
    QFile* m_file = nullptr;
    qint64 m_inizioMs = 0;
};

// The open download window (tests); nullptr when none.
TAggiornForm* AggiornFormAttivo();
