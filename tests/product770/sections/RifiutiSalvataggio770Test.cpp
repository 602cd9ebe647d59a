// What the 770's masks do with a value their checks refuse, through the window's own
// buttons and keys, both engines, rows read back. The messages show for real, as modal
// boxes that take the window's activation away and give it back a moment later, as a
// window manager does: a refused text then stops every way to save (no row written, the
// one message names the field, the text, the focus and the element shown stay), a
// correction is stored as typed; a calculated field that a subtraction takes below its
// minimum never holds the focus, the exit that produced it says so, and a save with it
// writes nothing unless the limit checks are turned off and the operator goes on.

#include "Prodotto770Test.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "masks/LibMaskValori.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace test770;

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");

// The fixture's scripted service, but every message shows for real as a modal box over
// the window and is closed with Return; the window gets its activation back only
// afterwards, as the window manager gives it.
class UiMessaggiVeri : public UiService {
public:
    explicit UiMessaggiVeri(ScriptedUiService& s) : m_s(s) {}
    bool interactive() const override { return false; }
    UiMessageResult message(const UiMessage& m) override
    {
        m_s.message(m);
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                QTest::keyClick(box, Qt::Key_Return);
            else
                ADD_FAILURE() << "the message did not show";
        });
        const QPointer<QWidget> attiva = QApplication::activeWindow();
        const UiMessageResult r = m_qt->message(m);
        QTimer::singleShot(0, [attiva] {
            if (attiva)
                attiva->activateWindow();
        });
        return r;
    }
    void systemMessage(const QString& t, const QString& ti, int k) override { m_s.systemMessage(t, ti, k); }
    int question(const UiQuestion& q) override { return m_s.question(q); }
    int input(const UiInput& in, QString& v) override { return m_s.input(in, v); }
    QString chooseFile(const UiFileRequest& r) override { return m_s.chooseFile(r); }
    int exec(QDialog& d) override { return m_s.exec(d); }
    std::unique_ptr<UiProgress> beginProgress(UiProgressKind k, const QString& c, int m, bool a) override
    {
        return m_s.beginProgress(k, c, m, a);
    }
    void runLog(const QString& c, bool a, const std::function<bool(UiLog&)>& w) override { m_s.runLog(c, a, w); }
    bool retry(const UiRetry& s, const std::function<bool()>& a) override { return m_s.retry(s, a); }
    void processEvents(bool e) override { m_s.processEvents(e); }
    void log(const QString& l) override { m_s.log(l); }

private:
    ScriptedUiService& m_s;
    std::unique_ptr<UiService> m_qt = CreateQtUiService();
};

// Every mask of the product with amount fields.
const int MASCHERE[] = {600, 601, 602, 603, 604, 605, 606, 607, 608, 609, 611, 6110, 6111, 6113, 612, 6151, 616, 615};

// The window active again with the focus in it, after whatever it showed.
void attiva(TMaskForm& f)
{
    const bool attiva = QTest::qWaitFor(
        [&f] {
            const QWidget* w = QApplication::focusWidget();
            return f.isActiveWindow() && w && w->window() == &f;
        },
        30000);
    EXPECT_TRUE(attiva || !f.isVisible()) << "the window active again";
    processa();
}

// The command button as the operator clicks it.
void clicca(TMaskForm& f, int bottone)
{
    QAction* a = f.Bottone(bottone);
    for (QToolBar* b : {f.BarOperazioni, f.BarNavigatore, f.BarComandi, f.BarAvanzate})
        if (QWidget* w = b ? b->widgetForAction(a) : nullptr) {
            QTest::mouseClick(w, Qt::LeftButton);
            processa();
            return;
        }
    ADD_FAILURE() << "no button for " << bottone;
}

void tasto(TMaskForm& f, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* w = QApplication::focusWidget();
    if (!w || w->window() != &f)
        w = &f;
    QTest::keyClick(w, Qt::Key(key), m);
    processa();
}

QLineEdit* edit(TMaskObj* o)
{
    return qobject_cast<QLineEdit*>(o->InputControl());
}

// Types over what the field holds, leaving the focus in it.
void digita(TMaskObj* o, const QString& testo)
{
    o->InputControl()->setFocus();
    processa();
    edit(o)->selectAll();
    QTest::keyClicks(o->InputControl(), testo);
    processa();
}

