// The 770's masks as the operator meets them, on the shipped definitions and both
// engines: the frontispiece of a new declarant filled, refused without its kind of
// submission, saved and reopened with its section boxes; sections opened from the
// tree by their mask code, one value typed, saved and found again.

#include "Prodotto770Test.h"
#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibNuovoCodiceForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskCtrls.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "masks/LibServiziMaschere.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/Prg770.h"
#include "product770/sections/Quadri770.h"
#include "support/ColonneMaschera.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

using namespace test770;

namespace {

// ROSSI MARIO, born in Rome on 1/1/1980.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF_ESTINTO = QStringLiteral("BNCLRA85B42F205X");

void tasto(TMaskForm& f, int key)
{
    QWidget* w = QApplication::focusWidget();
    if (!w || w->window() != &f)
        w = &f;
    QTest::keyClick(w, Qt::Key(key));
    processa();
}

int evento(const THandleEventCallBack& h, unsigned msg, int w = 0, int l = 0)
{
    THandleEventParams p;
    return h(msg, w, l, p);
}

} // namespace

class Maschere770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
    }
    QString colonna(const QString& tabella, const QString& col, int key2 = 0)
    {
        if (key2 == 0)
            return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?").arg(col, tabella), {CF}))
                .toString()
                .trimmed();
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ? and key2 = ?").arg(col, tabella),
                                     {CF, key2}))
            .toString()
            .trimmed();
    }
    int righe(const QString& tabella)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where key1 = ?").arg(tabella), {CF}))
            .toInt();
    }
};
DZ_DB_TEST_SUITE(Maschere770);

