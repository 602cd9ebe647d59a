#pragma once
// Keeps the tax agency's control modules up to date: what is published is read from a
// management file on the update server and from the agency's controls and index files
// it points to; modules out of date are downloaded into the control-modules folder and
// recorded in the control-module table. A new archive replaces the old one only once it
// has arrived whole and is a zip archive, so a failed download leaves the module
// working as it was.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

struct TRecordControllo {
    QString CodiceFornitura;
    QString Descrizione;
    QString Link1;
    QString Link2;
    QString MainControllo;
    QString MainDiagnostico;
    QString NomeFileJar1;
    QString NomeFileJar2;
};

struct TRecordIndice {
    QString CodiceFornitura;
    QString DataPubblicazione; // yyyymmdd
    QString OraPubblicazione;  // digits only
    QString Link1;
    QString Link2;
    QString Versione;
    QString DataVersione; // yyyymmdd
    QString NomeFileJar1;
    QString NomeFileJar2;
};

// A row of the control-module table.
struct TRigaControlli {
    QString key1;
    QString descrizione;
    QString nomejar;
    QString classecontrollo;
    QString classevisualizza;
    QString datapubblica;
    QString versione;
    QString dataversione;
};

bool LeggiRecordControllo(const QString& Riga, TRecordControllo& Record);
bool LeggiRecordIndice(const QString& Riga, TRecordIndice& Record);
// "d/m/yyyy" (or digits dd mm yyyy) as "yyyymmdd".
QString ConvertiDataIndice(const QString& Data);
bool GetRecordIndice(const QString& Codice, const QStringList& Righe, TRecordIndice& Record);
bool GetRecordControllo(const QString& Codice, const QStringList& Righe, TRecordControllo& Record);
// Every line begins with "{" and ends with "}" (an empty list passes).
bool VerificaRigheFile(const QStringList& Righe);
// The file exists and begins with "PK".
bool CheckValidFileJar(const QString& NomeFile);
// The local name of an archive from its address: the last part, with nothing that
// could leave the folder or name a hidden file; empty when nothing usable is left.
QString NomeFileLocaleDaUrl(const QString& Url);
// Versions compared part by part as numbers ("10" after "9"): -1, 0, 1.
int ConfrontaVersioneControllo(const QString& A, const QString& B);

// The control-module table as rows; empty when it cannot be read.
QVector<TRigaControlli> LeggiTabellaControlli();
// True when the module must be downloaded. With Dimensioni, the sizes the server
// announces are compared with the local archives'.
bool ControlloDaAggiornare(const TRecordControllo& Controllo, const TRecordIndice& Indice,
                           const QVector<TRigaControlli>& Tabella, bool Dimensioni);

// The boxes of one side of the window's detail: "Locale" from the table row,
// "Dsiponibile" from the agency's files. Dates as dd/mm/yyyy, times as hh:mm.
struct TDettaglioControllo {
    QString Descrizione;
    QString ClasseControllo;
    QString Classe;
    QString NomeFileJar;
    QString DataPubblicazione;
    QString Versione;
    QString DataVersione;
};
TDettaglioControllo DettaglioLocale(const QString& Codice, const QVector<TRigaControlli>& Tabella);
TDettaglioControllo DettaglioDisponibile(const QString& Codice, const QStringList& RigheControlli,
                                         const QStringList& RigheIndice);
// "yyyymmdd" as "dd/mm/yyyy" (empty stays empty); "hhmm[ss]" as "hh:mm[:ss]".
QString DataControlloVideo(const QString& AAAAMMGG);
QString OraControlloVideo(const QString& Ora);

// The management file's address on the update server; empty when none is configured.
QString UrlGestioneControlliTelematici();

// The work behind the update window, without the window.
class TAggiornamentoControlli {
public:
    struct TVoce {
        QString Codice;
        QString Descrizione;
        bool DaAggiornare = false;
        QString Stato;
    };

    // Reads the three files and lists the modules. False when the listing stopped
    // (messages shown). Silenzioso: nothing is shown (the start-up check).
    bool LoadInfo(bool Silenzioso = false, bool Dimensioni = true);
    // Downloads every module marked; a module whose archives do not all arrive keeps
    // its old archives and row. Continua is asked after a failed archive (true: go on).
    bool AggiornaControlliTelematici(const std::function<bool(const QString& Url)>& Continua = {});
    // Deletes the module's archives (its row stays, so the next check marks it).
    void EliminaControllo(const QString& Codice);
    // Every row and archive deleted (the support archive kept): all marked again.
    void ResetControlliTelematici();

    QVector<TVoce> Voci;
    QStringList RigheControlli;
    QStringList RigheIndice;
    QStringList Esclusi;
    // The local copies of the agency's two files.
    QString FileControlli;
    QString FileIndice;
    bool StopRichiesto = false;
    bool InCorso = false;
    // Told when the update moves to a row (its index) and whenever that row's "Stato"
    // changes, so that a window can follow.
    std::function<void(int Indice)> VoceCorrente;
    std::function<void(int Indice)> VoceCambiata;
    // Lets the window handle its events while a download runs (every 500 progress
    // calls), which is where a stop request is pressed.
    std::function<void()> ElaboraEventi;
    // The loading's progress texts for a status bar.
    std::function<void(const QString& Testo)> MostraStato;

    // The download's progress on the row: its "Stato" shows the percentage each time it
    // grows. -1 once a stop was requested (the row then says "Interrotto"), else 0.
    int ProgressoDownload(int Indice, const QString& NomeFile, qint64 Ricevuti, qint64 Totale);

private:
    bool ScaricaAgenzia(const QString& url, QStringList& righe, QString& copia, bool silenzioso);
    bool AggiornaModulo(int indice, const std::function<bool(const QString& Url)>& continua);
    void Cambiata(int indice);
    int m_ultimaPercentuale = -1;
    int m_chiamateProgresso = 0;
};

// Start-up: offers the update when a module is out of date.
void CheckAggiornamentoControlliTelematici();
// The update window, under the named lock of the update.
void OpenAggiornamentoControlliTelematiciForm();
