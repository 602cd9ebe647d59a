#pragma once
// What one import of a 770 file holds from its start to its end: the options, the tables
// it writes with their locks and columns, the writer's element maps, and what the archive
// held before it. Each stage's steps on it are defined in the stage's own file:
// RipresaLettura770 (reading and checks), RipresaRighe770 (a declarant's rows),
// RipresaAbbinamento770 (keys and matching), RipresaScrittura770 (the batch writer); the
// tables and the archive's state here.

#include "database/definitions/LibFileTabelle.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "product770/imports/RipresaAbbinamento770.h"
#include "product770/imports/RipresaLettura770.h"
#include "product770/imports/RipresaRighe770.h"
#include "product770/imports/RipresaScrittura770.h"
#include "product770/telematic/ControlliElementi770.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace ripresa770 {

using controlli770::F_CF;
using controlli770::TFormatiElementi770;
using controlli770::TVoceMappa;

// ---- the tables the import writes

struct TTabellaImport {
    int IdRes = 0;
    QString Nome;
    QString NomeSQL;
    TFieldDefs Campi;
    QHash<QString, int> Indici; // by lower-case name
    TUniTable* Lock = nullptr;

    int Indice(const QString& nome) const
    {
        const auto it = Indici.constFind(nome);
        return it != Indici.constEnd() ? *it : Indici.value(nome.toLower(), -1);
    }
};


class TRipresa {
public:
    TRipresa(const TOpzioniRipresaTelematico& opzioni, const TLogRipresaTelematico& log)
        : m_opzioni(opzioni), m_log(log)
    {
    }
    ~TRipresa() { Chiudi(); }

    // Tables, locks and maps; false with the reason when one is missing or held.
    bool Apri(QString& errore);
    void Chiudi()
    {
        for (TTabellaImport* t : tabelle())
            if (t->Lock)
                UnlockTabella(t->Lock);
        m_cache.reset();
    }

