// The print of every section's mask (F4), read back from the PDF as a viewer shows it:
// every label the mask shows is drawn inside the page and not covered, the heading is
// whole, and the file and the heading name the section, not the window's read-only state.

#include "Prodotto770Test.h"
#include "database/definitions/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "platform/ShellOpen.h"
#include "product770/sections/Quadri770.h"
#include "support/PdfLettura.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace test770;
using namespace testsupport;

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");

// The texts of the labels the mask shows: captions, row texts, descriptions.
QStringList etichetteVisibili(TMaskForm& f)
{
    QStringList r;
    for (QLabel* l : f.LayoutSezioni->findChildren<QLabel*>()) {
        const QString t = l->text().simplified();
        if (!t.isEmpty() && l->isVisibleTo(f.LayoutSezioni))
            r << t;
    }
    return r;
}

QString parola(const ParolaPdf& p)
{
    // "fi" comes back as its ligature
    return p.testo.normalized(QString::NormalizationForm_KC);
}

// The words of the text one after the other in the print's reading order, from the
// first page's start: a heading, on as many lines as it takes; empty when not there.
std::vector<ParolaPdf> inTesta(const std::vector<ParolaPdf>& parole, const QString& testo)
{
    const QStringList cercate = testo.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (size_t i = 0; i + size_t(cercate.size()) <= parole.size() && parole[i].pagina == 1; ++i) {
        bool uguale = true;
        for (qsizetype k = 0; uguale && k < cercate.size(); ++k)
            uguale = parola(parole[i + size_t(k)]) == cercate[k];
        if (uguale)
            return std::vector<ParolaPdf>(parole.begin() + qsizetype(i), parole.begin() + qsizetype(i) + cercate.size());
    }
    return {};
}

// Where the words of a label stand on the print: on one line, left to right, with the
// text of the fields the row holds between them.
std::vector<std::vector<ParolaPdf>> occorrenze(const std::vector<ParolaPdf>& parole, const QString& testo)
{
    const QStringList cercate = testo.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<std::vector<ParolaPdf>> r;
    for (const ParolaPdf& prima : parole) {
        if (cercate.isEmpty() || parola(prima) != cercate.first())
            continue;
        std::vector<ParolaPdf> riga;
        for (const ParolaPdf& p : parole)
            if (p.pagina == prima.pagina && std::abs(p.box.top() - prima.box.top()) < 1.5
                && p.box.left() > prima.box.left())
                riga.push_back(p);
        std::sort(riga.begin(), riga.end(),
                  [](const ParolaPdf& a, const ParolaPdf& b) { return a.box.left() < b.box.left(); });
        std::vector<ParolaPdf> trovate{prima};
        for (const ParolaPdf& p : riga)
            if (trovate.size() < size_t(cercate.size()) && parola(p) == cercate[qsizetype(trovate.size())])
                trovate.push_back(p);
        if (trovate.size() == size_t(cercate.size()))
            r.push_back(trovate);
    }
    return r;
}

} // namespace

