// The bulk load of rows (COPY on PostgreSQL, statements of many rows on SQLite):
// the rows it writes are those that one insert per row writes, its failures are
// those errors, and a failed load leaves nothing of itself, in a transaction or not.

#include "database/DbFixture.h"
#include "database/engine/DBError.h"
#include "database/engine/UniConnection.h"

#include <QDate>

namespace {

// Pairs by position with the values of righeDiOgniTipo and with the column list spelled out in the
// row-by-row insert below. Change the order in one of them and the two tables are no longer filled
// alike.
const QStringList kColonne{QStringLiteral("k"),       QStringLiteral("testo"),  QStringLiteral("nota"),
                           QStringLiteral("importo"), QStringLiteral("giorno"), QStringLiteral("dati")};

// Builds 1199 rows, 4 written by hand and 1195 generated for k from 5 to 1199. Keys are distinct,
// which the unique index on in_blocco demands, and they give both tables the same reading order.
std::vector<QVariantList> righeDiOgniTipo()
{
    // The texts hold what PostgreSQL's COPY text format treats as its own marks: tab, line ends,
    // backslash, \N for a null and \. for the end of the data. Unescaped, they would shift columns
    // or end the load early. The byte arrays are given with their length because they contain a
    // NUL, which would otherwise end them.
    std::vector<QVariantList> righe{
        {1, QStringLiteral("tab\there"), QStringLiteral("a capo\r\ne \\N barra \\ fine\\"), 1.5, QDate(2024, 2, 29),
         QByteArray("\0\\x\t\n", 5)},
        {2, QStringLiteral("àèìòù €"), QString(), 0.1, QVariant(), QByteArray()},
        {3, QStringLiteral(""), QStringLiteral("'\"; drop table prove;--"), -12345.67891, QDate(1900, 1, 1), QVariant()},
        {4, QVariant(), QStringLiteral("\\."), 123456789.125, QDate(2099, 12, 31), QByteArray("\xff\x00", 2)},
    };
    // past a piece of the COPY stream and past one statement's rows
    for (int i = 5; i < 1200; ++i)
        righe.push_back({i, QStringLiteral("riga %1").arg(i), QString(1000, QLatin1Char('x')), i * 0.25,
                         QDate(2024, 1, 1).addDays(i), QVariant()});
    return righe;
}

} // namespace

class InserimentoRighe : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would run on a session that was not set up.
        if (HasFatalFailure())
            return;
        // Both tables get one definition, with only the binary type differing by engine. The
        // limits matter to the failure cases: k refuses a null and testo refuses a 21st character.
        for (const char* t : {"uno_a_uno", "in_blocco"})
            esegui(
                QStringLiteral("create table %1 (k int not null, testo varchar(20), nota text, importo decimal(15,5), "
                               "giorno date, dati %2)")
                    .arg(QLatin1String(t), postgres() ? QStringLiteral("bytea") : QStringLiteral("blob")));
        // Only the bulk table has the index; it is what makes the duplicate key cases fail.
        esegui(QStringLiteral("create unique index in_blocco_k on in_blocco (k)"));
        c = db->Connessione().get();
    }

    // Turns each row into one line of text, so that tables can be compared as lists. A row with k
    // 1 and testo "uno" alone reads 1|uno|<null>|<null>|<null>|<null>.
    QStringList righe(const QString& tabella)
    {
        QStringList out;
        const TRisultatoQuery r =
            c->Interroga(QStringLiteral("select * from ") + tabella + QStringLiteral(" order by k"));
        for (const auto& riga : r.Righe) {
            QStringList celle;
            // A null gets a mark of its own, so it cannot pass for an empty text. Bytes are shown
            // in hex, since a NUL or a control character would be hard to tell apart in a failure.
            for (const QVariant& v : riga)
                celle << (v.isNull()                            ? QStringLiteral("<null>")
                          : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                : v.toString());
            out << celle.join(QLatin1Char('|'));
        }
        return out;
    }

    // Borrowed from db, which keeps ownership; not to be deleted here.
    TUniConnection* c = nullptr;
};
DZ_DB_TEST_SUITE(InserimentoRighe);

