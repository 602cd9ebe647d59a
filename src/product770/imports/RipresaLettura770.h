#pragma once
// Reading and checks of the 770 import: the supply file read a stretch of records at a
// time, the elements of a declarant's records, the walk over the records with its checks
// of structure, codes and values, and the first reading, which checks the whole file and
// keeps of each declarant only the few bytes the second reading needs.

#include "platform/Exceptions.h"
#include "product770/imports/RipresaRegistro770.h"
#include "product770/imports/RipresaTelematico770.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace ripresa770 {

constexpr qint64 LUNGHEZZA_RECORD = 1900;
constexpr int ELEMENTI_PER_RECORD = 75;
constexpr int RECORD_PER_LETTURA = 512;

// ---- the file, read a stretch of records at a time

// A 64-bit digest of one record as it stands: the same bytes give the same digest in
// every run, any other bytes almost surely another.
quint64 ImprontaRecord(const char* r);

class TFileFornitura {
public:
    bool Apri(const QString& nome)
    {
        m_file.setFileName(nome);
        // our own blocks: a record read again is never an old copy from the device's buffer
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_dimensione = m_file.size();
        return true;
    }
    qint64 Dimensione() const { return m_dimensione; }
    int Record() const { return int(m_dimensione / LUNGHEZZA_RECORD); }
    // Back to the start of a walk, which keeps the digest and the type of every record
    // it reads: the file as it was checked.
    void Riavvolgi();
    // The next record of the walk (nullptr after the last); its number from 1 in Numero().
    const char* Prossimo();
    int Numero() const { return m_numero; }
    // Records primo .. primo+quanti-1 (from 1) wherever the walk stands, byte for byte as
    // the walk read them; nullptr when they cannot be read (the reason in Errore(), empty
    // when the file is shorter) or are no longer those (the first that changed in
    // Cambiato()).
    const char* Leggi(int primo, int quanti);
    QString Errore() const { return m_errore; }
    int Cambiato() const { return m_cambiato; }
    // Why the file is no longer the one the walk read, in what no declarant's records
    // hold: its length, its first record and its last (records A and Z). Empty when it is
    // the same.
    QString Cambiamento();
    // "record D n. 3", of the type the walk read there.
    QString NomeRecord(int numero) const;

private:
    QFile m_file;
    qint64 m_dimensione = 0;
    QByteArray m_blocco;
    qsizetype m_posizione = 0;
    int m_numero = 0;
    QByteArray m_letti;
    QString m_errore;
    int m_cambiato = 0;
    // by record, as the walk read it: a few bytes each, whatever the size of the file
    std::vector<quint64> m_impronte;
    QByteArray m_tipi;
};

// Characters posizione .. posizione+lunghezza-1: empty when all are "0", else without
// outer blanks and control characters.
QString CampoPosizionale(const char* r, int posizione, int lunghezza);
QString CodiceFiscaleRecord(const char* r);
// Eight blanks: an empty element slot.
bool SlotVuoto(const char* codice);

// ---- elements

// One element of a module: its value and continuations joined raw, so that a blank at
// the end of a piece stays inside the text, and the record it starts in.
struct TElemento {
    QString Grezzo;
    int Record = 0;
};

// The elements of one module of one record type, in file order.
struct TElementi {
    QHash<QString, TElemento> Voci;
    QString Ultimo;

    QString Valore(const QString& codice) const
    {
        const auto it = Voci.constFind(codice);
        return it == Voci.constEnd() ? QString() : it->Grezzo.trimmed();
    }
    int Record(const QString& codice) const { return Voci.value(codice).Record; }
    bool Ha(const QString& codice) const { return Voci.contains(codice); }
    // Whether a section ("SX") or a form row ("ST002") holds a value: known once the
    // module's records are all read (Completa).
    bool HaPrefisso(const QString& prefisso) const { return Pieni.contains(prefisso); }
    void Completa()
    {
        for (auto it = Voci.cbegin(); it != Voci.cend(); ++it) {
            if (it->Grezzo.trimmed().isEmpty())
                continue;
            Pieni.insert(it.key().left(2));
            Pieni.insert(it.key().left(5));
        }
    }

private:
    QSet<QString> Pieni;
};

using TModuli = std::map<int, TElementi>;

// A declarant of the file: record B and the elements of its D and I records.
struct TDichiarazioneFile {
    int RecordB = 0;
    QByteArray B;
    QString CodiceFiscale;
    TModuli D, I;
};

// Where a walk of the records stands.
struct TLettura {
    TDichiarazioneFile Corrente;
    bool Aperta = false;
    bool Zeta = false;
    int Conteggi[5] = {0, 0, 0, 0, 0};
};

// A declarant of the file, kept from the first reading to the second in a few bytes
// whatever the size of the file: the codice fiscale as record B holds it, its record B,
// what the archive holds of it, what becomes of it, and the stored key its rows go to
// when that is not the code itself.
enum class TAzione : quint8 { Importa, Sostituisci, Salta };
enum class TInArchivio : quint8 {
    No,
    Presente,
    Verificata, // present and verified: never changed
    DaAbbinare, // the code's stored copies, which the file does not tell apart
    // the code's stored declarations, all verified and as many as its records or more:
    // whichever a record is, it is never changed
    CopieVerificate,
};
struct TVoceDichiarante {
    std::array<char, 16> Codice{};
    int RecordB = 0;
    int ChiaveDiversa = -1; // into TRipresa's keys that differ from their code
    qint64 Key3 = 0;        // a new declarant's number
    TInArchivio InArchivio = TInArchivio::No;
    TAzione Azione = TAzione::Importa;
    bool Scritto = false; // in the archive, by the second reading

    QString CodiceFiscale() const
    {
        return CampoPosizionale(Codice.data(), 1, int(Codice.size())).remove(QLatin1Char(' '));
    }
};

class TRipresa;

// The file opened and its size checked; the refusal when it cannot be imported.
std::optional<TRifiuto> ApriFornitura(TFileFornitura& file, const QString& nome);
// First reading: all of the file checked, nothing written; its declarants in voci, in file
// order. The refusal when the file has faults or the operator stopped the check.
std::optional<TRifiuto> LeggiEControlla(TRipresa& ripresa, TFileFornitura& file, TRegistroRipresa& registro,
                                        const TProgressoRipresaTelematico& progresso,
                                        std::vector<TVoceDichiarante>& voci);

} // namespace ripresa770
