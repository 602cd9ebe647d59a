#include "database/engine/RegistroModifiche.h"

#include "database/engine/DBError.h"
#include "database/engine/Dialect.h"
#include "database/engine/UniConnection.h"

void PreparaRegistroModifiche(TUniConnection& c, const QStringList& Tabelle)
{
    const TDialect& d = c.Dialetto();
    // workstations starting a supply together make it once
    c.ConBloccoCreazione(QString::fromLatin1(TABELLA_MODIFICHE), [&] {
        const QStringList giaNotate = d.AggiornaRegistroModifiche(c);
        for (const QString& s : d.SQLCreaRegistroModifiche())
            c.Esegui(s);
        QSet<QString> notate;
        for (const QVector<QVariant>& r : c.Interroga(d.SQLTabelleNotate()).Righe)
            notate.insert(r.value(0).toString());
        for (const QString& t : Tabelle + giaNotate) {
            if (t.isEmpty() || notate.contains(t.toLower()))
                continue;
            // only a table of declarants' rows: its key1 is what the log notes
            bool chiave = false;
            for (const TFieldDef& f : c.ColonneTabella(t))
                chiave = chiave || f.Name.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0;
            if (!chiave)
                continue;
            for (const QString& s : d.SQLNotaModifiche(t))
                c.Esegui(s);
            notate.insert(t.toLower());
        }
        for (const QString& s : d.SQLPotaRegistroModifiche())
            c.Esegui(s);
    });
}

QString MarcaModifiche(TUniConnection& c)
{
    return c.Valore(c.Dialetto().SQLMarcaModifiche()).toString();
}

QStringList ModificheDopo(TUniConnection& c, const QString& Marca)
{
    QStringList chiavi;
    for (const QVector<QVariant>& r : c.Interroga(c.Dialetto().SQLModificheDopo(), {Marca}).Righe)
        chiavi << (r.value(0).isNull() ? QString::fromLatin1(CHIAVE_TUTTE_MODIFICATE) : r.value(0).toString());
    return chiavi;
}

void TLettoreModifiche::PrimaDellaMarca(TUniConnection& c)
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
    if (const QString registra = d.SQLRegistraLettura(); !registra.isEmpty())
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
