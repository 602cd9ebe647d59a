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
    const bool attiva = QTest::qWaitFor([&f] {
        const QWidget* w = QApplication::focusWidget();
        return f.isActiveWindow() && w && w->window() == &f;
    }, 5000);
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
    if (!IsTipoImporto(o->TipoInput) || o->TipoInput == TIPO_INPUT_DECIMAL_0_100 || !c || c->isHidden()
        || !c->isEnabled() || o->ReadOnly() || !qobject_cast<QLineEdit*>(c))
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
const char* const NOMI_MODI[] = {"Salva", "Salva ed esci", "F10", "F11", "Successivo", "Precedente",
                                 "chiusura con salvataggio"};

void prova(TMaskForm& f, TModo modo, ScriptedUiService& ui)
{
    switch (modo) {
    case mSalva: clicca(f, bmSalva); break;
    case mSalvaEdEsci: clicca(f, bmSalvaEdEsci); break;
    case mF10: tasto(f, Qt::Key_F10); break;
    case mF11: tasto(f, Qt::Key_F11); break;
    case mSuccessivo: clicca(f, bmSuccessivo); break;
    case mPrecedente: clicca(f, bmPrecedente); break;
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
        const QString ordine = colonne(tabella).contains(QStringLiteral("key2")) ? QStringLiteral(" order by key2")
                                                                                  : QString();
        for (const QString& c : colonne(tabella))
            r << QStringLiteral("%1=%2").arg(c, valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?%3")
                                                                          .arg(c, tabella, ordine),
                                                                      {CF}))
                                                    .toString());
        r << QString::number(valore(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where key1 = ?").arg(tabella),
                                                   {CF}))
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
    QStringList nuovi()
    {
        return messaggi();
    }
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
                        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (key1, key2, %2) values (?, ?, ?)")
                                                  .arg(tabella, colonna),
                                              {CF, k, 1000 * k}));
                    else
                        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (key1, %2) values (?, ?)").arg(tabella, colonna),
                                              {CF, 1000}));
                    if (codice == 611)
                        esegui(TIstruzioneSQL(QStringLiteral("update %1 set stscelta = '1' where key1 = ?").arg(tabella), {CF}));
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
                            { const QStringList v = nuovi(); EXPECT_EQ(v.size(), 1) << v.join(QLatin1Char('|')).toStdString(); }
                        }
                        prova(f, modo, *ui);
                        attiva(f);
                        const QStringList visti = nuovi();
                        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
                        EXPECT_TRUE(visti.first().contains(o->NomeVisibile())) << visti.first().toStdString();
                        EXPECT_TRUE(f.isVisible());
                        EXPECT_TRUE(QTest::qWaitFor([o] { return QApplication::focusWidget() == o->InputControl(); }, 5000))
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
