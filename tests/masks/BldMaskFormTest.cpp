/*
 * Builds masks from small definition texts held here, and from one delivered field list, then
 * checks the pages, labels and inputs that come out. The .res text says which fields exist; the
 * .msk text says which pages there are and where a colon or a "#n" gives a field its place. The
 * fixture stores the texts by name and loads the field list under an id, which has to happen
 * before that id is built. Where something must be set on the form before the build, the test
 * creates the form itself and calls BuildMaskForm directly.
 */
#include "MaskDbSupport.h"

#include "StampaQString.h"
#include "frame/LibGlobals.h"
#include "frame/LibProgressForm.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibMaskForm.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

namespace {

// Above 99: a table outside the declaration, without its status columns.
constexpr int ID_PROVA = 107;

// "%1" takes the name of the mask text, so one field list serves several masks. pr001002 has an
// input type but IdMask 0, so a colon must pass over it, and the memo's 8 rows and 30 columns
// differ from those in the mask text to show which ones win.
const char* const RES_PROVA = R"([globale]
FileDBF=tbl_prova
Titolo=Quadro di prova
FileMSK=%1

[key1]
Posizione=1
TipoCampo=A
LenCampo=20
TipoInput=0
IdMask=0

[key2]
Posizione=2
TipoCampo=S
TipoInput=0
IdMask=15

[pr001001]
Posizione=3
TipoCampo=A
LenCampo=16
TipoInput=1
IdMask=101

[pr001002]
Posizione=4
TipoCampo=A
LenCampo=5
TipoInput=1
IdMask=0

[pr002001]
Posizione=5
TipoCampo=A
LenCampo=2
TipoInput=15
IdMask=102

[pr003001]
Posizione=6
TipoCampo=N
LenCampo=15
TipoInput=2
IdMask=103

[pr004001]
Posizione=7
TipoCampo=M
LenCampo=0
TipoInput=60
IdMask=104
NumRighe=8
NumCol=30
)";

// Page 3 is left out on purpose, so page 4 must not be read. The first page has two colons on one
// row, a separator row and a "#5" whose definition exists only in this text.
const char* const MSK_PROVA = R"(; quadro di prova
[Pagina 1]
Titolo=Dati generali
FilePDF=moduli/p1.pdf
FilePDFModello=istruzioni.pdf
###
~Rigo PR1~
Codice fiscale:                    Mese:
____
Importo:          #5
[Pagina 2]
###
a $b$ ~Note~
Note:
[Pagina 4]
###
Mai vista:
[#5]
TipoInput=66
IdMask=200
Caption=Calcola
[I104]
NumRighe=3
NumCol=20
)";

class BldMaskForm : public MaskDbTest {
protected:
    void SetUp() override
    {
        MaskDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // The PDF path in the mask text is relative, and the tests expect this folder in front of
        // it.
        PrgConf.Dirs.Base = cartella.path() + QStringLiteral("/Base/");
        memorizza(QStringLiteral("prova.res"), QString::fromUtf8(RES_PROVA).arg(QStringLiteral("prova.msk")));
        memorizza(QStringLiteral("prova.msk"), QString::fromUtf8(MSK_PROVA));
        memorizza(QStringLiteral("prova.hfc"), QStringLiteral("[pr001001]\nTitolo=Codice\nTesto=Riga uno$Riga due\n"));
        caricaRes(QStringLiteral("prova.res"), ID_PROVA);
    }

    // Finds a field by its section name, which also works for "#5", a field with no column name. A
    // section not found is recorded as a failure and gives nullptr, so callers should assert
    // before using the result.
    TMaskObj* campo(const QString& sezione) const
    {
        for (TMaskObj* o : form->MaskObjList)
            if (o->ResInfoData().Section == sezione)
                return o;
        ADD_FAILURE() << "campo assente: " << sezione.toStdString();
        return nullptr;
    }
    // Returns nullptr without recording a failure, because a label's absence is itself something a
    // test checks. The text must match exactly, trailing blanks included.
    TMaskLabel* etichetta(int pagina, const QString& testo) const
    {
        for (TMaskLabel* l : GetPanelSezione(form.get(), pagina)->findChildren<TMaskLabel*>())
            if (l->text() == testo)
                return l;
        return nullptr;
    }
    // Rounds a position down to a multiple of 5, so 104 becomes 100.
    static int arrotonda5(int v) { return v - v % 5; }
};

} // namespace