class StampaMaschere770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
        esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, cognome) values (?, ?)"),
                              {CF, QStringLiteral("ROSSI")}));
        PrgConf.Dirs.Documenti = cartella.path() + QStringLiteral("/Documenti/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Documenti));
        precedente = SetShellOpener([this](const QUrl& u) {
            aperti << u.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpener(precedente);
        Prodotto770Test::TearDown();
    }

    // Opens the section, takes its title and the labels it shows and prints it with F4;
    // the file.
    QString stampa(int codice, QString& finestra, QStringList& etichette)
    {
        aperti.clear();
        sullaSezione(codice, [&](TMaskForm& f) {
            finestra = f.windowTitle();
            etichette = etichetteVisibili(f);
            QWidget* w = QApplication::focusWidget();
            QTest::keyClick(w && w->window() == &f ? w : &f, Qt::Key_F4);
            processa();
        });
        EXPECT_EQ(aperti.size(), 1) << "mask " << codice << ": the print opens its file";
        return aperti.value(0);
    }

    // Prints every section's mask, the declaration verified or not, and reads each print
    // back: the file and the heading name the section, every label the mask shows is
    // drawn inside the page and not covered.
    void stampeDelleSezioni(bool verificata)
    {
        esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key20 = ? where key1 = ?"),
                              {verificata ? QStringLiteral("X") : QString(), CF}));
        for (const TQuadro770& q : RegistroQuadri770()) {
            SCOPED_TRACE(QStringLiteral("mask %1 (%2)%3")
                             .arg(q.CodiceMaschera)
                             .arg(q.Sigla, verificata ? QStringLiteral(", read-only") : QString())
                             .toStdString());
            QString finestra;
            QStringList etichette;
            const QString file = stampa(q.CodiceMaschera, finestra, etichette);
            EXPECT_EQ(finestra.endsWith(QStringLiteral(" (Quadro di sola consultazione)")), verificata)
                << finestra.toStdString();
            if (file.isEmpty())
                continue;
            ASSERT_FALSE(etichette.isEmpty());
            TResInfo* res = GetResInfo(q.IdRes, meNessuno);
            ASSERT_NE(res, nullptr);
            const QString titolo =
                res->MemIniFile().readString(QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("Titolo")).simplified();
            ASSERT_FALSE(titolo.isEmpty());
            // the file: the code and the section, an element section's element after it
            const QString nome = QFileInfo(file).completeBaseName();
            EXPECT_TRUE(nome.startsWith(CF + QLatin1Char(' ') + QString(titolo).remove(QRegularExpression(
                                                                  QStringLiteral("[\\\\/:*?\"<>|]")))))
                << nome.toStdString();
            EXPECT_FALSE(nome.contains(QStringLiteral("consultazione"), Qt::CaseInsensitive)) << nome.toStdString();

            const std::vector<ParolaPdf> parole = ParolePdf(file);
            const InchiostroPdf inchiostro(file);
            ASSERT_TRUE(inchiostro.Valido()) << file.toStdString() << ": the pages were not rendered";
            // the heading names the section, whole, and nothing of the window's state
            const QString intestazione = QStringLiteral("Quadro: ") + titolo;
            const std::vector<ParolaPdf> testata = inTesta(parole, intestazione);
            EXPECT_FALSE(testata.empty()) << intestazione.toStdString() << " is not in the print's text";
            for (const ParolaPdf& p : testata)
                EXPECT_TRUE(inchiostro.Visibile(p)) << "heading word \"" << p.testo.toStdString() << "\" is not visible";
            for (const ParolaPdf& p : parole)
                EXPECT_NE(p.testo, QStringLiteral("consultazione)")) << "the read-only state is printed";

            for (const QString& etichetta : etichette) {
                const auto trovate = occorrenze(parole, etichetta);
                EXPECT_FALSE(trovate.empty()) << "label \"" << etichetta.toStdString() << "\" is not in the print's text";
                for (const auto& occorrenza : trovate)
                    for (const ParolaPdf& p : occorrenza)
                        EXPECT_TRUE(inchiostro.Visibile(p))
                            << "label \"" << etichetta.toStdString() << "\": \"" << p.testo.toStdString()
                            << "\" on page " << p.pagina << " at " << p.box.x() << "," << p.box.y()
                            << " is not visible";
            }
        }
    }

    QStringList aperti;
    ShellOpener precedente;
};
DZ_DB_TEST_SUITE(StampaMaschere770);

TEST_P(StampaMaschere770, EveryLabelOfEverySectionsMaskIsVisibleOnItsPrint)
{
    stampeDelleSezioni(false);
}

// A verified declaration's sections open read-only, and the window says so in its title;
// the print names the section alone.
TEST_P(StampaMaschere770, ReadOnlySectionsArePrintedUnderTheSectionsName)
{
    stampeDelleSezioni(true);
}