// An amount field the operator types in, as the mask opens.
bool digitabile(TMaskObj* o)
{
    QWidget* c = o->InputControl();
    if (!IsTipoImporto(o->TipoInput) || o->TipoInput == TIPO_INPUT_DECIMAL_0_100 || !c || c->isHidden() ||
        !c->isEnabled() || o->ReadOnly() || !qobject_cast<QLineEdit*>(c))
        return false;
    c->setFocus();
    processa();
    return !o->ReadOnly();
}

// ST's payment row unfolds once its section is chosen.
void sceltaSezioneST(TMaskForm& f)
{
    campo(f, 103)->InputControl()->setFocus();
    processa();
    SetAsStringByIdMask(103, QStringLiteral("1"), true);
    processa();
}

enum TModo { mSalva, mSalvaEdEsci, mF10, mF11, mSuccessivo, mPrecedente, mChiudiSalvando };
const char* const NOMI_MODI[] = {"Salva",      "Salva ed esci",           "F10", "F11", "Successivo",
                                 "Precedente", "chiusura con salvataggio"};

void prova(TMaskForm& f, TModo modo, ScriptedUiService& ui)
{
    switch (modo) {
    case mSalva:
        clicca(f, bmSalva);
        break;
    case mSalvaEdEsci:
        clicca(f, bmSalvaEdEsci);
        break;
    case mF10:
        tasto(f, Qt::Key_F10);
        break;
    case mF11:
        tasto(f, Qt::Key_F11);
        break;
    case mSuccessivo:
        clicca(f, bmSuccessivo);
        break;
    case mPrecedente:
        clicca(f, bmPrecedente);
        break;
    case mChiudiSalvando:
        PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = true;
        ui.questionAnswers.push_back(MR_YES);
        tasto(f, Qt::Key_Escape);
        processa();
        PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = false;
        break;
    }
}

} // namespace

class RifiutiSalvataggio770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
        m_prima = SetUiService(std::make_unique<UiMessaggiVeri>(*ui));
    }
    void TearDown() override
    {
        if (m_prima)
            SetUiService(std::move(m_prima));
        PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
        Prodotto770Test::TearDown();
    }
    // The declarant's rows of a table, one text a column, in element order.
    QStringList righe(const QString& tabella)
    {
        QStringList r;
        const QString ordine =
            colonne(tabella).contains(QStringLiteral("key2")) ? QStringLiteral(" order by key2") : QString();
        for (const QString& c : colonne(tabella))
            r << QStringLiteral("%1=%2").arg(
                c, valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?%3").arg(c, tabella, ordine),
                                         {CF}))
                       .toString());
        r << QString::number(
            valore(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where key1 = ?").arg(tabella), {CF}))
                .toInt());
        return r;
    }
    double importo(const QString& tabella, const QString& colonna, int elemento)
    {
        const bool elementi = colonne(tabella).contains(QStringLiteral("key2"));
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?%3")
                                         .arg(colonna, tabella, elementi ? QStringLiteral(" and key2 = ?") : QString()),
                                     elementi ? QList<QVariant>{CF, elemento} : QList<QVariant>{CF}))
            .toDouble();
    }
    // Messages shown since the last call.
    QStringList nuovi() { return messaggi(); }
    std::unique_ptr<UiService> m_prima;
};
DZ_DB_TEST_SUITE(RifiutiSalvataggio770);