TEST_F(BldMaskForm, PagesRowsAndFieldsFromTheDefinitions)
{
    TMaskForm* f = costruisci(ID_PROVA);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Quadro di prova"));
    ASSERT_EQ(f->Sezioni.size(), 2); // page 4 does not follow page 2
    EXPECT_EQ(f->Sezioni[0]->objectName(), QStringLiteral("ScrPanel1"));
    EXPECT_EQ(f->Sezioni[0]->Caption(), QStringLiteral("Dati generali"));
    EXPECT_EQ(f->Sezioni[1]->Caption(), QStringLiteral("Pagina 2"));
    EXPECT_EQ(f->Sezioni[0]->Data->NomeFilePDF, PrgConf.Dirs.Base + QStringLiteral("moduli/p1.pdf"));
    EXPECT_EQ(f->Sezioni[0]->Data->PaginaPDF, 1);
    // The instructions button exists only on page 1, the one with a FilePDFModello entry; page 2
    // has none and gives nullptr.
    ASSERT_NE(f->Sezioni[0]->BottoneIstruzioni(), nullptr);
    EXPECT_EQ(f->Sezioni[0]->BottoneIstruzioni()->toolTip(), QStringLiteral("Istruzioni modello"));
    EXPECT_EQ(f->Sezioni[1]->BottoneIstruzioni(), nullptr);
    EXPECT_TRUE(f->MaskLabelList.isEmpty());
    EXPECT_EQ(GetPanelSezione(f, 3), nullptr);
    // Pages are counted from 1 here, while the Sezioni list starts from 0.
    EXPECT_EQ(GetGroupSezione(f, 2), f->Sezioni[1]);

    // The colons take pr001001 and, skipping the field without IdMask, pr002001.
    TMaskObj* cf = campo(QStringLiteral("pr001001"));
    TMaskObj* mese = campo(QStringLiteral("pr002001"));
    ASSERT_TRUE(cf && cf->InputControl() && mese && mese->InputControl());
    // The definition says 1, but the field got no place on the mask, so the built object says 0.
    EXPECT_EQ(campo(QStringLiteral("pr001002"))->TipoInput, 0);
    EXPECT_EQ(campo(QStringLiteral("key1"))->InputControl(), nullptr);
    EXPECT_EQ(campo(QStringLiteral("key2"))->InputControl(), nullptr);
    EXPECT_EQ(cf->Sezione, 1);
    // 118 is 16 * 7 + 6 for a length of 16, the same sum the memo check below writes out for 20
    // columns.
    EXPECT_EQ(cf->InputControl()->width(), 118);
    EXPECT_EQ(mese->InputControl()->width(), 42);

    auto* riga = qobject_cast<TMaskLabel*>(cf->LabelLink);
    ASSERT_NE(riga, nullptr);
    EXPECT_FALSE(riga->text().contains(QLatin1Char(':')));
    const QFontMetrics fm(riga->font());
    // The input starts where the first 15 characters, "Codice fiscale:", end in the label's font.
    // If they measured 98 pixels, 98 + 6 = 104 would round down to 100 and the input would sit 96
    // to the right of the label. Measuring here keeps the test independent of the installed font.
    const int x = arrotonda5(fm.horizontalAdvance(riga->text().left(15)) + 6);
    EXPECT_EQ(cf->InputControl()->pos(), QPoint(riga->x() + x - 4, riga->y() - 5));
    // The room for the field runs from the colon to the next caption: the colon's own place and
    // the blanks before "Mese", 21 characters in all.
    EXPECT_EQ(cf->MaxWidth, arrotonda5(fm.horizontalAdvance(QString(21, QLatin1Char(' '))) + 6));
    EXPECT_EQ(cf->HelpCaption, QStringLiteral("Codice"));
    EXPECT_EQ(cf->HelpText, QStringLiteral("Riga uno\nRiga due"));

    // The separator row is 13 pixels high whatever its length.
    QFrame* separatore = GetPanelSezione(f, 1)->findChild<QFrame*>(QStringLiteral("Separatore"));
    ASSERT_NE(separatore, nullptr);
    EXPECT_EQ(separatore->height(), 2);
    EXPECT_EQ(separatore->width(), f->LarghezzaPagina() - 8);
    TMaskObj* importo = campo(QStringLiteral("pr003001"));
    ASSERT_TRUE(importo && importo->LabelLink);
    EXPECT_EQ(importo->LabelLink->y(), separatore->y() + 13 + 11);

    TMaskObj* bottone = campo(QStringLiteral("#5"));
    ASSERT_NE(bottone, nullptr);
    auto* b = qobject_cast<QPushButton*>(bottone->InputControl());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), QStringLiteral("Calcola"));
    // The button is defined in the mask text alone, so no table column goes with it.
    EXPECT_TRUE(bottone->NomeCampo().isEmpty());

    // The memo's rows and columns come from its "I" section.
    TMaskObj* note = campo(QStringLiteral("pr004001"));
    ASSERT_TRUE(note && note->InputControl());
    EXPECT_EQ(note->Sezione, 2);
    // 20 columns make 146 pixels. The 30 of the field list would have made 216, so this shows that
    // the mask text takes precedence.
    EXPECT_EQ(note->InputControl()->size(), QSize(20 * 7 + 6, 60));
    // Fields without an "I" section fall back to its defaults.
    EXPECT_EQ(cf->ResInfoData().NumCol, 5);
}

