#pragma once
// The other vendor's accounting program: where its server and data folder are, its
// companies, and each company's two registry tables turned into rows of the registry
// porting record. Records without a usable tax code are not carried over and are
// listed for the report; values longer than their column are cut and noted.

#include "transfer/porting/LibFileTrasco.h"
#include "transfer/porting/LibFirebird.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TDataSet;

// The other program's settings (in place of its registry keys).
inline constexpr const char* CHIAVE_CONFIGURAZIONE_GESTIONALE = "\\Software\\Db Soft Informatica Srl\\NewEra\\1.0\\Configurazione";
inline constexpr const char* CHIAVE_PERCORSI_GESTIONALE = "\\Software\\Db Soft Informatica Srl\\NewEra\\1.0\\Percorsi";
// "NomeServer"; empty or "LocalServer" is "Localhost".
QString NomeServerPreimpostato();
// The glyph button: "LocalServer" becomes "Localhost", empty stays empty.
QString NomeServerRegistro();
// "Dati" with a trailing "/" when not empty.
QString PercorsoDatiPreimpostato();

inline constexpr const char* ARCHIVIO_DATI_COMUNI = "DatiComuni.gdb";

// One company of the list.
struct TAziendaGestionale {
    bool Selezione = false;
    QString Codice;
    QString Azienda;
    QString Modulo;
    QString Archivio;  // the file name the list shows
    QString Percorso;  // where the archive file was found: the file that is opened
    QString Elaborate;
};

// The companies of "DatiComuni.gdb" in the data folder ("ditte", by name). False when
// that archive cannot be read (not there, or no table "ditte").
bool LeggiAziendeDatiComuni(TFirebird& Fb, const QString& Server, const QString& PercorsoDati,
                            QVector<TAziendaGestionale>& Aziende, bool Silenzioso);

// Tax code and VAT number of a source record.
struct TCodiciSoggetto {
    QString cf;
    QString piva;
};
TCodiciSoggetto CodiciAnagraficaSocieta(const QString& CodiceFiscale, const QString& PartitaIva);
TCodiciSoggetto CodiciAnagrafica(const QString& CodiceFiscale, const QString& PartitaIva);
// 16 or 11 characters, letters and digits only.
bool IsCodiceRiportabile(const QString& cf);

// Reads the company archives into the in-memory registry table.
class TLettoreGestionale {
public:
    TLettoreGestionale(TFirebird& Fb, TStatoTrasco& Stato) : FFb(Fb), FStato(Stato) {}

    // Connects to the archive, reads both tables and disconnects; the records read, or
    // -1 when the archive could not be opened.
    int ElaboraAzienda(TDataSet* Tabella, const QString& Server, const QString& PercorsoArchivio, const QString& Archivio);
    bool ElaboraAziendaAnagraficaSocieta(TDataSet* Tabella, const QString& Archivio, int& Totale);
    bool ElaboraAziendaAnagrafica(TDataSet* Tabella, const QString& Archivio, int& Totale);

    // Lines about rejected records.
    QStringList Report;
    // Lines about values cut to their column's width.
    QStringList Troncati;

private:
    bool leggi(TDataSet* Tabella, const QString& Archivio, int& Totale, bool Societa);

    TFirebird& FFb;
    TStatoTrasco& FStato;
};