// Over every mask, on a new row and on a row of the middle element that already holds
// values: a refused text, left with Tab or still being typed, then each way to save.
TEST_P(RifiutiSalvataggio770, ARefusedTextStopsEveryWayToSave)
{
    for (const int codice : MASCHERE) {
        SCOPED_TRACE(codice);
        QString tabella, colonna;
        int idMask = 0;
        bool elementi = false;
        for (const bool esistente : {false, true}) {
            SCOPED_TRACE(esistente ? "existing row" : "new row");
            if (esistente) {
                if (idMask == 0)
                    break;
                // three elements, the second one opened; a single row holds the amount
                esegui(TIstruzioneSQL(QStringLiteral("delete from %1 where key1 = ?").arg(tabella), {CF}));
                for (int k = 1; k <= (elementi ? 3 : 1); ++k) {
                    if (elementi)
                        esegui(TIstruzioneSQL(
                            QStringLiteral("insert into %1 (key1, key2, %2) values (?, ?, ?)").arg(tabella, colonna),
                            {CF, k, 1000 * k}));
                    else
                        esegui(TIstruzioneSQL(
                            QStringLiteral("insert into %1 (key1, %2) values (?, ?)").arg(tabella, colonna),
                            {CF, 1000}));
                    if (codice == 611)
                        esegui(TIstruzioneSQL(
                            QStringLiteral("update %1 set stscelta = '1' where key1 = ?").arg(tabella), {CF}));
                }
                PrgConf.CurrDich.Elemento = elementi ? 2 : 0;
            }
            sullaSezione(codice, [&](TMaskForm& f) {
                attiva(f);
                tabella = f.CurrNomeTabella;
                elementi = f.TipoQuadro() == tqElementi;
                if (codice == 611 && !esistente)
                    sceltaSezioneST(f);
                TMaskObj* o = nullptr;
                for (TMaskObj* c : f.MaskObjList)
                    if ((idMask == 0 || c->ResInfoData().IdMask == idMask) && digitabile(c)) {
                        o = c;
                        break;
                    }
                if (!o)
                    return;
                idMask = o->ResInfoData().IdMask;
                colonna = o->NomeCampo();
                const int elemento = f.CurrKey2;
                const QStringList righePrima = righe(tabella);
                nuovi();
                for (const bool lasciato : {true, false}) {
                    for (int m = mSalva; m <= mChiudiSalvando; ++m) {
                        const TModo modo = TModo(m);
                        if (modo == mSuccessivo || modo == mPrecedente) {
                            const QAction* a = f.Bottone(modo == mSuccessivo ? bmSuccessivo : bmPrecedente);
                            if (!a->isEnabled() || !a->isVisible())
                                continue;
                        }
                        SCOPED_TRACE(std::string(lasciato ? "left with Tab, " : "still typed, ") + NOMI_MODI[m]);
                        digita(o, QStringLiteral("12a,50"));
                        if (lasciato) {
                            QTest::keyClick(o->InputControl(), Qt::Key_Tab);
                            processa();
                            attiva(f);
                            {
                                const QStringList v = nuovi();
                                EXPECT_EQ(v.size(), 1) << v.join(QLatin1Char('|')).toStdString();
                            }
                        }
                        prova(f, modo, *ui);
                        attiva(f);
                        const QStringList visti = nuovi();
                        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
                        EXPECT_TRUE(visti.first().contains(o->NomeVisibile())) << visti.first().toStdString();
                        EXPECT_TRUE(f.isVisible());
                        EXPECT_TRUE(
                            QTest::qWaitFor([o] { return QApplication::focusWidget() == o->InputControl(); }, 30000))
                            << "the focus stays on the field";
                        EXPECT_EQ(edit(o)->text(), QStringLiteral("12A,50"));
                        EXPECT_EQ(f.CurrKey2, elemento);
                        if (elementi) {
                            EXPECT_EQ(f.EditSelezione->text(), QString::number(elemento)) << "the element shown";
                        }
                        EXPECT_EQ(righe(tabella), righePrima) << "nothing written";
                    }
                }
                // the text corrected is what is stored
                nuovi();
                digita(o, QStringLiteral("12,50"));
                tasto(f, Qt::Key_F10);
                attiva(f);
                EXPECT_TRUE(nuovi().join(QLatin1Char('|')).indexOf(QStringLiteral("Importo non valido")) < 0);
                EXPECT_DOUBLE_EQ(importo(tabella, colonna, elemento), 12.5);
            });
            if (esistente && elementi) {
                EXPECT_DOUBLE_EQ(importo(tabella, colonna, 1), 1000);
                EXPECT_DOUBLE_EQ(importo(tabella, colonna, 3), 3000);
            }
        }
        EXPECT_NE(idMask, 0) << "no amount field tried";
    }
}