TEST_F(BldMaskForm, RowStyles)
{
    costruisci(ID_PROVA);
    TMaskLabel* titolo = etichetta(1, QStringLiteral("Rigo PR1"));
    ASSERT_NE(titolo, nullptr);
    EXPECT_TRUE(titolo->font().bold());
    EXPECT_EQ(titolo->palette().color(QPalette::WindowText), QColor(0x00, 0x4E, 0x98));
    // A "$" pair before a "~" pair stays plain text with its dollars.
    TMaskLabel* piano = etichetta(2, QStringLiteral("a $b$ "));
    ASSERT_NE(piano, nullptr);
    EXPECT_FALSE(piano->font().bold());
    TMaskLabel* note = etichetta(2, QStringLiteral("Note"));
    ASSERT_NE(note, nullptr);
    // One row became two labels, and the second must start exactly where the first one's text
    // ends, or the row would show a gap or an overlap.
    EXPECT_EQ(note->x(), piano->x() + QFontMetrics(piano->font()).horizontalAdvance(piano->text()));
    EXPECT_EQ(etichetta(1, QStringLiteral("Mai vista ")), nullptr);
}

TEST_F(BldMaskForm, BuildErrorsStopTheBuild)
{
    // Each case breaks one rule: a page without "###", a "#12" with no section of its own, an
    // IdMask 101 already taken by pr001001, and an input type the builder does not know.
    const struct {
        const char* msk;
        const char* testo;
        const char* errore;
    } casi[] = {
        {"senza.msk", "[Pagina 1]\nTitolo=X\nriga:\n", "Campo ### non trovato"},
        {"cancelletto.msk", "[Pagina 1]\n###\nNota #12\n", "Sezione non trovata nel file Msk!!!."},
        {"doppio.msk", "[Pagina 1]\n###\n[#1]\nTipoInput=1\nIdMask=101\n", "IdMask duplicato!!!"},
        {"tipo.msk", "[Pagina 1]\n###\nX #1\n[#1]\nTipoInput=17\nIdMask=300\n", "Tipo input non trovato:17"},
    };
    // Every case is loaded under a new id, starting clear of ID_PROVA, so no definition replaces
    // another.
    int id = 120;
    for (const auto& c : casi) {
        const QString nome = QString::fromUtf8(c.msk);
        memorizza(nome + QStringLiteral(".res"), QString::fromUtf8(RES_PROVA).arg(nome));
        memorizza(nome, QString::fromUtf8(c.testo));
        caricaRes(nome + QStringLiteral(".res"), id);
        const QString errore = erroreCostruzione(id);
        EXPECT_TRUE(errore.contains(QString::fromUtf8(c.errore))) << c.msk << ": " << errore.toStdString();
        EXPECT_TRUE(form->MaskLabelList.isEmpty()) << c.msk;
        // A widget left with updates disabled would no longer repaint, so they must be on again
        // even when the build stops halfway.
        EXPECT_TRUE(form->updatesEnabled()) << c.msk;
        ++id;
    }
    // An id for which nothing was loaded has to report an error too, not give an empty mask.
    EXPECT_FALSE(erroreCostruzione(999).isEmpty());
}

