#include "database/engine/RegistroModifiche.h"

#include "database/engine/DBError.h"
#include "database/engine/Dialect.h"
#include "database/engine/UniConnection.h"
#include "frame/LibMessaggi.h"

#include <QSet>

namespace {

std::function<QStringList()> Osservate;

QString nomeRegistro()
{
    return QString::fromLatin1(TABELLA_MODIFICHE);
}

QSet<QString> righe(TUniConnection& c, const QString& sql)
{
    QSet<QString> r;
    for (const QVector<QVariant>& riga : c.Interroga(sql).Righe)
        r.insert(riga.value(0).toString().toLower());
    return r;
}

// Whether the log's own tables are all there, each as the program makes it.
bool registroIntero(TUniConnection& c)
{
    return c.Dialetto().StrutturaRegistroModifiche(c).Intera;
}

// The log made or brought up to date (each statement may run again): a table of its own
// with a layout of another's goes with its rows, as if it were missing.
void rifai(TUniConnection& c)
{
    const TDialect& d = c.Dialetto();
    for (const QString& t : d.StrutturaRegistroModifiche(c).Difformi)
        c.Esegui(QStringLiteral("drop table ") + TDialect::QuotaNome(t));
    for (const QString& s : d.SQLCreaRegistroModifiche())
        c.Esegui(s);
}

void nota(TUniConnection& c, const QString& tabella)
{
    for (const QString& s : c.Dialetto().SQLNotaModifiche(tabella))
        c.Esegui(s);
}

// fai inside the session's transaction, or one of its own.
void inTransazione(TUniConnection& c, const std::function<void()>& fai)
{
    if (c.InTransazione()) {
        fai();
        return;
    }
    c.IniziaTransazione();
    try {
        fai();
        c.Conferma();
    } catch (...) {
        try {
            if (c.InTransazione())
                c.Annulla();
        } catch (...) {
        }
        throw;
    }
}

// The same under the creation lock of the log: the state fai finds is what every other
// workstation left.
void conBlocco(TUniConnection& c, const std::function<void()>& fai)
{
    c.ConBloccoCreazione(nomeRegistro(), [&] { inTransazione(c, fai); });
}

// fai on a session of its own while this one's transaction is open (PostgreSQL): what it
// makes is committed at once, and no other workstation's save waits for this transaction
// to end to find it made. SQLite writes one transaction at a time: there it is this one.
void aParte(TUniConnection& c, const std::function<void(TUniConnection&)>& fai)
{
    if (c.Motore() != TMotoreDB::PostgreSQL || !c.InTransazione()) {
        fai(c);
        return;
    }
    TUniConnection sessione(c.Server(), c.Database());
    sessione.Apri();
    sessione.SetLockTimeoutMs(c.LockTimeoutMs());
    fai(sessione);
}

// Whether a whole log has still something of its own to bring up to date.
bool daAggiornare(TUniConnection& c)
{
    const QString sql = c.Dialetto().SQLRegistroDaAggiornare();
    return !sql.isEmpty() && c.Valore(sql).toBool();
}

} // namespace

void ImpostaTabelleRegistroModifiche(std::function<QStringList()> Tabelle)
{
    Osservate = std::move(Tabelle);
}

QStringList TabelleRegistroModifiche()
{
    return Osservate ? Osservate() : QStringList();
}

QString TStatoRegistroModifiche::Descrizione() const
{
    QStringList r;
    if (!Registro)
        r << QStringLiteral("il registro delle modifiche (tabella %1) manca o è incompleto").arg(nomeRegistro());
    if (!NonNotate.isEmpty())
        r << QStringLiteral("le scritture delle tabelle %1 non sono annotate (trigger mancanti o disabilitati)")
                 .arg(NonNotate.join(QStringLiteral(", ")));
    return r.join(QStringLiteral("; "));
}

TStatoRegistroModifiche StatoRegistroModifiche(TUniConnection& c, const QStringList& Tabelle)
{
    TStatoRegistroModifiche s;
    s.Registro = registroIntero(c);
    if (Tabelle.isEmpty())
        return s;
    const TDialect& d = c.Dialetto();
    // only a table of declarants' rows: its key1 is what the log notes
    const QSet<QString> conChiave = righe(c, d.SQLTabelleConChiave());
    const QSet<QString> notate = righe(c, d.SQLTabelleNotate());
    QSet<QString> viste;
    for (const QString& t : Tabelle) {
        const QString n = t.toLower();
        if (t.isEmpty() || viste.contains(n))
            continue;
        viste.insert(n);
        if (conChiave.contains(n) && !notate.contains(n))
            s.NonNotate << t;
    }
    return s;
}