// ST's and SV's payment rows, new: a save refused with a text still being typed in an
// amount, then the amount corrected and another field's check met. What the operator
// corrected stays in the box and is what the row holds.
TEST_P(RifiutiSalvataggio770, ACorrectionAfterARefusedSaveIsStoredAsTyped)
{
    const struct {
        int codice;
        const char* tabella;
        int importo;
        const char* colonna;
        const char* rifiutato;
        int tributo;
        const char* colonnaTributo;
        const char* codiceTributo;
        const char* sulTributo; // the tax code's own check on leaving it
        const char* alSalvataggio;
    } casi[] = {
        {611, "tbl_2025_st", 108, "stxxx002", "7x", 114, "stxxx011", "", nullptr,
         "Attenzione : Rigo compilato e tributo assente"},
        {611, "tbl_2025_st", 108, "stxxx002", "7x", 114, "stxxx011", "9999", "Codice Tributo non valido", nullptr},
        {6113, "tbl_2025_sv", 108, "svxxx006", "1O0", 113, "svxxx011", "9999", "Codice Tributo non valido", nullptr},
        {6113, "tbl_2025_sv", 109, "svxxx007", "3OO,00", 113, "svxxx011", "", nullptr,
         "Attenzione : Rigo compilato e tributo assente"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(std::to_string(c.codice) + " " + c.rifiutato + " " + c.codiceTributo);
        const QString tabella = QString::fromLatin1(c.tabella);
        esegui(TIstruzioneSQL(QStringLiteral("delete from %1 where key1 = ?").arg(tabella), {CF}));
        sullaSezione(c.codice, [&](TMaskForm& f) {
            attiva(f);
            if (c.codice == 611)
                sceltaSezioneST(f);
            TMaskObj* importo = campo(f, c.importo);
            ASSERT_NE(importo, nullptr);
            nuovi();
            digita(importo, QString::fromUtf8(c.rifiutato));
            clicca(f, bmSalva);
            attiva(f);
            const QStringList rifiuto = nuovi();
            ASSERT_EQ(rifiuto.size(), 1) << rifiuto.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(rifiuto.first().contains(importo->NomeVisibile()));
            EXPECT_EQ(righe(tabella).last(), QStringLiteral("0")) << "nothing written";
            EXPECT_TRUE(
                QTest::qWaitFor([importo] { return QApplication::focusWidget() == importo->InputControl(); }, 30000));

            digita(importo, QStringLiteral("7,00"));
            tasto(f, Qt::Key_Tab);
            attiva(f);
            EXPECT_TRUE(nuovi().isEmpty());
            EXPECT_EQ(edit(importo)->text(), QStringLiteral("7,00"));
            if (c.sulTributo) {
                digita(campo(f, c.tributo), QString::fromUtf8(c.codiceTributo));
                tasto(f, Qt::Key_Tab);
                attiva(f);
                EXPECT_EQ(nuovi(), QStringList{QString::fromUtf8(c.sulTributo)});
                EXPECT_EQ(edit(importo)->text(), QStringLiteral("7,00")) << "the warning leaves what was typed";
            }
            clicca(f, bmSalva);
            attiva(f);
            EXPECT_EQ(nuovi(), c.alSalvataggio ? QStringList{QString::fromUtf8(c.alSalvataggio)} : QStringList());
            EXPECT_EQ(edit(importo)->text(), QStringLiteral("7,00")) << "shown as stored";
        });
        EXPECT_DOUBLE_EQ(importo(tabella, QString::fromLatin1(c.colonna), 1), 7.0);
        EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?")
                                            .arg(QString::fromLatin1(c.colonnaTributo), tabella),
                                        {CF}))
                      .toString()
                      .trimmed(),
                  QString::fromUtf8(c.codiceTributo));
    }
}