TEST_P(InserimentoRighe, LeRigheSonoQuelleDiUnInserimentoPerRiga)
{
    const std::vector<QVariantList> tutte = righeDiOgniTipo();
    // one statement per row through the driver (a lot binds on SQLite's own statement)
    for (const QVariantList& riga : tutte)
        c->Esegui(
            QStringLiteral("insert into uno_a_uno (k, testo, nota, importo, giorno, dati) values (?, ?, ?, ?, ?, ?)"),
            riga);
    // The reference table is filled once and the bulk table again for each way. It has to be
    // emptied first, or the second round would meet its own keys 1 to 1199 in the unique index.
    for (const bool diretta : {true, false}) {
        SCOPED_TRACE(diretta ? "lettura diretta" : "driver Qt");
        c->LetturaDiretta = diretta;
        c->Esegui(QStringLiteral("delete from in_blocco"));
        EXPECT_EQ(c->InserisciRighe(QStringLiteral("in_blocco"), kColonne, tutte), int(tutte.size()));
        const QStringList attese = righe(QStringLiteral("uno_a_uno"));
        const QStringList lette = righe(QStringLiteral("in_blocco"));
        // Stops the test on a different count, since the loop below indexes both lists by the
        // length of one.
        ASSERT_EQ(lette.size(), attese.size());
        for (qsizetype i = 0; i < attese.size(); ++i)
            ASSERT_EQ(lette[i], attese[i]) << "riga " << i;
        // and in a temporary table named the program's way
        c->Esegui(QStringLiteral("create table #blocco (k int, testo varchar(20))"));
        // Here the load runs inside a transaction the caller opened, while the load above ran
        // outside one.
        c->IniziaTransazione();
        EXPECT_EQ(c->InserisciRighe(QStringLiteral("#blocco"), {QStringLiteral("k"), QStringLiteral("testo")},
                                    {{1, QStringLiteral("a")}, {2, QVariant()}}),
                  2);
        c->Conferma();
        EXPECT_EQ(c->Valore(QStringLiteral("select count(*) from #blocco where testo is null")).toInt(), 1);
        // The second round creates the same name in the same session, so the table must go now.
        c->Esegui(QStringLiteral("drop table #blocco"));
    }
}

