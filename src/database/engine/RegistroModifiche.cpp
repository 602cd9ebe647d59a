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

// Whether the log has every column and table of its own; esiste: whether its table is
// there at all.
bool registroIntero(TUniConnection& c, bool& esiste)
{
    const TDialect& d = c.Dialetto();
    QSet<QString> colonne;
    // the catalogue as it is now, not as this session last read it
    for (const TFieldDef& f : d.ColonneTabella(c, nomeRegistro()))
        colonne.insert(f.Name.toLower());
    esiste = !colonne.isEmpty();
    for (const QString& n : d.ColonneRegistroModifiche())
        if (!colonne.contains(n))
            return false;
    for (const QString& t : d.AltreTabelleRegistroModifiche())
        if (!d.EsisteTabella(c, t))
            return false;
    return esiste;
}

// The log made or brought up to date (each statement may run again): a table of it
// without one of its columns goes with its rows.
void rifai(TUniConnection& c)
{
    const TDialect& d = c.Dialetto();
    bool esiste = false;
    if (!registroIntero(c, esiste) && esiste) {
        QSet<QString> colonne;
        for (const TFieldDef& f : d.ColonneTabella(c, nomeRegistro()))
            colonne.insert(f.Name.toLower());
        for (const QString& n : d.ColonneRegistroModifiche())
            if (!colonne.contains(n)) {
                c.Esegui(QStringLiteral("drop table ") + nomeRegistro());
                break;
            }
    }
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
    bool esiste = false;
    s.Registro = registroIntero(c, esiste);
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
        const TStatoRegistroModifiche s = StatoRegistroModifiche(c, tabelle);
        if (s.Integro())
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
        // in the statement's transaction, when it has one
        if (chiave) {
            bool esiste = false;
            if (!registroIntero(c, esiste))
                rifai(c);
            // a table renamed into place may have brought its triggers along
            if (!righe(c, c.Dialetto().SQLTabelleNotate()).contains(Tabella.toLower()))
                nota(c, Tabella);
            // the rows it came with (made from a query, renamed into place) are news to a reading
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
    // the log, or a column of it, not found (PostgreSQL's codes, SQLite's words)
    const QString registro = nomeRegistro();
    const QString& testo = e.message();
    const bool mancante = e.codiceMotore() == QLatin1String("42P01") || e.codiceMotore() == QLatin1String("42703")
                          || testo.contains(QLatin1String("no such table"), Qt::CaseInsensitive)
                          || testo.contains(QLatin1String("no column named"), Qt::CaseInsensitive);
    return mancante && e.kind() != TTipoErroreDB::Connessione && testo.contains(registro, Qt::CaseInsensitive)
           && !sql.contains(registro, Qt::CaseInsensitive);
}

void RifaiRegistroModifiche(TUniConnection& c)
{
    conBlocco(c, [&] {
        bool esiste = false;
        if (!registroIntero(c, esiste))
            rifai(c);
    });
}

void PotaRegistroModifiche(TUniConnection& c)
{
    const TDialect& d = c.Dialetto();
    for (int prova = 0;; ++prova) {
        try {
            // a table of the log's own dropped by hand is made again first
            if (prova > 0)
                for (const QString& s : d.SQLCreaRegistroModifiche())
                    c.Esegui(s);
            for (const QString& s : d.SQLPotaRegistroModifiche())
                c.Esegui(s);
            return;
        } catch (const EDatabaseError& e) {
            if (e.kind() == TTipoErroreDB::Connessione)
                throw;
            if (prova == 0)
                continue;
            // the log only grows until a later supply prunes it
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
    TModificheDopo m;
    for (const QVector<QVariant>& r : c.Interroga(d.SQLModificheDopo(), d.ValoriModificheDopo(Marca, Tabelle)).Righe) {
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