TEST_P(Maschere770, FrontispieceOfANewDeclarantIsCheckedSavedAndReopened)
{
    // other declarants numbered 9 and 10: as text "9" would be the highest
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, key3) values (?, ?), (?, ?)"),
                          {QStringLiteral("VRDLGU70C03F205Z"), 9, QStringLiteral("NRENNA75D44L219Y"), 10}));
    // sections already holding rows: SF, and ST only through its rows 38-49
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_sf (key1, key2) values (?, 1)"), {CF}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_st2 (key1, key2) values (?, 1)"), {CF}));

    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_EQ(f.CurrIdRes, ID_RES_FRONTESPIZIO_770);
        EXPECT_TRUE(IsEditModeInserimento());
        EXPECT_EQ(evento(GestioneFrontespizio, MSG_ON_ENTER, 100), 1);
        EXPECT_EQ(testo(f, 100), QStringLiteral("11"));
        for (int id : {103, 104, 158})
            EXPECT_EQ(evento(GestioneFrontespizio, MSG_ON_ENTER, id), 1) << id;

        // a value list rebuilt on every entry, 111 without "4"
        evento(GestioneFrontespizio, MSG_ON_ENTER, 111);
        evento(GestioneFrontespizio, MSG_ON_ENTER, 111);
        TMaskObj* situazione = campo(f, 111);
        ASSERT_NE(situazione, nullptr);
        EXPECT_EQ(situazione->GetCountComboBox(), 5);
        EXPECT_FALSE(situazione->EsisteValoreInComboBox(QStringLiteral("4")));
        EXPECT_EQ(situazione->GetDescrizioneComboBox(5, QString()), QStringLiteral("Periodo normale d’imposta"));
        evento(GestioneFrontespizio, MSG_ON_ENTER, 172);
        EXPECT_EQ(campo(f, 172)->GetDescrizioneComboBox(3, QString()), QStringLiteral("società di revisione contabile"));

        // "correttiva" and "integrativa" exclude each other
        SetAsStringByIdMask(106, QStringLiteral("X"), true);
        SetAsStringByIdMask(105, QStringLiteral("X"), true);
        evento(GestioneFrontespizio, MSG_ON_EXIT, 105);
        EXPECT_EQ(testo(f, 106), QString());
        SetAsStringByIdMask(106, QStringLiteral("X"), true);
        evento(GestioneFrontespizio, MSG_ON_EXIT, 106);
        EXPECT_EQ(testo(f, 105), QString());
        EXPECT_EQ(testo(f, 106), QStringLiteral("X"));

        // the information text of the confirmation flag replaces what the list held
        evento(GestioneFrontespizio, MSG_ON_ENTER, 184);
        ASSERT_EQ(f.TreeListInfo->topLevelItemCount(), 1);
        EXPECT_EQ(f.TreeListInfo->topLevelItem(0)->text(0), InfoFlagConferma());
        // a wrong intermediary's code is said on leaving; an empty one passes
        messaggi();
        SetAsStringByIdMask(175, QStringLiteral("RSSMRA80A01H501X"), true);
        evento(GestioneFrontespizio, MSG_ON_EXIT, 175);
        EXPECT_FALSE(messaggi().isEmpty());
        SetAsStringByIdMask(175, QString(), true);
        evento(GestioneFrontespizio, MSG_ON_EXIT, 175);
        EXPECT_TRUE(messaggi().isEmpty());

        // the intermediary's code has its picker
        bool fornitori = false;
        for (const QPushButton* b : f.findChildren<QPushButton*>())
            fornitori = fornitori || b->toolTip().contains(QStringLiteral("Tabella Fornitori"));
        EXPECT_TRUE(fornitori);

        // no kind of submission: refused, nothing written
        messaggi();
        EXPECT_FALSE(f.SalvaQuadro());
        EXPECT_TRUE(messaggi().contains(QStringLiteral("Attenzione : campo tipologia invio assente")));
        EXPECT_EQ(righe(QStringLiteral("tbl_2025_fr")), 0);

        SetAsStringByIdMask(134, QStringLiteral("1"), true);
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible()) << "\"Salva ed esci\" closes the mask";
    }));
    EXPECT_EQ(prg(MSG_ON_NEW_DICH), 0);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the frontispiece opened";
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_fr"), QStringLiteral("key3")), QStringLiteral("11"));
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_fr"), QStringLiteral("tipoinvio")), QStringLiteral("1"));
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_fr"), QStringLiteral("integrativ")), QStringLiteral("X"));

    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_FALSE(IsEditModeInserimento());
        EXPECT_EQ(evento(GestioneFrontespizio, MSG_ON_ENTER, 100), 1);
        EXPECT_EQ(testo(f, 100), QStringLiteral("11")) << "an existing declaration keeps its number";
        EXPECT_EQ(testo(f, 158), QStringLiteral("X"));
        EXPECT_EQ(testo(f, 118), QStringLiteral("X")) << "SF holds rows";
        EXPECT_EQ(testo(f, 130), QStringLiteral("X")) << "ST through its rows 38-49";
        for (int id : {119, 120, 127, 128, 129, 131, 132, 133})
            EXPECT_EQ(testo(f, id), QString()) << id;
    }));
    EXPECT_EQ(prg(MSG_OPEN_MASKFORM, 100), 0);
    EXPECT_TRUE(ui->dialogScripts.empty());
}

// As the operator saves a new declarant: nobody enters the read-only number, and the
// row must still get the next one, also when another workstation took the one shown
// meanwhile; a declaration saved earlier without a number gets one at its next save.
TEST_P(Maschere770, NewDeclarantSavedWithTheNextProgressiveNumber)
{
    const QString altro = QStringLiteral("NRENNA75D44L219Y");
    esegui(TIstruzioneSQL(QStringLiteral("insert into tbl_2025_fr (key1, key3) values (?, ?), (?, ?)"),
                          {QStringLiteral("VRDLGU70C03F205Z"), 9, altro, 10}));
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_TRUE(IsEditModeInserimento());
        EXPECT_EQ(testo(f, 100), QStringLiteral("11")) << "shown as the mask opens";
        SetAsStringByIdMask(134, QStringLiteral("1"), true);
        esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key3 = 11 where key1 = ?"), {altro}));
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_EQ(prg(MSG_ON_NEW_DICH), 0);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the frontispiece opened";
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_fr"), QStringLiteral("key3")), QStringLiteral("12"));

    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key3 = 0 where key1 = ?"), {CF}));
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_FALSE(IsEditModeInserimento());
        SetAsStringByIdMask(134, QStringLiteral("2"), true);
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_EQ(prg(MSG_OPEN_MASKFORM, 100), 0);
    EXPECT_TRUE(ui->dialogScripts.empty());
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_fr"), QStringLiteral("tipoinvio")), QStringLiteral("2"));
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_fr"), QStringLiteral("key3")), QStringLiteral("12"));
}

