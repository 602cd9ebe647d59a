/*
 * Gives forward, in-memory access to a Firebird database through a private named Qt connection.
 * Connetti must succeed first: until then EseguiQuery returns nullptr and EsisteTabella false.
 * EseguiQuery lets through a single select and copies all its rows into a TQueryFirebird, which
 * stays readable after the connection is closed and belongs to the caller until ChiudiQuery. The
 * two GetValoreCampo functions read the row at Posizione in that copy. Exceptions caught here
 * become false, nullptr or the default value.
 */
#include "transfer/porting/LibFirebird.h"

#include "database/engine/NomeSQL.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

// When a join returns the same column name twice the first one wins, so the later one needs an
// alias to be reached.
int TQueryFirebird::IndiceCampo(const QString& Nome) const
{
    for (int i = 0; i < Campi.size(); ++i)
        if (Campi[i].compare(Nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// One final semicolon is dropped and any other refuses the text, even inside a quoted value:
// "select a from t;" passes, "select a from t; delete from t" does not. The word select must be
// followed by a blank.
bool IsSoloLettura(const QString& SQL)
{
    QString t = SQL.trimmed();
    if (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    return t.startsWith(QLatin1String("select "), Qt::CaseInsensitive) && !t.contains(QLatin1Char(';'));
}

// Qt keeps connections in a process-wide list by name, so the random part lets several instances
// be open at once without replacing each other.
TFirebird::TFirebird() : FNomeConnessione(QStringLiteral("firebird-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

TFirebird::~TFirebird()
{
    Disconnetti();
}

bool TFirebird::Connetti(const QString& Server, const QString& Database)
{
    Disconnetti();
    try {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
            GeneraEccezione(QStringLiteral("Driver Firebird (QIBASE) non installato"), QStringLiteral("TFirebird.Connetti"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FNomeConnessione);
        QString host = Server.trimmed();
        const int barra = host.indexOf(QLatin1Char('/'));
        if (barra >= 0) {
            bool ok = false;
            const int porta = host.mid(barra + 1).toInt(&ok);
            if (ok)
                db.setPort(porta);
            host = host.left(barra);
        }
        if (host.compare(QLatin1String("LocalServer"), Qt::CaseInsensitive) == 0)
            host = QStringLiteral("localhost");
        db.setHostName(host);
        db.setDatabaseName(Database);
        db.setUserName(QString::fromLatin1(UTENTE));
        db.setPassword(QString::fromLatin1(PASSWORD));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        if (!db.open())
            GeneraEccezione(db.lastError().text(), QStringLiteral("TFirebird.Connetti"));
        FConnesso = true;
        return true;
    } catch (...) {
        // The local handle db has already been destroyed by the unwinding, so the half-made
        // connection can be removed.
        Disconnetti();
        LogEccezioneParametri(QStringLiteral("TFirebird.Connetti"),
                              {QStringLiteral("Server: ") + Server, QStringLiteral("Database: ") + Database});
        return false;
    }
}

void TFirebird::Disconnetti()
{
    // The inner block ends the life of db before removeDatabase, which Qt requires: a handle still
    // alive would leave the connection in use.
    if (QSqlDatabase::contains(FNomeConnessione)) {
        {
            QSqlDatabase db = QSqlDatabase::database(FNomeConnessione, false);
            // nothing was written: whatever the driver left open is rolled back
            if (db.isOpen())
                db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(FNomeConnessione);
    }
    FConnesso = false;
}

TQueryFirebird* TFirebird::EseguiQuery(const QString& SQL, bool Silenzioso)
{
    if (!FConnesso)
        return nullptr;
    try {
        if (!IsSoloLettura(SQL))
            GeneraEccezione(QStringLiteral("Istruzione non ammessa sull'archivio esterno"), QStringLiteral("TFirebird.EseguiQuery"));
        QSqlDatabase db = QSqlDatabase::database(FNomeConnessione, false);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(SQL))
            GeneraEccezione(q.lastError().text(), QStringLiteral("TFirebird.EseguiQuery"));
        // A select without rows still returns an object, with its columns filled and Eof true at
        // once; nullptr is kept for failure.
        auto* r = new TQueryFirebird;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            r->Campi << rec.fieldName(i);
        while (q.next()) {
            QVector<QVariant> riga(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                riga[i] = q.value(i);
            r->Righe.append(riga);
        }
        q.finish();
        return r;
    } catch (...) {
        if (!Silenzioso)
            LogEccezioneParametri(QStringLiteral("TFirebird.EseguiQuery"), {QStringLiteral("SQL: ") + SQL});
        return nullptr;
    }
}

void TFirebird::ChiudiQuery(TQueryFirebird*& Query)
{
    delete Query;
    Query = nullptr;
}

bool TFirebird::EsisteTabella(const QString& Tabella, bool Silenzioso)
{
    if (!FConnesso)
        return false;
    const QString sql = QStringLiteral("select count(*) from ") + Tabella;
    try {
        VerificaNomeSQL(Tabella, QStringLiteral("archivio esterno"));
        TQueryFirebird* q = EseguiQuery(sql, true);
        // A count returns one row even for an empty table, so a row here means that the statement
        // ran and the table can be read.
        const bool esiste = q && q->RecordCount() > 0;
        ChiudiQuery(q);
        return esiste;
    } catch (...) {
        if (!Silenzioso)
            LogEccezioneParametri(QStringLiteral("TFirebird.EsisteTabella"),
                                  {QStringLiteral("Nome tabella: ") + Tabella, QStringLiteral("SQL: ") + sql});
        return false;
    }
}

// A null query, a position past the last row, an unknown column and a database null all give
// Default, so the caller can't tell them apart.
QVariant TFirebird::GetValoreCampo(const TQueryFirebird* Query, const QString& NomeCampo, const QVariant& Default)
{
    try {
        if (!Query || Query->Eof())
            return Default;
        const int i = Query->IndiceCampo(NomeCampo);
        if (i < 0)
            return Default;
        const QVariant& v = Query->Righe[Query->Posizione][i];
        return v.isNull() ? Default : v;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("TFirebird.GetValoreCampo"), {QStringLiteral("Nome campo: ") + NomeCampo});
        return Default;
    }
}

// Native dates are first written as "dd/MM/yyyy" so that they and text columns pass the same
// checks: 5 March 1960 becomes "05/03/1960", then "19600305". Default takes the same path, so one
// that is no valid date comes back as empty text.
QVariant TFirebird::GetValoreCampoData(const TQueryFirebird* Query, const QString& NomeCampo, const QVariant& Default)
{
    const QVariant v = GetValoreCampo(Query, NomeCampo, Default);
    QString testo;
    if (v.typeId() == QMetaType::QDate)
        testo = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    else if (v.typeId() == QMetaType::QDateTime)
        testo = v.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    else if (v.canConvert<QString>())
        testo = v.toString().trimmed();
    if (testo.isEmpty())
        return QString();
    testo = NormalizzaData(testo);
    return IsDataValida(testo) ? DataToAAAAMMGG(testo) : QString();
}