TEST_P(InserimentoRighe, UnErroreESolleviLoStessoErroreENonLasciaNulla)
{
    const QString inserisci = QStringLiteral("insert into in_blocco (k, testo) values (?, ?)");
    const QStringList colonne{QStringLiteral("k"), QStringLiteral("testo")};
    // In each case the row that fails comes last, so good rows precede it and would show up if the
    // load left anything. Key 1 collides with the row already in the table, key 10 with its twin
    // in the same load.
    const struct {
        const char* caso;
        std::vector<QVariantList> righe;
        TTipoErroreDB tipo;
        bool soloPostgres = false; // SQLite keeps a NUL in a text
        // the code of the load read straight from libpq where the Qt driver's differs:
        // the driver cuts a text at its NUL and the server reads a broken statement
        const char* codiceDiretto = nullptr;
    } casi[] = {
        {"chiave doppia",
         {{10, QStringLiteral("a")}, {11, QStringLiteral("b")}, {1, QStringLiteral("c")}},
         TTipoErroreDB::ChiaveDuplicata},
        {"doppia nel lotto", {{10, QStringLiteral("a")}, {10, QStringLiteral("b")}}, TTipoErroreDB::ChiaveDuplicata},
        {"testo troppo lungo",
         {{10, QStringLiteral("a")}, {11, QString(21, QLatin1Char('x'))}},
         TTipoErroreDB::Generico},
        {"valore nullo", {{10, QStringLiteral("a")}, {QVariant(), QStringLiteral("b")}}, TTipoErroreDB::Generico},
        {"NUL nel testo",
         {{10, QStringLiteral("a")}, {11, QStringLiteral("x") + QChar(0) + QStringLiteral("y")}},
         TTipoErroreDB::Generico,
         true,
         "22021"},
    };
    for (const bool diretta : {true, false}) {
        c->LetturaDiretta = diretta;
        for (const auto& caso : casi) {
            if (caso.soloPostgres && !postgres())
                continue;
            SCOPED_TRACE(std::string(caso.caso) + (diretta ? ", lettura diretta" : ", driver Qt"));
            // Each case starts from row 1 alone. The round outside a transaction must come first:
            // the other one commits rows 2 and 3, which would spoil its expected content.
            c->Esegui(QStringLiteral("delete from in_blocco"));
            c->Esegui(inserisci, {1, QStringLiteral("uno")});
            for (const bool transazione : {false, true}) {
                SCOPED_TRACE(transazione ? "in transazione" : "fuori transazione");
                // the error one insert per row gives, in a transaction undone
                QString codiceAtteso;
                // The lot runs in a transaction that is then undone, so keys 10 and 11 are free
                // again and the load fails for the case's own reason, not for rows left by the
                // lot.
                c->IniziaTransazione();
                try {
                    c->EseguiLotto(inserisci, caso.righe);
                    ADD_FAILURE() << "il lotto riga per riga non ha fallito";
                } catch (const EDatabaseError& e) {
                    codiceAtteso = e.codiceMotore();
                }
                c->Annulla();
                // Row 2 is written before the load, to show that the failure undoes the load and
                // not the work before it.
                if (transazione) {
                    c->IniziaTransazione();
                    c->Esegui(inserisci, {2, QStringLiteral("due")});
                }
                try {
                    c->InserisciRighe(QStringLiteral("in_blocco"), colonne, caso.righe);
                    ADD_FAILURE() << "il caricamento non ha fallito";
                } catch (const EDatabaseError& e) {
                    EXPECT_EQ(e.kind(), caso.tipo);
                    // The lot's code is the expected one unless the case names another for the
                    // direct way. The NUL case thus expects 22021 when direct and the lot's own
                    // code through the driver.
                    EXPECT_EQ(e.codiceMotore(), diretta && caso.codiceDiretto ? QString::fromLatin1(caso.codiceDiretto)
                                                                              : codiceAtteso);
                    EXPECT_FALSE(e.message().isEmpty());
                }
                if (transazione) {
                    // the transaction goes on without the failed load
                    ASSERT_TRUE(c->InTransazione());
                    // PostgreSQL refuses further statements in a transaction after an error until
                    // it is rolled back to a savepoint or ended, so this insert succeeds only if
                    // the load undid itself.
                    c->Esegui(inserisci, {3, QStringLiteral("tre")});
                    c->Conferma();
                    EXPECT_EQ(righe(QStringLiteral("in_blocco")).join(QLatin1Char(' ')),
                              QStringLiteral("1|uno|<null>|<null>|<null>|<null> 2|due|<null>|<null>|<null>|<null> "
                                             "3|tre|<null>|<null>|<null>|<null>"));
                } else {
                    // A load that was called outside a transaction must not leave one open behind
                    // its error.
                    EXPECT_FALSE(c->InTransazione());
                    EXPECT_EQ(righe(QStringLiteral("in_blocco")),
                              QStringList{QStringLiteral("1|uno|<null>|<null>|<null>|<null>")});
                }
            }
        }
    }
    // a row of the wrong size is the caller's fault, told before anything is sent
    try {
        c->InserisciRighe(QStringLiteral("in_blocco"), colonne, {{20}});
        ADD_FAILURE() << "riga corta accettata";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.kind(), TTipoErroreDB::Uso);
    }
}