    // Walks the file: the order of the records, record Z and its counts, every
    // element's code and value. Each declarant, once its records are read, goes to
    // dichiarazione. False when the file is broken (the reasons in errori).
    bool Scorri(TFileFornitura& f, TErrori& errori, const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    // A declarant read again from its records, v.RecordB .. fine-1, as the walk found
    // them; false when they are no longer what it read.
    bool Rileggi(TFileFornitura& f, const TVoceDichiarante& v, int fine, TErrori& errori,
                 const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    // The values of a declarant against their formats and columns.
    void Controlla(const TDichiarazioneFile& d, TErrori& errori);
    // The keys of the file's declarants and what the archive holds of each; the codes
    // whose stored copies the file does not tell apart are left to DaAbbinare.
    void Chiavi(std::vector<TVoceDichiarante>& voci);
    const std::vector<TCodiceDaAbbinare>& DaAbbinare() const { return m_daAbbinare; }
    // The codes whose stored declarations are all verified, as many as the code's records
    // or more: left as they are whatever the answer.
    const std::vector<TCodiceDaAbbinare>& CopieVerificate() const { return m_copieVerificate; }
    // The ways a code's records may go to its keys (none when there are too many to
    // propose, or no key can take one), and the chosen one applied.
    std::vector<TAbbinamento> Abbinamenti(const TCodiceDaAbbinare& c) const;
    // Why the operator is offered no matching for a code; empty when one is.
    QString SenzaScelta(const TCodiceDaAbbinare& c) const;
    void Abbina(std::vector<TVoceDichiarante>& voci, const TCodiceDaAbbinare& c, const TAbbinamento& a);
    // The numbers of the declarants new to the frontispiece, in the order of the file
    // whatever the order they are written in.
    void Numera(std::vector<TVoceDichiarante>& voci);
    QString Chiave(const TVoceDichiarante& v) const
    {
        return v.ChiaveDiversa >= 0 ? m_chiaviDiverse[v.ChiaveDiversa] : v.CodiceFiscale();
    }
    // A declarant's rows, ready to be written.
    TDaScrivere Prepara(const TVoceDichiarante& v, const TDichiarazioneFile& d);
    // Declarants in one transaction, each whole: all of them are written or none.
    void ScriviLotto(std::span<const TDaScrivere> lotto);
    // Of the keys given, those whose declarant's registry card would leave record B
    // without its names: "CF: manca l'anagrafica unica del dichiarante", in their order.
    QStringList SenzaAnagrafica(const QStringList& chiavi);
    // A line of the window's log.
    void Log(const QString& riga)
    {
        if (m_log)
            m_log(riga);
    }

private:
    QList<TTabellaImport*> tabelle()
    {
        return {&m_fr, &m_st, &m_st3, &m_st2, &m_sv, &m_sx, &m_sy, &m_estinti};
    }
    bool prepara(TTabellaImport& t, int idRes, bool blocca, const QString& info, QString& errore);
    bool record(const char* r, int i, int n, TLettura& l, TErrori& errori,
                const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    static bool chiudi(TLettura& l, const std::function<bool(TDichiarazioneFile&)>& dichiarazione);
    void chiave(TVoceDichiarante& v, const QString& chiave);
    // The declarant's rows; without errori a value that does not fit raises.
    void costruisci(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori, bool registra);
    bool imposta(const TTabellaImport& t, TRigaNuova& riga, const QString& campo, const QString& valore,
                 int record, const QString& codice, TErrori* errori);
    void rigaVersamento(const TTabellaImport& t, TRigaNuova& riga, const TElementi& e, const QString& sezione, int rr,
                        TErrori* errori);
    void periodo(const TTabellaImport& t, TRigaNuova& riga, const QString& base, const TElementi& e,
                 const QString& codice, TErrori* errori);
    void daMappa(const TTabellaImport& t, TRigaNuova& riga, const QList<TVoceMappa>& mappa, const TElementi& e,
                 TErrori* errori);
    void righeVersamento(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const char* sezione, int ultima,
                         const TModuli& d, TErrori* errori, bool registra);
    void moduliST(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const QList<TVoceMappa>& mappa,
                  int rigaCf, int primaRiga, const TModuli& d, TErrori* errori, bool registra);
    void perModulo(const TTabellaImport& t, std::vector<TRigaNuova>& righe, const QList<TVoceMappa>& mappa,
                   const QString& sezione, const TModuli& moduli, TErrori* errori, bool registra);
    void frontespizio(const TDichiarazioneFile& d, TRigheDichiarante& r, TErrori* errori);

    QSet<QString> chiaviTabella(const QString& nome);
    void inserisci(const TTabellaImport& t, const std::vector<TRigaChiave>& righe);
    void esegui(const QString& sql, const QVariantList& parametri);
    TRisultatoQuery interroga(const QString& sql, const QVariantList& parametri);

    TOpzioniRipresaTelematico m_opzioni;
    TLogRipresaTelematico m_log;
    // the session's large page cache, from the opening to the end
    std::unique_ptr<TCacheAmpia> m_cache;
    TTabellaImport m_fr, m_st, m_st3, m_st2, m_sv, m_sx, m_sy, m_estinti;
    QList<TVoceMappa> m_mappaST3, m_mappaST2, m_mappaSX, m_mappaSY;
    TFormatiElementi770 m_mappa;
    qint64 m_ultimoKey3 = 0;
    bool m_identificativoScritto = false;
    // the tables of the frontispiece's section boxes, by table id, in lower case
    QHash<int, QString> m_tabelleCaselle;
    // by table id: whether the section has a letter in the declaration's state
    QHash<int, bool> m_nelloStato;
    // by table name: the keys it holds, folded to lower case, read once
    QHash<QString, QSet<QString>> m_chiavi;
    // the frontispiece's keys as stored, by lower case
    QHash<QString, QString> m_chiaviFrontespizio;
    // the keys of the verified declarations, in lower case
    QSet<QString> m_verificate;
    // the keys of the file's declarants that are not their codice fiscale as it stands
    QStringList m_chiaviDiverse;
    std::vector<TCodiceDaAbbinare> m_daAbbinare;
    std::vector<TCodiceDaAbbinare> m_copieVerificate;
    // the ways of matching a code's records, each record's stored key by index (or one of
    // the two marks below); nullopt when there are more than can be proposed
    static constexpr int NUOVA = -1, NESSUNA = -2;
    std::optional<std::vector<std::vector<int>>> modi(const TCodiceDaAbbinare& c, QStringList& libere,
                                                      int& suffisso) const;
};

TUniConnection& Connessione();

} // namespace ripresa770