void PreparaRegistroModifiche(TUniConnection& c, const QStringList& Tabelle)
{
    conBlocco(c, [&] {
        // an earlier version's layout put away: the tables it watched are watched again
        const QStringList prima = c.Dialetto().AggiornaRegistroModifiche(c);
        const TStatoRegistroModifiche s = StatoRegistroModifiche(c, Tabelle + prima);
        rifai(c);
        for (const QString& t : s.NonNotate)
            nota(c, t);
    });
}

bool AggiornaRegistroModifiche(TUniConnection& c)
{
    const QStringList tabelle = TabelleRegistroModifiche();
    if (tabelle.isEmpty())
        return true;
    try {
        // an earlier version's functions, index or rows are brought up to date too
        const TStatoRegistroModifiche s = StatoRegistroModifiche(c, tabelle);
        if (s.Integro() && !daAggiornare(c))
            return true;
        PreparaRegistroModifiche(c, tabelle);
        return true;
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione)
            throw;
        ScriviLog({QStringLiteral("Registro delle modifiche non preparato: le forniture telematiche leggeranno ogni "
                                  "dichiarazione da sola finché un avvio o una fornitura non lo prepara."),
                   e.message()});
        return false;
    }
}

namespace {

// The statements of the two below make and drop tables too (the log).
bool InCorso = false;

struct TInCorso {
    TInCorso() { InCorso = true; }
    ~TInCorso() { InCorso = false; }
    TInCorso(const TInCorso&) = delete;
    TInCorso& operator=(const TInCorso&) = delete;
};

bool osservata(const QString& Tabella)
{
    return !InCorso && !Tabella.isEmpty() && Osservate && Tabella.compare(nomeRegistro(), Qt::CaseInsensitive) != 0
           && Osservate().contains(Tabella, Qt::CaseInsensitive);
}

} // namespace

void NotaTabellaTolta(TUniConnection& c, const QString& Tabella)
{
    if (!osservata(Tabella))
        return;
    const TInCorso inCorso;
    try {
        if (c.Dialetto().EsisteTabella(c, nomeRegistro()) && c.Dialetto().EsisteTabella(c, Tabella))
            for (const QString& s : c.Dialetto().SQLNotaOgniChiave(Tabella))
                c.Esegui(s);
    } catch (const EDatabaseError& e) {
        ScriviLog({QStringLiteral("Registro delle modifiche: righe della tabella %1 non annotate.").arg(Tabella),
                   e.message()});
    }
}

void NotaTabellaRifatta(TUniConnection& c, const QString& Tabella)
{
    if (!osservata(Tabella))
        return;
    const TInCorso inCorso;
    try {
        bool chiave = false;
        for (const TFieldDef& f : c.Dialetto().ColonneTabella(c, Tabella))
            chiave = chiave || f.Name.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0;
        // the triggers in the statement's transaction, when it has one; the log committed
        // apart (PostgreSQL), so that other workstations find it made at once
        if (chiave) {
            bool registro = registroIntero(c);
            if (!registro) {
                try {
                    registro = RifaiRegistroModifiche(c) || registroIntero(c);
                } catch (const EDatabaseError& e) {
                    // PostgreSQL's triggers do without the log until it is made; SQLite's
                    // would refuse every write of the table
                    if (e.kind() == TTipoErroreDB::Connessione || c.Motore() != TMotoreDB::PostgreSQL)
                        throw;
                    ScriviLog({QStringLiteral("Registro delle modifiche non creato."), e.message()});
                }
            }
            // a table renamed into place may have brought its triggers along
            if (!righe(c, c.Dialetto().SQLTabelleNotate()).contains(Tabella.toLower()))
                nota(c, Tabella);
            // the rows it came with (made from a query, renamed into place) are news to a reading
            if (registro)
                for (const QString& s : c.Dialetto().SQLNotaOgniChiave(Tabella))
                    c.Esegui(s);
        }
    } catch (const EDatabaseError& e) {
        // the table is made all the same: a reading that checks finds it unwatched
        ScriviLog({QStringLiteral("Registro delle modifiche: scritture della tabella %1 non annotate.").arg(Tabella),
                   e.message()});
    }
}