TEST_P(Maschere770, SectionsOpenFromTheTreeAndKeepWhatWasTyped)
{
    struct Caso {
        int codice;
        QString tabella;
        int idMask;
        QString colonna;
        bool importo;
        bool estinto; // the field carries the "Tabella sostituti" button
    };
    // one field of every section: the extinct subject's code where there is one
    const QList<Caso> casi{
        {600, "tbl_2025_sf", 103, "sf001001", false, true},    {601, "tbl_2025_sg", 103, "sg001001", false, true},
        {602, "tbl_2025_sh", 103, "sh001001", false, true},    {603, "tbl_2025_si", 103, "si001001", false, true},
        {604, "tbl_2025_sk", 103, "sk001001", false, true},    {605, "tbl_2025_sl", 103, "sl001001", false, true},
        {606, "tbl_2025_sm", 103, "sm001001", false, true},    {607, "tbl_2025_so", 103, "so001001", false, true},
        {608, "tbl_2025_sp", 103, "sp001001", false, true},    {609, "tbl_2025_sq", 103, "sq001001", false, true},
        {611, "tbl_2025_st", 108, "stxxx002", true, true},     {6111, "tbl_2025_st2", 103, "stxxx000", false, true},
        {6110, "tbl_2025_st3", 103, "stxxx000", false, true},  {612, "tbl_2025_sx", 103, "sx001001", true, false},
        {613, "tbl_2025_estinti", 101, "cfestinto", false, false}, {615, "tbl_2025_ss", 103, "ss001001", false, true},
        {616, "tbl_2025_sy", 103, "au000000", false, true},    {6113, "tbl_2025_sv", 103, "svxxx000", false, true},
        {6151, "tbl_2025_di", 106, "di001004", true, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codice);
        ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
            const TQuadro770* q = QuadroDaCodice(c.codice);
            ASSERT_NE(q, nullptr);
            EXPECT_EQ(f.CurrIdRes, q->IdRes);
            bool sostituti = false;
            for (const QPushButton* b : f.findChildren<QPushButton*>())
                sostituti = sostituti || b->toolTip().contains(QStringLiteral("Tabella sostituti"));
            EXPECT_EQ(sostituti, c.estinto);
            scrivi(f, c.idMask, c.importo ? QStringLiteral("1234") : CF_ESTINTO);
            tasto(f, Qt::Key_F11);
            EXPECT_FALSE(f.isVisible());
        }));
        EXPECT_EQ(prg(MSG_OPEN_MASKFORM, c.codice), 0);
        EXPECT_TRUE(ui->dialogScripts.empty());
        const QString salvato = colonna(c.tabella, c.colonna, 1);
        if (c.importo)
            EXPECT_DOUBLE_EQ(salvato.toDouble(), 1234.0);
        else
            EXPECT_EQ(salvato, CF_ESTINTO);

        ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
            EXPECT_EQ(f.EditSelezione->text(), QStringLiteral("1"));
            EXPECT_FALSE(testo(f, c.idMask).isEmpty());
        }));
        prg(MSG_OPEN_MASKFORM, c.codice);
        EXPECT_TRUE(ui->dialogScripts.empty());
    }
    // a wrong code in the extinct subject's field is said and stays
    esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_sf")));
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        messaggi();
        scrivi(f, 103, QStringLiteral("RSSMRA80A01H501X"));
        EXPECT_FALSE(messaggi().isEmpty());
        EXPECT_EQ(testo(f, 103), QStringLiteral("RSSMRA80A01H501X"));
    }));
    prg(MSG_OPEN_MASKFORM, 600);
}

