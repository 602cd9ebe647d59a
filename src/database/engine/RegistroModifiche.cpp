#include "database/engine/RegistroModifiche.h"

#include "database/engine/DBError.h"
#include "database/engine/Dialect.h"
#include "database/engine/UniConnection.h"

void PreparaRegistroModifiche(TUniConnection& c, const QStringList& Tabelle)
{
    const TDialect& d = c.Dialetto();
    // workstations starting a supply together make it once
    c.ConBloccoCreazione(QString::fromLatin1(TABELLA_MODIFICHE), [&] {
        for (const QString& s : d.SQLCreaRegistroModifiche())
            c.Esegui(s);
        QSet<QString> notate;
        for (const QVector<QVariant>& r : c.Interroga(d.SQLTabelleNotate()).Righe)
            notate.insert(r.value(0).toString());
        for (const QString& t : Tabelle) {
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
        chiavi << r.value(0).toString();
    return chiavi;
}
