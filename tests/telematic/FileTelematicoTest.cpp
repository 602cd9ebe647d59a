// Telematic files read back from disk: the viewer's grids, the text listing and its
// PDF, and the merge of a second file's detail records into a first one.

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "support/TestSupport.h"
#include "telematic/LibFileTelematico.h"
#include "telematic/LibFileTelematicoForm.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The three codes differ from their first letter on, so a record filed under the wrong declarant
// shows up at once. X and Y stand in the files as declarants with a record B. W appears only in
// second files, as the code that the first file does not know.
const QByteArray CF_X = "AAAAAA80A01H501R";
const QByteArray CF_Y = "ZZZZZZ80A01H501C";
const QByteArray CF_W = "WWWWWW80A01H501Q";

// A record: type, tax code at 2-17, module at 18-25, a marker at 90.
QByteArray Rec(char tipo, const QByteArray& cf = QByteArray(), int modulo = 1, const QByteArray& segno = QByteArray())
{
    // The record starts as blanks at full length, and the fixed fields are then overwritten with
    // text of the same size, so the length does not change. Offsets here count from 0 and
    // positions in the format from 1: offset 89 is position 90.
    QByteArray r(LUNGHEZZA_RECORD_TELEMATICO, ' ');
    r[0] = tipo;
    // Without a tax code the module is ignored too, and positions 2-25 stay blank. This is the
    // form used for the A and Z records, whose calls pass a module only to reach the marker
    // argument.
    if (!cf.isEmpty()) {
        r.replace(1, 16, cf.leftJustified(16, ' '));
        r.replace(17, 8, QByteArray::number(modulo).rightJustified(8, '0'));
    }
    // The replaced stretch is as long as the marker, so an empty marker changes nothing and a
    // longer one does not shift what follows it.
    r.replace(89, segno.size(), segno);
    // The closing bytes take offsets 1897-1899, that is positions 1898-1900. They are written
    // after the marker, so the record ends correctly whatever the marker holds.
    r.replace(1897, 3, "A\r\n");
    return r;
}

// A failed open ends only this helper, because ASSERT returns from the function it stands in; the
// calling test carries on with the file unwritten. The file is closed when the helper returns, so
// callers can read it back straight away.
void Scrivi(const QString& nome, const std::vector<QByteArray>& record)
{
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QByteArray& r : record)
        f.write(r);
}

// Cuts the file into whole records. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value. A file that does not open gives an empty vector, so callers check
// the size before they touch the first or last record.
std::vector<QByteArray> Leggi(const QString& nome)
{
    QFile f(nome);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
    const QByteArray tutto = f.readAll();
    // The loop below skips an incomplete last record, so this check is what reports one.
    EXPECT_EQ(tutto.size() % LUNGHEZZA_RECORD_TELEMATICO, 0);
    std::vector<QByteArray> r;
    for (qsizetype p = 0; p + LUNGHEZZA_RECORD_TELEMATICO <= tutto.size(); p += LUNGHEZZA_RECORD_TELEMATICO)
        r.push_back(tutto.mid(p, LUNGHEZZA_RECORD_TELEMATICO));
    return r;
}

// The same file is the sample that FileUgualeAlCampione compares with and can rewrite. Its five
// records (A, one B, two D, Z) and their first elements are expected by value in the tests below,
// so a rewritten sample may need new expectations here.
QString Fixture()
{
    return testsupport::FixturesDir() + QStringLiteral("/telematico/fornitura-prova.tel");
}

// ---------------------------------------------------------------- viewer and listing