// A declarant created on the registry card keeps its names through every save of its
// frontispiece: the save writes back to the registry only what the load read from it.
// An amount beyond 9.999.999.999,00 is refused as it is typed, with the limit checks
// turned off too: neither engine's amount column would keep it alike. The largest one
// is saved and read back the same.
TEST_P(Maschere770, AmountBeyondTheArchivesLimitIsRefusedAtEntry)
{
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        messaggi();
        for (const QString& troppo : {QStringLiteral("10000000000"), QStringLiteral("123456789012")}) {
            scrivi(f, 103, troppo);
            EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Importo troppo grande: il massimo ammesso è "
                                                             "9.999.999.999,00.")})
                << troppo.toStdString();
        }
        EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
        scrivi(f, 103, QStringLiteral("9999999999"));
        EXPECT_TRUE(messaggi().isEmpty());
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible());
    }));
    EXPECT_EQ(prg(MSG_OPEN_MASKFORM, 612), 0);
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    EXPECT_TRUE(ui->dialogScripts.empty());
    EXPECT_DOUBLE_EQ(colonna(QStringLiteral("tbl_2025_sx"), QStringLiteral("sx001001"), 1).toDouble(), 9999999999.0);
}

TEST_P(Maschere770, RegistryNamesSurviveTheFrontispiecesSaves)
{
    const QString nuovo = QStringLiteral("VRDLGU70C03F205C"); // VERDI LUIGI
    // the card opens empty and asks for the new code by itself
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_EQ(f.CurrKey1, nuovo);
        scrivi(f, 102, QStringLiteral("Verdi"));
        scrivi(f, 103, QStringLiteral("Luigi"));
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible());
    }));
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* f = dynamic_cast<TNuovoCodiceForm*>(&d);
        EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
        if (!f)
            return int(QDialog::Rejected);
        QTest::keyClicks(f->EditCodiceFiscale, nuovo.toLower());
        f->ButtonConferma->click();
        return d.result();
    });
    EXPECT_EQ(NuovaAnagraficaUnica(), nuovo);
    ASSERT_TRUE(ui->dialogScripts.empty());
    const auto registro = [&](const char* col) {
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from au_2025 where key1 = ?").arg(QLatin1String(col)),
                                     {nuovo}))
            .toString()
            .trimmed();
    };
    ASSERT_EQ(registro("cogn_rag_s"), QStringLiteral("VERDI"));
    PrgConf.CurrDich.CodFiscReale = nuovo;
    PrgConf.CurrDich.CodFiscEsteso = nuovo;
    messaggi();

    // the new frontispiece, then the same one reopened and saved again
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta);
        ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
            EXPECT_EQ(testo(f, 103), QStringLiteral("VERDI"));
            EXPECT_EQ(testo(f, 104), QStringLiteral("LUIGI"));
            SetAsStringByIdMask(134, QStringLiteral("1"), true);
            f.SetQuadroModificato(true);
            tasto(f, Qt::Key_F11);
            EXPECT_FALSE(f.isVisible());
        }));
        EXPECT_EQ(prg(MSG_OPEN_MASKFORM, 100), 0);
        EXPECT_TRUE(ui->dialogScripts.empty());
        const QStringList visti = messaggi();
        EXPECT_FALSE(visti.join(QLatin1Char('|')).contains(QStringLiteral("Size campi"))) << visti.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(registro("cogn_rag_s"), QStringLiteral("VERDI"));
        EXPECT_EQ(registro("nome"), QStringLiteral("LUIGI"));
        EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select cognome from tbl_2025_fr where key1 = ?"), {nuovo}))
                      .toString()
                      .trimmed(),
                  QStringLiteral("VERDI"));
    }
}