namespace {

// A calculated field that a subtraction takes below its minimum: the fields typed in
// order (the last one's exit produces the value), the field and the value it shows, the
// fields it comes from, and the field and text that put it right, with the value stored.
struct TCasoCalcolato {
    int codice;
    const char* tabella;
    std::vector<std::pair<int, const char*>> digitati;
    int calcolato;
    const char* mostrato;
    std::vector<int> origini;
    int correggi;
    const char* corretto;
    double valoreCorretto;
};

const TCasoCalcolato CASI_CALCOLATI[] = {
    // SP7: difference = amount - amount to subtract
    {608, "tbl_2025_sp", {{124, "100"}, {125, "200"}}, 126, "-100,00", {124, 125}, 125, "50", 50},
    // SP8: total = col. 1 + col. 2 - col. 3
    {608,
     "tbl_2025_sp",
     {{124, "1000"}, {127, "100"}, {128, "50"}, {129, "300"}},
     130,
     "-150,00",
     {127, 128, 129},
     129,
     "100",
     50},
    // SP8: difference = SP7's difference - SP8's total, both calculated
    {608, "tbl_2025_sp", {{124, "100"}, {127, "300"}}, 131, "-200,00", {126, 130}, 127, "50", 50},
    // SF4: withheld = (gross - not subject) x rate, the gross lowered under the part not subject
    {600,
     "tbl_2025_sf",
     {{110, "1000"}, {111, "500"}, {112, "20"}, {110, "100"}},
     113,
     "-80,00",
     {110, 111, 112},
     110,
     "1000",
     100},
    // the same on SF's last row
    {600,
     "tbl_2025_sf",
     {{150, "1000"}, {151, "500"}, {152, "20"}, {150, "100"}},
     153,
     "-80,00",
     {150, 151, 152},
     150,
     "1000",
     100},
    // SK5: taxable = amounts - the reduction
    {604, "tbl_2025_sk", {{114, "1"}, {121, "100"}, {135, "300"}}, 130, "-200,00", {121, 135}, 135, "50", 50},
    // the same on SK's second block (SK6)
    {604, "tbl_2025_sk", {{143, "1"}, {150, "100"}, {164, "300"}}, 159, "-200,00", {150, 164}, 164, "50", 50},
};

} // namespace

// Every shipped mask's calculated fields that a subtraction can take below their
// minimum, on a new row and on one that holds values: the exit that produced the value
// is refused naming it and where it comes from; nothing traps the focus; a save writes
// nothing and says which; corrected, the row holds the value calculated.
TEST_P(RifiutiSalvataggio770, ACalculatedFieldOutOfItsLimitsNeverTrapsAndIsNeverStored)
{
    for (const TCasoCalcolato& c : CASI_CALCOLATI) {
        for (const bool esistente : {false, true}) {
            SCOPED_TRACE(std::to_string(c.codice) + " field " + std::to_string(c.calcolato) +
                         (esistente ? " existing row" : " new row"));
            const QString tabella = QString::fromLatin1(c.tabella);
            esegui(TIstruzioneSQL(QStringLiteral("delete from %1 where key1 = ?").arg(tabella), {CF}));
            if (esistente)
                esegui(TIstruzioneSQL(
                    QStringLiteral("insert into %1 (key1, key2, ultmoddate) values (?, 1, ?)").arg(tabella),
                    {CF, QStringLiteral("202501010000")}));
            const QStringList prima = righe(tabella);
            QString colonna;
            sullaSezione(c.codice, [&](TMaskForm& f) {
                attiva(f);
                TMaskObj* calcolato = campo(f, c.calcolato);
                ASSERT_NE(calcolato, nullptr);
                colonna = calcolato->NomeCampo();
                nuovi();
                TMaskObj* ultimo = nullptr;
                for (const auto& [id, testo] : c.digitati) {
                    ultimo = campo(f, id);
                    ASSERT_NE(ultimo, nullptr);
                    digita(ultimo, QString::fromUtf8(testo));
                    tasto(f, Qt::Key_Tab);
                    attiva(f);
                }
                // the exit that produced it is refused, once, naming it and its sources
                const QStringList visti = nuovi();
                ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
                const QString& m = visti.first();
                EXPECT_TRUE(m.startsWith(QStringLiteral("Valore fuori dai limiti."))) << m.toStdString();
                EXPECT_TRUE(m.contains(QStringLiteral("Campo calcolato: ") + calcolato->NomeVisibile() +
                                       QStringLiteral(" (") + QString::fromUtf8(c.mostrato) + QLatin1Char(')')))
                    << m.toStdString();
                for (const int id : c.origini)
                    EXPECT_TRUE(m.contains(campo(f, id)->NomeVisibile())) << id << ": " << m.toStdString();
                EXPECT_TRUE(
                    QTest::qWaitFor([ultimo] { return QApplication::focusWidget() == ultimo->InputControl(); }, 30000))
                    << "back to the field whose exit produced it";

                // nothing holds the focus: the same field left again, the calculated one
                // entered and left both ways, another field clicked
                tasto(f, Qt::Key_Tab, Qt::ShiftModifier);
                attiva(f);
                EXPECT_TRUE(nuovi().isEmpty());
                EXPECT_NE(QApplication::focusWidget(), ultimo->InputControl());
                for (const auto tasti : {Qt::NoModifier, Qt::ShiftModifier}) {
                    calcolato->InputControl()->setFocus();
                    processa();
                    tasto(f, Qt::Key_Tab, tasti);
                    attiva(f);
                    EXPECT_TRUE(nuovi().isEmpty());
                    EXPECT_NE(QApplication::focusWidget(), calcolato->InputControl());
                }
                calcolato->InputControl()->setFocus();
                processa();
                QWidget* altro = campo(f, c.correggi)->InputControl();
                QTest::mouseClick(altro, Qt::LeftButton);
                attiva(f);
                EXPECT_TRUE(nuovi().isEmpty());
                EXPECT_EQ(QApplication::focusWidget(), altro);

                // a save writes nothing and says which
                for (const int bottone : {bmSalvaEdEsci, bmSalva}) {
                    clicca(f, bottone);
                    attiva(f);
                    const QStringList salvataggio = nuovi();
                    ASSERT_EQ(salvataggio.size(), 1) << salvataggio.join(QLatin1Char('|')).toStdString();
                    EXPECT_TRUE(
                        salvataggio.first().contains(QStringLiteral("Campo calcolato: ") + calcolato->NomeVisibile()));
                    EXPECT_TRUE(salvataggio.first().contains(QStringLiteral("Il quadro non è stato salvato.")));
                    EXPECT_TRUE(f.isVisible());
                    EXPECT_EQ(righe(tabella), prima);
                }

                // put right, it is stored as calculated
                digita(campo(f, c.correggi), QString::fromUtf8(c.corretto));
                tasto(f, Qt::Key_Tab);
                attiva(f);
                EXPECT_TRUE(nuovi().isEmpty());
                clicca(f, bmSalvaEdEsci);
                processa();
                EXPECT_FALSE(f.isVisible()) << "saved";
            });
            EXPECT_DOUBLE_EQ(importo(tabella, colonna, 1), c.valoreCorretto);
        }
    }
}