class ListaTelematico : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cartella.isValid());
        // The configuration is global, so it is copied before the first change and put back in
        // TearDown; otherwise later tests would go on using this test's folders and user name.
        salvato = PrgConf;
        // The folder names keep their final slash, because file names are appended to them
        // directly.
        PrgConf.Dirs.Temp = cartella.filePath(QStringLiteral("temp/"));
        PrgConf.Dirs.Documenti = cartella.filePath(QStringLiteral("doc/"));
        // The user name becomes part of the PDF's name: "prova" gives Telematico-prova.pdf in the
        // documents folder.
        PrgConf.AppInfo.UserName = QStringLiteral("prova");
        QDir().mkpath(PrgConf.Dirs.Temp);
        QDir().mkpath(PrgConf.Dirs.Documenti);
    }
    void TearDown() override { PrgConf = salvato; }
    // Returns the listing's lines without their CR LF, or no lines when the file is missing or
    // empty, so an empty result does not tell those two cases apart.
    QStringList lista()
    {
        QFile f(NomeFileListaTelematico());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList righe = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        // The text after the last CR LF is an empty piece and not a line. For an empty file it is
        // the only piece, and removing it leaves an empty list.
        righe.removeLast();
        return righe;
    }
    QString file(const char* nome) { return cartella.filePath(QString::fromLatin1(nome)); }
    // Looks through the messages collected in the test so far, by part of their text. A message
    // from an earlier step would also match, so a test that repeats a step needs a different text
    // for it.
    bool mostrato(const QString& testo)
    {
        for (const auto& s : ui->shown)
            if (s.text.contains(testo))
                return true;
        return false;
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir cartella;
    TPrgConf salvato;
};

TEST_F(ListaTelematico, GriglieDelVisualizzatore)
{
    QList<QByteArray> record;
    QString errore;
    ASSERT_TRUE(LeggiRecordTelematici(Fixture(), record, errore)) << errore.toStdString();
    const TGriglieTelematico g = GriglieTelematico(record);
    // The record C grid holds the detail records whatever their letter: the sample's two rows
    // there are of type D. The three grids together account for its five records.
    ASSERT_EQ(g.RecordB.size(), 1);
    ASSERT_EQ(g.RecordC.size(), 2);
    ASSERT_EQ(g.Altri.size(), 2) << "A and Z";
    EXPECT_EQ(g.RecordB[0].size(), TitoliRecordB().size());
    EXPECT_EQ(g.RecordC[0].size(), TitoliRecordC().size());
    EXPECT_EQ(g.Altri[0].size(), TitoliAltri().size());
    // Seven columns come before position 90, then there is one for each position up to 1900: 7 +
    // 1811 = 1818. Position p is therefore in column p - 83, which puts 90 in column 7 and 1900 in
    // column 1817.
    EXPECT_EQ(TitoliRecordB().size(), 1818);
    EXPECT_EQ(TitoliAltri().last(), QStringLiteral("Pos. 1900"));
    // every column says what it holds: no title left blank, a tip for each
    for (const QStringList& t : {TitoliRecordB(), TitoliRecordC(), TitoliAltri()})
        for (const QString& titolo : t)
            EXPECT_FALSE(titolo.trimmed().isEmpty());
    EXPECT_EQ(DescrizioniRecordB().size(), TitoliRecordB().size());
    EXPECT_EQ(DescrizioniRecordC().size(), TitoliRecordC().size());
    EXPECT_EQ(DescrizioniAltri().size(), TitoliAltri().size());
    EXPECT_EQ(TitoliRecordB().mid(7, 2), (QStringList{QStringLiteral("Flag conferma"), QStringLiteral("Pos. 91")}));
    // An element takes 24 positions, 8 for the code and 16 for the value. The first starts at 90,
    // so its code is at 90-97 in column 7 and its value at 98-113 in column 8.
    EXPECT_EQ(DescrizioniRecordC()[8], QStringLiteral("Valore del campo 1 (posizioni 98-113)"));

    EXPECT_EQ(g.RecordB[0][1], QString::fromLatin1(CF_X));
    EXPECT_EQ(g.RecordC[0].mid(0, 3), QStringList({QStringLiteral("D"), QString::fromLatin1(CF_X), QStringLiteral("00000001")}));
    EXPECT_EQ(g.RecordC[0][7], QStringLiteral("DA001001"));
    // The value cell keeps all 16 characters, with the nine blanks that align the number to the
    // right.
    EXPECT_EQ(g.RecordC[0][8], QStringLiteral("         1234,56"));
    // Only the first 16 characters of the longer text fit in this element's value, so the cell
    // stops in the middle of the word.
    EXPECT_EQ(g.RecordC[1][8], QStringLiteral("SOCIETÀ COOPERAT")) << "read as Windows-1252";
    EXPECT_EQ(g.Altri[1][0], QStringLiteral("Z"));

    // a declaration record and one of elements, cell by cell at their edges
    const QByteArray b = Rec('B', CF_Y, 3, "1XY");
    const QStringList cb = CelleRecordTelematico(b);
    EXPECT_EQ(cb[7], QStringLiteral("1")) << "position 90";
    EXPECT_EQ(cb[8], QStringLiteral("X")) << "position 91";
    EXPECT_EQ(cb[1817], QStringLiteral("\n")) << "position 1900";
}