// The signer's role code and the ST tax codes read the shipped lists: code 1 is taken
// with its description, an unknown code is said; F8 on the tax code opens the list and
// the chosen code fills the field.
TEST_P(Maschere770, SignerRoleAndTaxCodeListsAreShipped)
{
    for (const char* t : {"tbgen_carica2004", "tbgen_f24_codici_tributo"})
        ASSERT_TRUE(CaricaTabellaGenerale(QString::fromLatin1(t),
                                          QStringLiteral(DZ_DATA_DIR "/") + QString::fromLatin1(t) + QStringLiteral(".csv")))
            << t;
    messaggi();
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        const std::pair<const char*, bool> casi[] = {{"1", true}, {"15", true}, {"16", false}};
        for (const auto& [codice, presente] : casi) {
            scrivi(f, 114, QString::fromLatin1(codice));
            const QStringList visti = messaggi();
            EXPECT_EQ(visti.join(QLatin1Char('|')).contains(QStringLiteral("Valore non presente in tabella")), !presente)
                << codice << ": " << visti.join(QLatin1Char('|')).toStdString();
        }
        scrivi(f, 114, QStringLiteral("1"));
        const QList<QLabel*> etichette = f.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(etichette.begin(), etichette.end(), [](const QLabel* l) {
            return l->text().contains(QStringLiteral("Rappresentante legale, negoziale o di fatto"));
        })) << "the role's description beside the code";
    }));
    EXPECT_EQ(prg(MSG_OPEN_MASKFORM, 100), 0);
    EXPECT_TRUE(ui->dialogScripts.empty());

    int righeElenco = 0;
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        scrivi(f, 103, QStringLiteral("1"));
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            EXPECT_NE(g, nullptr) << d.windowTitle().toStdString();
            if (!g)
                return int(QDialog::Rejected);
            righeElenco = g->TableView->model()->rowCount();
            g->ButtonOk->click();
            return d.result();
        });
        TMaskObj* tributo = campo(f, 114);
        ASSERT_NE(tributo, nullptr);
        tributo->InputControl()->setFocus();
        processa();
        tasto(f, Qt::Key_F8);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "F8 opened the list";
        EXPECT_EQ(testo(f, 114), QStringLiteral("1001"));
    }));
    EXPECT_EQ(prg(MSG_OPEN_MASKFORM, 611), 0);
    EXPECT_GE(righeElenco, 10);
}

// Every column that the definition gives a field (an input type and an IdMask) is a
// control the operator sees once the section's handler has set its mask up: neither
// left off the mask nor hidden by the handler. ST's "Tesoreria" (column 12) is ticked,
// saved and found again.
TEST_P(Maschere770, EveryColumnWithAFieldIsShownWhenItsSectionOpens)
{
    const int codici[] = {100, 600, 601, 602, 603, 604, 605, 606, 607, 608, 609,
                          611, 6110, 6111, 6113, 612, 6151, 616, 615, 613};
    for (const int codice : codici) {
        SCOPED_TRACE(codice);
        sullaSezione(codice, [&](TMaskForm& f) {
            int controlli = 0;
            for (TMaskObj* o : f.MaskObjList) {
                const TResInfoData& d = o->ResInfoData();
                if (!testsupport::ColonnaConCampo(d))
                    continue;
                QWidget* c = o->InputControl();
                EXPECT_TRUE(c && !c->isHidden())
                    << "mask " << codice << ": column " << d.Section.toStdString() << " (IdMask " << d.IdMask << ") "
                    << (c ? "hidden" : "without a control");
                ++controlli;
            }
            EXPECT_GT(controlli, 0);
        });
    }

    sullaSezione(611, [&](TMaskForm& f) {
        // the payment row unfolds once its section is chosen
        campo(f, 103)->InputControl()->setFocus();
        processa();
        SetAsStringByIdMask(103, QStringLiteral("1"), true);
        scrivi(f, 108, QStringLiteral("100"));
        TMaskObj* tesoreria = campo(f, 115);
        ASSERT_NE(tesoreria, nullptr);
        auto* casella = dynamic_cast<TMaskCheckBox*>(tesoreria->InputControl());
        ASSERT_NE(casella, nullptr) << "column 12 is a check box";
        EXPECT_TRUE(casella->isVisible());
        QTest::mouseClick(casella, Qt::LeftButton, {}, casella->RettangoloCasella().center());
        processa();
        EXPECT_EQ(testo(f, 115), QStringLiteral("X"));
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(colonna(QStringLiteral("tbl_2025_st"), QStringLiteral("stxxx012"), 1), QStringLiteral("X"));
    sullaSezione(611, [&](TMaskForm& f) { EXPECT_EQ(testo(f, 115), QStringLiteral("X")); });
}