TEST_F(BldMaskForm, MaskOnlyFieldsWithoutIdMaskAreNoDuplicates)
{
    // key1 carries IdMask 0 too: a field that nothing addresses clashes with nothing.
    memorizza(QStringLiteral("zero.res"), QString::fromUtf8(RES_PROVA).arg(QStringLiteral("zero.msk")));
    memorizza(QStringLiteral("zero.msk"), QStringLiteral("[Pagina 1]\n###\nTesto #1\n[#1]\nTipoInput=1\nIdMask=0\n"));
    caricaRes(QStringLiteral("zero.res"), 130);
    EXPECT_EQ(erroreCostruzione(130), QString());
}

TEST_F(BldMaskForm, WithoutMaskTextNoFieldIsPlaced)
{
    memorizza(QStringLiteral("vuota.res"), QString::fromUtf8(RES_PROVA).arg(QString()));
    caricaRes(QStringLiteral("vuota.res"), 131);
    TMaskForm* f = costruisci(131);
    EXPECT_TRUE(f->Sezioni.isEmpty());
    ASSERT_FALSE(f->MaskObjList.isEmpty());
    for (TMaskObj* o : f->MaskObjList) {
        // The field list gives several of these an input type. Without a mask text none has a
        // place, so all of them read 0.
        EXPECT_EQ(o->TipoInput, 0) << o->NomeCampo().toStdString();
        EXPECT_EQ(o->InputControl(), nullptr);
    }
}

TEST_F(BldMaskForm, NoHelpDuringARecalculation)
{
    form = std::make_unique<TMaskForm>();
    // The flag has to be set before the build, hence the form made by hand. The same definitions
    // do give this field a help text in an ordinary build, so an empty one here comes from the
    // flag.
    form->FRicalcolo = true;
    BuildMaskForm(form.get(), ID_PROVA);
    TMaskObj* cf = campo(QStringLiteral("pr001001"));
    ASSERT_NE(cf, nullptr);
    EXPECT_TRUE(cf->HelpText.isEmpty());
}

TEST_F(BldMaskForm, LeavingAFieldWithTheKeyboardRunsItsChecks)
{
    TMaskForm* f = costruisci(ID_PROVA);
    f->show();
    // Key presses and focus changes need a window that is really on screen, so the test waits for
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f, 30000));
    TMaskObj* importo = campo(QStringLiteral("pr003001"));
    ASSERT_TRUE(importo && importo->InputControl());
    importo->SetFloatRange(0, 100);
    int uscite = 0;
    importo->OnExit = [&](TMaskObj*) { ++uscite; };
    // The limit check can be turned off by a global setting; it is switched on here because the
    // test depends on it.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;

    QWidget* c = importo->InputControl();
    c->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(c->hasFocus());
    QTest::keyClicks(c, QStringLiteral("150"));
    QTest::keyClick(c, Qt::Key_Tab);
    QApplication::processEvents();
    // 150 is beyond the limit of 100: one message appears, the focus stays in the field and OnExit
    // does not run.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(c->hasFocus());
    EXPECT_EQ(uscite, 0);

    // Selecting everything first makes the new keys replace the 150 instead of adding to it. 50,5
    // is within range, so the focus moves on, OnExit runs once and the text is rewritten with two
    // decimals.
    QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c, QStringLiteral("50,5"));
    QTest::keyClick(c, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(c->hasFocus());
    EXPECT_EQ(uscite, 1);
    EXPECT_EQ(importo->Controllo()->Testo(), QStringLiteral("50,50"));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
}