bool ErroreDelRegistroModifiche(const EDatabaseError& e, const QString& sql)
{
    // the log, or a column of it, not found or not of its type (PostgreSQL names the log in
    // the trigger's statement); SQLite's triggers fail with its words, or on a conflict
    // clause its own key no longer matches. A lock, a right, a connection are not the
    // log's layout.
    const QString registro = nomeRegistro();
    const QString& testo = e.message();
    if (e.kind() == TTipoErroreDB::Connessione || e.kind() == TTipoErroreDB::LockTimeout
        || e.kind() == TTipoErroreDB::Permesso || sql.contains(registro, Qt::CaseInsensitive))
        return false;
    return testo.contains(registro, Qt::CaseInsensitive)
           || (testo.contains(QLatin1String("ON CONFLICT clause does not match"), Qt::CaseInsensitive)
               && !sql.contains(QLatin1String("on conflict"), Qt::CaseInsensitive));
}

bool RifaiRegistroModifiche(TUniConnection& c)
{
    bool rifatto = false;
    aParte(c, [&](TUniConnection& s) {
        conBlocco(s, [&] {
            if (registroIntero(s))
                return;
            rifai(s);
            rifatto = true;
        });
    });
    return rifatto;
}

void PotaRegistroModifiche(TUniConnection& c)
{
    const TDialect& d = c.Dialetto();
    try {
        // rows no writer of the program makes go before a reading meets them
        if (const QString estranee = d.SQLRigheEstraneeRegistro(); !estranee.isEmpty() && c.Valore(estranee).toBool())
            conBlocco(c, [&] { rifai(c); });
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione)
            throw;
        ScriviLog({QStringLiteral("Registro delle modifiche: righe estranee non tolte."), e.message()});
    }
    for (int prova = 0;; ++prova) {
        try {
            // a table of the log's own dropped by hand is made again first
            if (prova > 0)
                RifaiRegistroModifiche(c);
            for (const QString& s : d.SQLPotaRegistroModifiche())
                c.Esegui(s);
            return;
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione)
                throw;
            if (prova == 0 && e.kind() != TTipoErroreDB::Permesso)
                continue;
            // the log only grows until a later supply prunes it (a login outside the office
            // may not prune it: its triggers prune it as it grows)
            ScriviLog({QStringLiteral("Registro delle modifiche non potato."), e.message()});
            return;
        }
    }
}

QString MarcaModifiche(TUniConnection& c, const QStringList& Tabelle)
{
    const TDialect& d = c.Dialetto();
    return c.Valore(d.SQLMarcaModifiche(), d.ValoriMarcaModifiche(Tabelle)).toString();
}

TModificheDopo ModificheDopo(TUniConnection& c, const QString& Marca, const QStringList& Tabelle)
{
    const TDialect& d = c.Dialetto();
    return ModificheDaRighe(c.Interroga(d.SQLModificheDopo(), d.ValoriModificheDopo(Marca, Tabelle)).Righe);
}

TModificheDopo ModificheDaRighe(const std::vector<QVector<QVariant>>& Righe)
{
    TModificheDopo m;
    for (const QVector<QVariant>& r : Righe) {
        if (r.value(1).toInt() != 0)
            m.Cambiato = true;
        else
            m.Chiavi << (r.value(0).isNull() ? QString::fromLatin1(CHIAVE_TUTTE_MODIFICATE) : r.value(0).toString());
    }
    return m;
}

void TLettoreModifiche::PrimaDellaMarca(TUniConnection& c, bool Registra)
{
    const TDialect& d = c.Dialetto();
    // inside a transaction the writes before it stay among those after the mark: only
    // more is read again
    if (const QString avanza = d.SQLAvanzaModifiche(); !avanza.isEmpty() && !c.InTransazione()) {
        try {
            c.Esegui(avanza);
        } catch (const EDatabaseError& e) {
            // a database another session keeps writing: the same, with more read again
            if (e.kind() == TTipoErroreDB::Connessione)
                throw;
        }
    }
    if (const QString registra = d.SQLRegistraLettura(); Registra && !registra.isEmpty())
        m_registrate << c.Valore(registra);
}

void TLettoreModifiche::DopoLaMarca(TUniConnection& c)
{
    const QString libera = c.Dialetto().SQLLiberaLettura();
    while (m_registrate.size() > 1) {
        if (!libera.isEmpty())
            c.Valore(libera, {m_registrate.first()});
        m_registrate.removeFirst();
    }
}

void TLettoreModifiche::Fine(TUniConnection& c) noexcept
{
    try {
        const QString libera = c.Dialetto().SQLLiberaLettura();
        for (const QVariant& r : std::as_const(m_registrate))
            if (!libera.isEmpty())
                c.Valore(libera, {r});
    } catch (...) {
        // the session's end lets them go
    }
    m_registrate.clear();
}