TEST_F(ListaTelematico, VisualizzatoreMostraORifiuta)
{
    const QString storto = file("storto.tel");
    {
        QFile f(storto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte more than a whole record. The enclosing block closes the file, so the form
        // finds the byte on disk.
        f.write(QByteArray(1901, ' '));
    }
    TDisplayTelematicoForm form;
    EXPECT_FALSE(form.Visualizza(storto));
    EXPECT_TRUE(mostrato(QStringLiteral("Lunghezza record non conforme alle specifiche Ministeriali")));
    EXPECT_EQ(form.Record_z->rowCount(), 0);

    // The same form is used again after the refusal, which must not prevent a good file from being
    // loaded.
    ASSERT_TRUE(form.Visualizza(Fixture()));
    EXPECT_EQ(form.NomeComodo, Fixture());
    EXPECT_EQ(form.RecordTipoB->rowCount(), 1);
    EXPECT_EQ(form.Record_C->rowCount(), 2);
    EXPECT_EQ(form.Record_z->rowCount(), 2);
    // Row 1 is the second detail record, the one of module 2, so its first code differs from that
    // of row 0.
    EXPECT_EQ(form.Record_C->item(1, 7)->text(), QStringLiteral("DA002001"));
    EXPECT_EQ(form.Record_C->horizontalHeaderItem(8)->text(), QStringLiteral("Valore"));
    EXPECT_EQ(form.LabelInfo->text(), QStringLiteral("la fornitura è composta da: 5 record"));
}

TEST_F(ListaTelematico, StampaRecordPosizionaleEdElementi)
{
    const QString nome = file("uno.tel");
    QByteArray a = Rec('A');
    // Offset 1800 is position 1801, the first one on the last line of the positional print.
    a.replace(1800, 3, "END");
    Scrivi(nome, {a, Rec('D', CF_X, 1, "DA001001")});
    ASSERT_TRUE(StampaTelematico(nome, false));
    const QStringList r = lista();
    // Two lines open the listing. The A record takes a title, a ruler and 19 lines of 100
    // positions; the D record takes a title, a line for its head and 19 lines of elements. That
    // makes 21 lines for either record.
    ASSERT_EQ(r.size(), 2 + 21 + 21);
    EXPECT_EQ(r[0].trimmed(), QStringLiteral("Stampa del file: ") + nome);
    EXPECT_EQ(r[1].trimmed(), QStringLiteral("Numero record rilevati: 2"));
    EXPECT_EQ(r[2].trimmed(), QStringLiteral("Record di tipo = A"));
    EXPECT_EQ(r[3].trimmed(), QStringLiteral("*****|----+----1----+----2----+----3----+----4----+----5"
                                             "----+----6----+----7----+----8----+----9----+----0"));
    EXPECT_EQ(r[4].left(7), QStringLiteral("    1|A"));
    EXPECT_EQ(r[22].left(9), QStringLiteral(" 1801|END")) << "19 lines of 100 from 1 to 1801";
    for (const QString& riga : r)
        EXPECT_EQ(riga.size(), 120) << "cut to 110 on a page of 120";
    EXPECT_EQ(r[23].trimmed(), QStringLiteral("Record di tipo = D"));
    EXPECT_EQ(r[24].left(7), QStringLiteral("     |D"));
    EXPECT_EQ(r[25].left(14), QStringLiteral("     |DA001001")) << "elements from position 90";
    // An element line holds four elements, 96 positions, so the nineteenth starts at 90 + 18 * 96
    // = 1818. After the six characters of margin come 80 blanks for 1818-1897, the A at 1898, two
    // blanks for CR and LF, and one of padding.
    EXPECT_EQ(r[43].mid(6, 84), QString(80, QLatin1Char(' ')) + QStringLiteral("A   "))
        << "1818-1900, the record's CR LF as blanks";

    EXPECT_TRUE(QFile::exists(NomeFilePdfTelematico()));
    QFile pdf(NomeFilePdfTelematico());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_TRUE(NomeFilePdfTelematico().endsWith(QStringLiteral("doc/Telematico-prova.pdf")));

    // the next print starts from an empty listing
    ASSERT_TRUE(StampaTelematico(Fixture(), false));
    EXPECT_EQ(lista().filter(QStringLiteral("Stampa del file:")).size(), 1);
}

TEST_F(ListaTelematico, StampaRifiutaSenzaPdf)
{
    struct Caso {
        const char* nome;
        int byte; // -1: no file
        const char* messaggio;
    };
    const Caso casi[] = {{"manca.tel", -1, "File da elaborare non trovato"},
                         {"storto.tel", 1901, "Lunghezza Record non Conforme nel file!!"}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(StampaTelematico(Fixture(), false)) << "an earlier listing";
        // The earlier PDF is removed while its listing stays. A PDF found after the refused print
        // could then only come from that print, made out of the old listing.
        ASSERT_TRUE(QFile::remove(NomeFilePdfTelematico()));
        if (c.byte >= 0) {
            QFile f(file(c.nome));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(c.byte, ' '));
        }
        EXPECT_FALSE(StampaTelematico(file(c.nome), false));
        EXPECT_TRUE(mostrato(QString::fromUtf8(c.messaggio)));
        EXPECT_FALSE(QFile::exists(NomeFilePdfTelematico())) << "no PDF of an earlier listing";
        // The refused print must also clear the old listing, which would otherwise pass for that
        // of the file just asked for.
        EXPECT_TRUE(lista().isEmpty());
    }
}