// With "Disabilita controllo limiti" on, the operator may go on with the value: asked
// once when the exit produces it, not again by the save, which then stores it; "Correggi"
// keeps the focus on the field and the row unwritten.
TEST_P(RifiutiSalvataggio770, WithTheLimitChecksOffTheOperatorMayGoOn)
{
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    for (const bool continua : {false, true}) {
        SCOPED_TRACE(continua ? "Continua" : "Correggi");
        esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_sp where key1 = ?"), {CF}));
        sullaSezione(608, [&](TMaskForm& f) {
            attiva(f);
            digita(campo(f, 124), QStringLiteral("100"));
            tasto(f, Qt::Key_Tab);
            const size_t prima = ui->shown.size();
            // SP7's difference, then SP8's that follows it
            ui->questionAnswers.push_back(continua ? MR_OK : MR_CANCEL);
            ui->questionAnswers.push_back(MR_OK);
            digita(campo(f, 125), QStringLiteral("200"));
            tasto(f, Qt::Key_Tab);
            attiva(f);
            QStringList domande;
            for (size_t i = prima; i < ui->shown.size(); ++i) {
                EXPECT_EQ(ui->shown[i].what, QStringLiteral("question")) << ui->shown[i].text.toStdString();
                EXPECT_EQ(ui->shown[i].buttons, (QStringList{QStringLiteral("Continua"), QStringLiteral("Correggi")}));
                domande << ui->shown[i].text.section(QStringLiteral("Campo calcolato: "), 1);
            }
            const QString sp7 = QStringLiteral("SP7 col. 3 - Differenza (-100,00)\r\nCalcolato da: SP7 col. 1 - "
                                               "Importo, SP7 col. 2 - Importo da sottrarre");
            const QString sp8 =
                QStringLiteral("SP8 col. 5 - Differenza (-100,00)\r\nCalcolato da: SP7 col. 3 - Differenza");
            EXPECT_EQ(domande, continua ? QStringList({sp7, sp8}) : QStringList({sp7}));
            ui->questionAnswers.clear();
            if (continua) {
                EXPECT_NE(QApplication::focusWidget(), campo(f, 125)->InputControl());
                tasto(f, Qt::Key_F11);
                EXPECT_EQ(ui->shown.size(), prima + 2) << "the save asks nothing more";
                EXPECT_FALSE(f.isVisible()) << "saved";
            } else {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&f] { return QApplication::focusWidget() == campo(f, 125)->InputControl(); }, 30000));
                ui->questionAnswers.push_back(MR_CANCEL);
                tasto(f, Qt::Key_F11);
                EXPECT_TRUE(f.isVisible());
            }
        });
        const double differenza = importo(QStringLiteral("tbl_2025_sp"), QStringLiteral("sp007003"), 1);
        EXPECT_DOUBLE_EQ(differenza, continua ? -100.0 : 0.0);
        EXPECT_EQ(righe(QStringLiteral("tbl_2025_sp")).last(), continua ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// ST's and SV's payment dates with "Disabilita controllo limiti" on, on the first of two
// stored elements: a date that does not exist is no value the setting could let through.
// Left with Tab or still being typed, it is refused with no "Continua", and every way to
// save writes nothing, the date stored before included; corrected, it is stored.
TEST_P(RifiutiSalvataggio770, WithTheLimitChecksOffADateThatDoesNotExistIsNeverStored)
{
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    const struct {
        int codice;
        const char* tabella;
        int idData;
        const char* colonnaData;
        std::vector<std::pair<const char*, QVariant>> riga;
    } casi[] = {
        {611,
         "tbl_2025_st",
         116,
         "stxxx014",
         {{"stscelta", QStringLiteral("1")},
          {"stxxx001a", QStringLiteral("01")},
          {"stxxx001b", QStringLiteral("2024")},
          {"stxxx002", 100.5},
          {"stxxx007", 100.5},
          {"stxxx011", QStringLiteral("1001")}}},
        {6113, "tbl_2025_sv", 114, "svxxx014", {{"svxxx002", 12.0}, {"svxxx011", QStringLiteral("1713")}}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.codice);
        const QString tabella = QString::fromLatin1(c.tabella);
        const QString colonnaData = QString::fromLatin1(c.colonnaData);
        esegui(TIstruzioneSQL(QStringLiteral("delete from %1 where key1 = ?").arg(tabella), {CF}));
        for (const auto& [elemento, data] : {std::pair{1, QDate(2024, 2, 16)}, std::pair{2, QDate(2024, 3, 18)}}) {
            QStringList nomi{QStringLiteral("key1"), QStringLiteral("key2"), colonnaData};
            QList<QVariant> valori{CF, elemento, data};
            for (const auto& [n, v] : c.riga) {
                nomi << QString::fromLatin1(n);
                valori << v;
            }
            esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(tabella, nomi.join(QStringLiteral(", ")),
                                           QStringList(nomi.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                                  valori));
        }
        const auto dataSalvata = [&](int elemento) {
            return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ? and key2 = ?")
                                             .arg(colonnaData, tabella),
                                         {CF, elemento}))
                .toDate();
        };
        ASSERT_EQ(dataSalvata(1), QDate(2024, 2, 16));
        const QStringList prima = righe(tabella);
        PrgConf.CurrDich.Elemento = 1;
        sullaSezione(c.codice, [&](TMaskForm& f) {
            attiva(f);
            ASSERT_EQ(f.CurrKey2, 1);
            TMaskObj* o = campo(f, c.idData);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(edit(o)->text(), QStringLiteral("16/02/2024"));
            nuovi();
            int domande = ui->count(QStringLiteral("question"));
            for (const bool lasciato : {true, false}) {
                for (int m = mSalva; m <= mChiudiSalvando; ++m) {
                    const TModo modo = TModo(m);
                    if (modo == mSuccessivo || modo == mPrecedente) {
                        const QAction* a = f.Bottone(modo == mSuccessivo ? bmSuccessivo : bmPrecedente);
                        if (!a->isEnabled() || !a->isVisible())
                            continue;
                    }
                    SCOPED_TRACE(std::string(lasciato ? "left with Tab, " : "still typed, ") + NOMI_MODI[m]);
                    digita(o, QStringLiteral("31/02/2024"));
                    if (lasciato) {
                        QTest::keyClick(o->InputControl(), Qt::Key_Tab);
                        processa();
                        attiva(f);
                        const QStringList v = nuovi();
                        ASSERT_EQ(v.size(), 1) << v.join(QLatin1Char('|')).toStdString();
                        EXPECT_TRUE(v.first().startsWith(QStringLiteral("Formato data non valido"))) << v.first().toStdString();
                        EXPECT_TRUE(
                            QTest::qWaitFor([o] { return QApplication::focusWidget() == o->InputControl(); }, 30000))
                            << "the field keeps the focus";
                    }
                    prova(f, modo, *ui);
                    attiva(f);
                    const QStringList visti = nuovi();
                    ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
                    EXPECT_TRUE(visti.first().startsWith(QStringLiteral("Formato data non valido")))
                        << visti.first().toStdString();
                    EXPECT_TRUE(visti.first().contains(o->NomeVisibile())) << visti.first().toStdString();
                    EXPECT_EQ(ui->count(QStringLiteral("question")), domande + (modo == mChiudiSalvando ? 1 : 0))
                        << "no \"Continua\"";
                    domande = ui->count(QStringLiteral("question"));
                    EXPECT_TRUE(f.isVisible());
                    EXPECT_TRUE(
                        QTest::qWaitFor([o] { return QApplication::focusWidget() == o->InputControl(); }, 30000));
                    EXPECT_EQ(edit(o)->text(), QStringLiteral("31/02/2024")) << "kept for correction";
                    EXPECT_EQ(f.CurrKey2, 1);
                    EXPECT_EQ(righe(tabella), prima) << "nothing written";
                }
            }
            // corrected, the date is stored as typed
            digita(o, QStringLiteral("28/02/2024"));
            tasto(f, Qt::Key_F10);
            attiva(f);
            const QStringList visti = nuovi();
            EXPECT_TRUE(visti.isEmpty()) << visti.join(QLatin1Char('|')).toStdString();
        });
        EXPECT_EQ(dataSalvata(1), QDate(2024, 2, 28));
        EXPECT_EQ(dataSalvata(2), QDate(2024, 3, 18));
    }
}

