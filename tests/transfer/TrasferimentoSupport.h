#pragma once
// Transfer tests on both engines: the definition files of tests/fixtures/definizioni and
// ripresa-ascii stored and their tables created (ids 3, 7, 9 and the registry tables
// 0 and 500), the application code "QRT".

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/definitions/LibFileTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Runs a window the program shows modally, as its own loop would: a test that ran the
// whole program before has ended the application's loop, and a nested exec() would
// then return at once.
inline int EseguiFinestraModale(QDialog& d)
{
    d.open();
    QElapsedTimer t;
    t.start();
    while (d.isVisible() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return d.result();
}

class TrasferimentoTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("ripresa-ascii"), {QStringLiteral("RIPRESA-2025.INF"), QStringLiteral("ripresa-fronte.res"),
                                                   QStringLiteral("ripresa-qa.res"), QStringLiteral("ripresa-qb.res")});
        ASSERT_TRUE(avvio(QStringLiteral("ripresa-2025.inf"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        PrgConf.SelDich.IdRes = 3;
        messaggi();
        erroriLetti = ui->shown.size();
    }
    void TearDown() override
    {
        PrgConf.AppInfo.Sigla.clear();
        PrgConf.AppInfo.UserName.clear();
        PrgConf.SelDich.IdRes = 0;
        DefinizioniTest::TearDown();
    }

    // A file of the test folder written in Windows-1252 with CR LF line ends.
    QString scriviFile(const QString& nome, const QStringList& righe)
    {
        const QString percorso = cartella.filePath(nome);
        QFile f(percorso);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Cp1252::encode(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        return percorso;
    }
    // The rows of a query as text ("|" between columns), in the query's order.
    QStringList righe(const TIstruzioneSQL& sql)
    {
        QStringList r;
        TUniQuery* q = db->EseguiQuery(sql, false, QString(), true);
        if (!q) {
            ADD_FAILURE() << "query fallita: " << sql.Descrizione().toStdString();
            return r;
        }
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList valori;
            for (int i = 0; i < q->FieldCount(); ++i)
                valori << q->Fields(i).AsString();
            r << valori.join(QLatin1Char('|'));
        }
        db->ChiudiDataSet(q);
        return r;
    }
    // Messages of kind "Errore" among those not read yet, and the others.
    QStringList errori()
    {
        QStringList r;
        for (; erroriLetti < ui->shown.size(); ++erroriLetti)
            if (ui->shown[erroriLetti].kind == MSG_KIND_ERRORE)
                r << ui->shown[erroriLetti].text;
        return r;
    }
    size_t erroriLetti = 0;
};