TEST_F(ListaTelematico, DialogoUnioneOkSoloConTreNomi)
{
    // With no telematic folder set the boxes start empty, so the button's state depends only on
    // the names typed here.
    PrgConf.Dirs.Telematici = QString();
    TaduniscifilesForm form;
    EXPECT_FALSE(form.Button1->isEnabled());
    form.LMDFileOpenEdit1->setText(QStringLiteral("a.tel"));
    form.LMDFileOpenEdit2->setText(QStringLiteral("b.tel"));
    EXPECT_FALSE(form.Button1->isEnabled());
    form.LMDFileOpenEdit3->setText(QStringLiteral("c.tel"));
    EXPECT_TRUE(form.Button1->isEnabled());

    // The script acts as the operator while ScegliFilesDaUnire has the dialog open, and what it
    // returns is taken as the dialog's result.
    ui->dialogScripts.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TaduniscifilesForm&>(d);
        f.LMDFileOpenEdit1->setText(QStringLiteral("/x/a.tel"));
        f.LMDFileOpenEdit2->setText(QStringLiteral("/x/b.tel"));
        f.LMDFileOpenEdit3->setText(QStringLiteral("/x/c.tel"));
        f.Button1->click();
        return d.result();
    });
    QString p, s, r;
    ScegliFilesDaUnire(p, s, r);
    EXPECT_EQ(QStringList({p, s, r}), QStringList({QStringLiteral("/x/a.tel"), QStringLiteral("/x/b.tel"), QStringLiteral("/x/c.tel")}));
    // The three names still hold the previous choice, so this also shows that cancelling empties
    // them.
    ScegliFilesDaUnire(p, s, r); // no script: cancelled
    EXPECT_TRUE(p.isEmpty() && s.isEmpty() && r.isEmpty());
}