// Closing leaves what was typed unsaved unless the setting "ChiediConfermaExitMaskForm"
// asks first: off (as shipped) Esc closes at once, on the question comes and "Annulla"
// keeps the window.
TEST_P(RifiutiSalvataggio770, ClosingAsksToSaveOnlyWhenTheSettingSaysSo)
{
    for (const bool chiedi : {false, true}) {
        SCOPED_TRACE(chiedi ? "asks" : "does not ask");
        PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = chiedi;
        sullaSezione(608, [&](TMaskForm& f) {
            attiva(f);
            digita(campo(f, 124), QStringLiteral("100"));
            tasto(f, Qt::Key_Tab);
            digita(campo(f, 125), QStringLiteral("200"));
            tasto(f, Qt::Key_Tab);
            attiva(f);
            nuovi();
            const int domande = ui->count(QStringLiteral("question"));
            if (chiedi) {
                ui->questionAnswers.push_back(MR_CANCEL);
                tasto(f, Qt::Key_Escape);
                processa();
                EXPECT_EQ(ui->count(QStringLiteral("question")), domande + 1);
                EXPECT_EQ(ui->last(QStringLiteral("question"))->text,
                          QStringLiteral("Salvare il quadro prima di uscire?"));
                EXPECT_TRUE(f.isVisible());
                ui->questionAnswers.push_back(MR_NO);
            }
            tasto(f, Qt::Key_Escape);
            processa();
            EXPECT_FALSE(f.isVisible());
            EXPECT_TRUE(nuovi().isEmpty()) << "closing runs no check";
        });
        EXPECT_EQ(righe(QStringLiteral("tbl_2025_sp")).last(), QStringLiteral("0"));
    }
    PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = false;
}