TEST_F(BldMaskForm, ADeliveredSectionDefinitionBuildsEveryField)
{
    QFile f(QStringLiteral(DZ_DATA_DIR) + QStringLiteral("/qrt-2025-sf.res"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString res = QString::fromUtf8(f.readAll());
    // The delivered list is pointed at a mask text written by the test, so that the result depends
    // only on the field definitions.
    res.replace(QStringLiteral("[globale]"), QStringLiteral("[globale]\r\nFileMSK=sf.msk"));
    memorizza(QStringLiteral("qrt-2025-sf.res"), res);
    QString msk = QStringLiteral("[Pagina 1]\r\n###\r\n");
    // 70 rows are more than the 55 fields to be placed, so no field goes without a colon. The
    // colons left over must not stop the build.
    for (int i = 0; i < 70; ++i)
        msk += QStringLiteral("Campo:\r\n");
    memorizza(QStringLiteral("sf.msk"), msk);
    caricaRes(QStringLiteral("qrt-2025-sf.res"), 50);

    TMaskForm* form50 = costruisci(50);
    int piazzati = 0;
    for (TMaskObj* o : form50->MaskObjList) {
        const TResInfoData& d = o->ResInfoData();
        const bool chiave = d.NomeCampo == QLatin1String("key1") || d.NomeCampo == QLatin1String("key2");
        // These fields never take a colon: those without an input type, those without an IdMask
        // and the two keys. The values compared are the ones from the definition, not the ones the
        // builder sets.
        if (d.TipoInput == 0 || d.IdMask == 0 || chiave) {
            EXPECT_EQ(o->InputControl(), nullptr) << d.NomeCampo.toStdString();
            continue;
        }
        ++piazzati;
        ASSERT_NE(o->InputControl(), nullptr) << d.NomeCampo.toStdString();
        EXPECT_EQ(o->TipoInput, d.TipoInput);
        if (d.TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA) {
            EXPECT_EQ(o->EditButtons.size(), 2);
            EXPECT_NE(o->LabelInput(), nullptr);
        }
    }
    // Without this count the loop would also pass on a list in which every field was skipped.
    EXPECT_EQ(piazzati, 55);
    EXPECT_EQ(form50->windowTitle().left(8), QStringLiteral("Quadro S"));
}

TEST_F(BldMaskForm, ProgressAtFourSteps)
{
    form = std::make_unique<TMaskForm>();
    // The progress window must be attached before the build, which reports its steps to it. The
    // events from opening it are then cleared, so that only the build's own are compared.
    form->ProgressForm = CreateProgressForm(QStringLiteral("Caricamento"));
    ASSERT_NE(form->ProgressForm, nullptr);
    ui->progressEvents.clear();
    BuildMaskForm(form.get(), ID_PROVA);
    FreeProgressForm(form->ProgressForm);
    QStringList passi;
    // Only titles, footers and positions are kept, so the events from closing the window do not
    // enter the comparison. What is left must match in order as well as in content.
    for (const QString& e : ui->progressEvents)
        if (e.startsWith(QStringLiteral("line footer ")) || e.startsWith(QStringLiteral("pos "))
            || e.startsWith(QStringLiteral("line title ")))
            passi << e;
    EXPECT_EQ(passi, (QStringList{QStringLiteral("line title Quadro di prova"),
                                  QStringLiteral("line footer Elabora sezioni"), QStringLiteral("pos 20"),
                                  QStringLiteral("line footer Elabora descrizioni"), QStringLiteral("pos 40"),
                                  QStringLiteral("line footer Elabora campi"), QStringLiteral("pos 80"),
                                  QStringLiteral("line footer Elaborazione completata"), QStringLiteral("pos 100")}));
}