// The boxes start with the telematic folder: "&Ok" with one of them still holding it says
// that no file was chosen there and keeps the window, with the other choices, on that box.
TEST_F(ListaTelematico, DialogoUnioneConLaSolaCartellaDiceCheNessunFileEScelto)
{
    PrgConf.Dirs.Telematici = cartella.filePath(QStringLiteral("tel/"));
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Telematici));
    const QString primo = PrgConf.Dirs.Telematici + QStringLiteral("a.tel");
    const QString secondo = PrgConf.Dirs.Telematici + QStringLiteral("b.tel");
    const QString finale = PrgConf.Dirs.Telematici + QStringLiteral("c.tel");
    // One answer for each of the two browse clicks, in the order in which the script makes them.
    ui->fileAnswers = {primo, finale};
    // The first and last files are created, while the second stays missing on purpose: the dialog
    // has to accept a name typed for a file that does not exist.
    for (const QString& f : {primo, finale}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString rimasto, fuoco;
    bool restata = false;
    // The locals are captured by reference and filled inside the dialog, then checked after it
    // closes. The references stay valid because the script runs during the ScegliFilesDaUnire call
    // below.
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TaduniscifilesForm&>(d);
        f.show();
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f, 30000));
        // the first and the last chosen through their browse buttons, the second left alone
        const QList<QToolButton*> sfoglia = f.findChildren<QToolButton*>();
        EXPECT_EQ(sfoglia.size(), 3);
        // ASSERT cannot leave a lambda that returns a value, so a wrong count leaves by hand
        // before the buttons are indexed. The cast to int matches the type of the other return, as
        // a deduced return type requires.
        if (sfoglia.size() != 3)
            return int(QDialog::Rejected);
        sfoglia[0]->click();
        sfoglia[2]->click();
        f.Button1->click();
        // The first click must not accept the dialog. The state is noted here because the second
        // click changes it.
        restata = d.result() != QDialog::Accepted;
        rimasto = f.LMDFileOpenEdit1->text() + QLatin1Char('|') + f.LMDFileOpenEdit3->text();
        fuoco = f.focusWidget() == f.LMDFileOpenEdit2 ? QStringLiteral("secondo") : QStringLiteral("altro");
        // the name typed goes after the folder
        QTest::keyClicks(f.LMDFileOpenEdit2, QStringLiteral("b.tel"));
        // a name there, present or not, lets the window go
        f.Button1->click();
        return d.result();
    });
    QString p, s, r;
    ScegliFilesDaUnire(p, s, r);
    EXPECT_TRUE(restata);
    EXPECT_EQ(rimasto, primo + QLatin1Char('|') + finale) << "the other choices stay";
    EXPECT_EQ(fuoco, QStringLiteral("secondo"));
    // no main window here: the message goes to the system's own box
    ASSERT_EQ(ui->count(QStringLiteral("system")), 1);
    const auto* m = ui->last(QStringLiteral("system"));
    EXPECT_EQ(m->kind, MSG_KIND_INFORMAZIONE);
    EXPECT_EQ(m->text, QStringLiteral("Nessun file scelto come secondo file d'origine\r\n"
                                      "Il nome indicato è una cartella: ")
                           + PrgConf.Dirs.Telematici);
    EXPECT_EQ(QStringList({p, s, r}), QStringList({primo, secondo, finale}));
}

// ---------------------------------------------------------------- merge

class UnioneTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested for here before going on.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio(QStringLiteral("PROVA-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        primo = temp + QStringLiteral("primo.tel");
        secondo = temp + QStringLiteral("secondo.tel");
        // These are only names. Each test writes the input files it needs, and the result does not
        // exist until a merge or the test itself creates it.
        risultato = temp + QStringLiteral("unito.tel");
    }
    QString primo, secondo, risultato;
};
DZ_DB_TEST_SUITE(UnioneTest);

// The trailer of a merge with these counts of B, C, P, Q, R.
QByteArray Coda(int b, int c, int p, int q, int r)
{
    QByteArray z = Rec('Z');
    QByteArray conti = "Z" + QByteArray(14, '0');
    for (int n : {b, c, p, q, r})
        conti += QByteArray::number(n).rightJustified(9, '0');
    // Only the first 60 positions are overwritten, so the rest of the trailer stays blank up to
    // its closing bytes.
    z.replace(0, conti.size(), conti);
    return z;
}

} // namespace

