#pragma once
// Registry and frontispiece data of declarants taken over from the telematic file of
// another return: a file of 1900-character records of the personal-income,
// partnership, company or VAT return, or the XML file of an IRAP return. A "B"
// record (or the IRAP frontispiece) adds a declarant that the declarants' table lacks,
// with its registry data; the "C" and "D" records (the IRAP sections) fill the section
// tables through element maps, each row under the declarant of its own record.
//
// A record file is taken over whole or not at all: one transaction spans it, and a
// failure (a refused lock, a map line that names no column) rolls everything back.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Source kinds (siglatel): the agency's supply codes of the returns of 2025.
inline constexpr const char* SIGLA_REDDITI_PF = "RPF25";
inline constexpr const char* SIGLA_REDDITI_SP = "RSP25";
inline constexpr const char* SIGLA_REDDITI_SC = "RSC25";
inline constexpr const char* SIGLA_IVA = "IVA25";
inline constexpr const char* SIGLA_IRAP = "irap25"; // compared after lower-casing

inline constexpr const char* LOCK_RIPRESA_TELEMATICO = "Lock ripresa da telematico";
inline constexpr int LUNGHEZZA_RECORD_TELEMATICO = 1900;

// The registry values of one declarant (empty: written empty; the birth date only
// when given).
struct TValoriAnagrafica {
    QString Cognome; // surname or name of the entity
    QString Nome;
    QString Sesso;
    QString DataNascita; // "dd/mm/yyyy"
    QString LuogoNascita;
    QString ProvNascita;
    QString PartitaIva;
    QString RappresentanteLegale;
    QString CodiceAttivita;
    QString NaturaGiuridica;
    QString CodiceRegione;
};

// The element map of a section of a source kind ("QRT-2025-RSC-RF.DEF"): one line
// per element, "code|column number|...", the column counted from 1 in the target
// table's order.
QString NomeMappaRipresaTelematico(const QString& Sigla, const QString& Sezione);

class TRipresaVorstane {
public:
    // True when the file was taken over (also when it held nothing to take); false
    // after a failure, said to the operator, with nothing written.
    bool RipresaDaVorstane(const QString& NomefileQV, const QString& siglatel, const QString& cf);

    // Reads the record file; false with "Lunghezza record errata" when its size is not a
    // multiple of the record length.
    bool testconformitatelematico(const QString& NomeFile);
    int NumeroRecord() const { return int(m_file.size() / LUNGHEZZA_RECORD_TELEMATICO); }
    void LeggiRecord(int n); // from 1
    QString LeggiCampoRecord(int Posizione, int Lunghezza) const;
    static QString ConvertiData(const QString& Testo);
    QString CercaElemento(const QString& Codice) const;
    // code + "|" + value of every non-empty element of the "C" records of a declarant.
    QStringList ListaElementiC(const QString& CodiceFiscale);
    static QString CercaInLista(const QStringList& Lista, const QString& Codice);
    static QString PrimoCampo(QString& Testo);
    // One section row of the current record, under CodiceFiscale, through a map.
    void ImportaConDef(const QString& NomeMappa, int IdRes, const QString& CodiceFiscale);
    void ScriviAnagrafica(const QString& CodiceFiscale, const TValoriAnagrafica& Valori);

    QString Record; // the current record

private:
    void ripresaRecord(const QString& sigla, const QString& cf);
    void recordB(const QString& sigla, int r);
    void recordC(const QString& sigla, const QString& cf);
    bool ripresaIrap(const QString& NomeFile);

    QByteArray m_file;
};