TEST_P(UnioneTest, DettagliDelSecondoFileAiDichiarantiDelPrimo)
{
    const QByteArray a1 = Rec('A', QByteArray(), 1, "PRIMO");
    // Y's D record is written before its C record, and the second file has module 2 before module
    // 1, so the expected order cannot come from simply appending one file to the other.
    Scrivi(primo, {a1, Rec('B', CF_X, 1, "BX1"), Rec('D', CF_X, 1, "DX1"), Rec('B', CF_Y, 1, "BY1"),
                   Rec('D', CF_Y, 2, "DY1-2"), Rec('C', CF_Y, 1, "CY1"), Rec('Z', QByteArray(), 1, "VECCHIA")});
    Scrivi(secondo, {Rec('A', QByteArray(), 1, "SECONDO"), Rec('B', CF_Y, 1, "BY2"), Rec('D', CF_Y, 2, "DY2-2"),
                     Rec('D', CF_Y, 1, "DY2-1"), Rec('Q', CF_Y, 1, "QY2"), Rec('R', CF_Y, 1, "RY2"),
                     Rec('D', CF_W, 1, "DW2"), Rec('P', CF_Y, 1, "PY2"), Rec('Z')});
    ASSERT_TRUE(UnisciTelematici(risultato, primo, secondo)) << messaggi().join(QLatin1Char('\n')).toStdString();

    std::vector<QByteArray> segni;
    const std::vector<QByteArray> r = Leggi(risultato);
    // Five characters are enough to tell the markers apart. The new trailer has blanks there and
    // gives an empty one, so the old trailer's marker would be noticed.
    for (const QByteArray& rec : r)
        segni.push_back(rec.mid(89, 5).trimmed());
    // Y's details come out by type, then by module, and with both equal the first file's goes
    // first: CY1, then DY2-1 of module 1, then DY1-2 and DY2-2 of module 2, then PY2.
    const std::vector<QByteArray> attesi = {"PRIMO", "BX1", "DX1", "BY1", "CY1", "DY2-1", "DY1-2", "DY2-2", "PY2", ""};
    EXPECT_EQ(segni, attesi) << "Y's record B is the first file's; Q and R and absent W dropped";
    // This has to stop the test on a mismatch, since front and back are not valid on an empty
    // vector.
    ASSERT_EQ(r.size(), attesi.size());
    EXPECT_EQ(r.front(), a1);
    EXPECT_EQ(r.back(), Coda(2, 1, 1, 0, 0));
    EXPECT_FALSE(QFile::exists(risultato + QStringLiteral(".parziale")));
}

TEST_P(UnioneTest, SecondoFileEstraneoDaIlPrimoConCodaNuova)
{
    const std::vector<QByteArray> corpo = {Rec('A'), Rec('B', CF_X), Rec('D', CF_X, 1, "D1"), Rec('Q', CF_X, 1, "Q1"),
                                           Rec('R', CF_X, 1, "R1")};
    std::vector<QByteArray> tutto = corpo;
    // The old counters are deliberately wrong. The result must carry counts taken from the records
    // themselves: one B, no C or P, one Q and one R.
    tutto.push_back(Coda(9, 9, 9, 9, 9));
    Scrivi(primo, tutto);
    // This file has no Z record and is still accepted. Its only declarant is not in the first
    // file, so nothing of it reaches the result.
    Scrivi(secondo, {Rec('A'), Rec('B', CF_W), Rec('D', CF_W, 1, "DW")});
    ASSERT_TRUE(UnisciTelematici(risultato, primo, secondo));
    std::vector<QByteArray> attesi = corpo;
    // Q and R records of the first file are kept and counted, unlike those of the second file,
    // which the merge drops.
    attesi.push_back(Coda(1, 0, 0, 1, 1));
    EXPECT_EQ(Leggi(risultato), attesi);
}

TEST_P(UnioneTest, FallimentoNonToccaIlRisultatoPrecedente)
{
    const QByteArray vecchio = "file finale di una volta";
    // Puts the old result back before each case, so that a case that damaged it cannot affect the
    // next.
    auto risultatoVecchio = [&] {
        QFile f(risultato);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(vecchio);
    };
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        const char* messaggio;
    };
    // Each case prepares both input files itself, since the previous one may have removed or
    // changed them.
    const Caso casi[] = {
        {"primo mancante", [&] { QFile::remove(primo); Scrivi(secondo, {Rec('A')}); }, "Manca il file: "},
        {"secondo mancante", [&] { Scrivi(primo, {Rec('A')}); QFile::remove(secondo); }, "Manca il file: "},
        {"record incompleto",
         [&] {
             Scrivi(primo, {Rec('A'), Rec('B', CF_X)});
             QFile f(secondo);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // One whole record and one byte, so the fault lies after a valid head record.
             f.write(Rec('A') + "B");
         },
         "Lunghezza record non conforme"},
        {"primo senza record di testa", [&] { Scrivi(primo, {Rec('B', CF_X)}); Scrivi(secondo, {Rec('A')}); },
         "Record di testa (A) mancante"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The messages so far are discarded: the first two cases expect the same text, and one
        // left over from the first would satisfy the check of the second.
        messaggi();
        risultatoVecchio();
        c.prepara();
        EXPECT_FALSE(UnisciTelematici(risultato, primo, secondo));
        EXPECT_TRUE(messaggi().join(QLatin1Char('\n')).contains(QString::fromUtf8(c.messaggio)));
        QFile f(risultato);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so a result that was emptied or partly rewritten would
        // fail as well.
        EXPECT_EQ(f.readAll(), vecchio);
        EXPECT_FALSE(QFile::exists(risultato + QStringLiteral(".parziale")));
    }
}

// A name that is no file's (empty, or the folder the boxes start with) says which box has
// no file chosen, before any file is read or written.
TEST_P(UnioneTest, UnNomeSenzaFileDiceQualeCasellaNonHaUnFileScelto)
{
    Scrivi(primo, {Rec('A'), Rec('B', CF_X), Rec('Z')});
    Scrivi(secondo, {Rec('A')});
    const QString cartella = temp;
    struct Caso {
        QString primo, secondo, risultato;
        QString messaggio;
    };
    const QString eCartella = QStringLiteral("\r\nIl nome indicato è una cartella: ") + cartella;
    // An empty name and one of blanks alone get the short message; a folder's name adds the line
    // that says so. The last folder does not exist, so its final slash alone marks it as a folder.
    const Caso casi[] = {
        {cartella, secondo, risultato, QStringLiteral("Nessun file scelto come primo file d'origine") + eCartella},
        {primo, QString(), risultato, QStringLiteral("Nessun file scelto come secondo file d'origine")},
        {primo, QStringLiteral("  "), risultato, QStringLiteral("Nessun file scelto come secondo file d'origine")},
        {primo, secondo, cartella, QStringLiteral("Nessun file scelto come file finale") + eCartella},
        {primo, secondo, cartella + QStringLiteral("sparita/"),
         QStringLiteral("Nessun file scelto come file finale\r\nIl nome indicato è una cartella: ") + cartella
             + QStringLiteral("sparita/")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.messaggio.toStdString());
        // Cleared for each case, so that the count below shows that a single message was given for
        // the call.
        ui->shown.clear();
        EXPECT_FALSE(UnisciTelematici(c.risultato, c.primo, c.secondo));
        ASSERT_EQ(ui->shown.size(), 1u);
        EXPECT_EQ(ui->shown[0].text, c.messaggio);
        EXPECT_EQ(ui->shown[0].kind, MSG_KIND_INFORMAZIONE);
        EXPECT_FALSE(QFile::exists(risultato));
    }
    // a name of no file that is not a folder is still a missing file
    ui->shown.clear();
    // Without a final slash the name counts as a file's, and the message names the missing file
    // instead of the box.
    EXPECT_FALSE(UnisciTelematici(risultato, primo, temp + QStringLiteral("manca.tel")));
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0].text, QStringLiteral("Manca il file: ") + temp + QStringLiteral("manca.tel"));
}

TEST_P(UnioneTest, RisultatoSulPrimoFileLoSostituisceIntero)
{
    Scrivi(primo, {Rec('A'), Rec('B', CF_X), Rec('Z')});
    // The detail record's declarant has a record B only in the first file, and that is enough for
    // it to be taken over.
    Scrivi(secondo, {Rec('A'), Rec('D', CF_X, 1, "DX")});
    ASSERT_TRUE(UnisciTelematici(primo, primo, secondo)) << "the first file is read whole before it is replaced";
    // Three records become four: A and B from the first file, D from the second, and a new trailer
    // that counts one B in place of the blank one.
    EXPECT_EQ(Leggi(primo), std::vector<QByteArray>({Rec('A'), Rec('B', CF_X), Rec('D', CF_X, 1, "DX"), Coda(1, 0, 0, 0, 0)}));
}
