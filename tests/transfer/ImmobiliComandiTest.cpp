// The property lookup's commands as the operator reaches them, on both engines: a
// product whose land section is table 20 and building section table 21 (the 770 has
// neither), the transfer tools' services installed as at start-up, the stand-in
// service on loopback. The main window's commands go by their command ids through its
// event handler; the section masks' by their buttons. Rows of the sections are read
// back before and after every command that writes them.

#include "ServizioImmobiliFinto.h"
#include "TrasferimentoSupport.h"

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/VirtualTable.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskCtrls.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "support/FotoFinestra.h"
#include "transfer/LibTrasferimento.h"
#include "transfer/immobili/LibDBGridVariazImmobiliForm.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF2 = QStringLiteral("BNCNNA85B41F205X");
constexpr int ID_TERRENI = 20;
constexpr int ID_FABBRICATI = 21;
const QSize SCHERMO(1280, 720);

// A window the commands open: able to shrink into an office's screen (1280x720). On a
// screen at least that size (the run under tools/xvfb-esegui, ctest "immobili.xvfb", is
// exactly that) it is drawn inside the screen with its bars and captions whole; the
// offscreen screen is smaller and lets windows pass its edge.
bool schermoUfficio(const QWidget& w)
{
    const QScreen* schermo = w.screen();
    return schermo && schermo->size().width() >= SCHERMO.width() && schermo->size().height() >= SCHERMO.height();
}

void entraNelloSchermo(QWidget& w, QWidget* didascalie = nullptr)
{
    const std::string nome = w.windowTitle().toStdString();
    EXPECT_LE(w.minimumSizeHint().width(), SCHERMO.width()) << nome;
    EXPECT_LE(w.minimumSizeHint().height(), SCHERMO.height()) << nome;
    QWidget& conDidascalie = didascalie ? *didascalie : w;
    if (schermoUfficio(w)) {
        EXPECT_TRUE(w.screen()->geometry().contains(w.frameGeometry()))
            << nome << " " << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        EXPECT_EQ(testsupport::DidascalieTagliate(conDidascalie).join(QStringLiteral(" | ")).toStdString(), "")
            << nome << " " << w.width() << "x" << w.height();
    }
}

void processa()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The choice of every property, confirmed.
std::function<int(QDialog&)> scegliTutti(QString* intestazione = nullptr)
{
    return [intestazione](QDialog& d) {
        auto& f = dynamic_cast<TSelectForm&>(d);
        f.show();
        processa();
        entraNelloSchermo(f);
        if (intestazione)
            *intestazione = f.LabelHeader->text();
        f.ButtonSelezionaTutti->click();
        f.ButtonConferma->click();
        return f.result();
    };
}

TMaskObj* campo(TMaskForm& f, const QString& colonna)
{
    for (TMaskObj* o : f.MaskObjList)
        if (o->NomeCampo().compare(colonna, Qt::CaseInsensitive) == 0)
            return o;
    ADD_FAILURE() << "nessun campo " << colonna.toStdString();
    return nullptr;
}

QString testo(TMaskForm& f, const QString& colonna)
{
    TMaskObj* o = campo(f, colonna);
    return o ? o->AsString().trimmed() : QString();
}

class ImmobiliComandi : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("immobili"));
        consegna(QStringLiteral("ripresa-ascii"), {QStringLiteral("ripresa-fronte.res")});
        ASSERT_TRUE(avvio(QStringLiteral("immobili-2025.inf"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        PrgConf.AppInfo.IdApplicazioneCaf = 42;
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
        PrgConf.RintraccioImmobili = {ID_TERRENI, ID_FABBRICATI};
        PrgConf.ElencoVariazioniImmobili = {ID_TERRENI, ID_FABBRICATI};
        PrgConf.Impostazioni.NomeFileSuDisco = cartella.filePath(QStringLiteral("Impostazioni_2025.txt"));
        QFile f(PrgConf.Impostazioni.NomeFileSuDisco);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Globale]\r\nIndirizzoServizioImmobili=" + servizio.url().toUtf8() + "\r\n");
        f.close();
        const QString interno = DocumentoRibes(QStringLiteral("<ESITO codice=\"0\">ok</ESITO>"), ImmobiliDiProva());
        servizio.rispondi(QStringLiteral("RintraccioImmobiliTrevul"),
                          ServizioImmobiliFinto::esterno(QStringLiteral("0"), QString(), &interno));
        for (const QString& cf : {CF, CF2})
            esegui(TIstruzioneSQL(QStringLiteral("insert into rip_fronte (key1, cognome, nome) values (?, ?, ?)"),
                                  {cf, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}));

        hooks = FrameHooks();
        InstallaServiziTrasferimento();
        CreateMainForm();
        MainForm->HandleEvent = [this](unsigned m, int w, int, THandleEventParams&) {
            if (m == MSG_ON_MENU)
                inoltrati.push_back(w);
            return 0;
        };
        // the declarant passes the selection as the panel's validation would let him
        MainForm->ConvalidaComando = [this](bool, bool) {
            ++convalide;
            if (!convalidaRiuscita)
                return false;
            PrgConf.CurrDich.CodFiscReale = CF;
            PrgConf.CurrDich.CodFiscEsteso = CF;
            return true;
        };
        // on screen, as the operator has it: the windows the commands open fit inside it
        MainForm->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(MainForm, 30000));
        processa();
        messaggi();
    }
    void TearDown() override
    {
        FreeMainForm();
        FrameHooks() = hooks;
        CurrMaskForm = nullptr;
        PrgConf.AppInfo = TPrgConfAppInfo();
        PrgConf.SelDich = TPrgConfSelDich();
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.RintraccioImmobili = {-1, -1};
        PrgConf.ElencoVariazioniImmobili = {-1, -1};
        PrgConf.Impostazioni.NomeFileSuDisco.clear();
        DefinizioniTest::TearDown();
    }

    QStringList righe(const QString& sql, const QVariantList& parametri = {})
    {
        QStringList r;
        TUniQuery* q = db->EseguiQuery(TIstruzioneSQL(sql, parametri), false, QString(), true);
        if (!q) {
            ADD_FAILURE() << "query fallita: " << sql.toStdString();
            return r;
        }
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList v;
            for (int i = 0; i < q->FieldCount(); ++i)
                v << q->Fields(i).AsString();
            r << v.join(QLatin1Char('|'));
        }
        db->ChiudiDataSet(q);
        return r;
    }
    QStringList terreni(const QString& cf = CF)
    {
        return righe(QStringLiteral("select key2, foglio, numero, partitacat, qualita, valoreagr, valoredom, possesso "
                                    "from imm_terreni where key1 = ? order by key2"),
                     {cf});
    }
    QStringList fabbricati(const QString& cf = CF)
    {
        return righe(QStringLiteral("select key2, indirizzo, foglio, numero, subalterno, categoriac, rendita "
                                    "from imm_fabbricati where key1 = ? order by key2"),
                     {cf});
    }
    void terreno(const QString& cf, int key2, const QString& id, const QString& foglio, const QString& numero,
                 const QString& partita, const QString& continua = QString(),
                 const QString& sezione = QStringLiteral("A"))
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into imm_terreni (key1, key2, idterreno, idcontinua, codicecomu, "
                                             "sezione, foglio, numero, partitacat, qualita, newstatus) "
                                             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {cf, key2, id, continua, QStringLiteral("D704"), sezione, foglio, numero, partita,
                               QStringLiteral("ORTO"), QString()}));
    }
    // The section of the declarant opened in its mask; the script runs on the shown window.
    bool apriMaschera(int idRes, const std::function<void(TMaskForm&)>& script)
    {
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF;
        ui->dialogScripts.push_back([script](QDialog& d) {
            auto* f = dynamic_cast<TMaskForm*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d, 30000));
            processa();
            script(*f);
            processa();
            if (f->isVisible()) {
                f->close();
                processa();
            }
            return d.result();
        });
        const THandleEventCallBack gestore = [](unsigned, int, int, THandleEventParams&) { return 0; };
        return CreateMaskForm(idRes, {}, QStringLiteral("25.1"), gestore, {}, 0, true, false, false, QString(), false,
                              0);
    }
    // "Elenco continuazioni" pressed by its index, as the form's own message does.
    static void premiElencoContinuazioni(TMaskForm& f)
    {
        TEventoMessaggio evento(WM_CLICK_BOTTONE_MENU, bmElencoVariazioni);
        QApplication::sendEvent(&f, &evento);
    }
    // Types the element number into the selection box and leaves it, as the operator does.
    void vaiAElemento(TMaskForm& f, int n)
    {
        // back to the mask after a window it opened
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f, 30000));
        f.EditSelezione->setFocus();
        processa();
        f.EditSelezione->selectAll();
        QTest::keyClicks(f.EditSelezione, QString::number(n));
        QTest::keyClick(f.EditSelezione, Qt::Key_Return);
        processa();
    }
    std::vector<int> inoltrati; // MSG_ON_MENU forwarded to the product
    int convalide = 0;
    bool convalidaRiuscita = true;
    TFrameHooks hooks;
    ServizioImmobiliFinto servizio;
};
DZ_DB_TEST_SUITE(ImmobiliComandi);

} // namespace

// The main window: "Nuova richiesta", "Elenco terreni/fabbricati" and "Aggiungi
// terreni/fabbricati" by their ids, on a declarant who already has a land element.
TEST_P(ImmobiliComandi, ComandiDelMainFormDallaRichiestaAgliElementi)
{
    // element 1 is the first parcel of the answer under another quality; CF2 has a parcel of his own
    terreno(CF, 1, QStringLiteral("TE0000001"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("777"));
    terreno(CF2, 1, QStringLiteral("TE0000009"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("777"));
    const QStringList altroPrima = terreni(CF2);
    ASSERT_EQ(terreni(), QStringList{"1|12|345|777|ORTO|0|0|0"});
    ASSERT_EQ(ReadStatusSQ(CF).mid(ID_TERRENI - 1, 2), QStringLiteral("VV"));
    // the product names both sections: the whole bar is offered, the window still fits
    EXPECT_TRUE(MainForm->BarRintraccioImmobili->isVisible());
    EXPECT_EQ(MainForm->ButtonAggiungiRintraccioFabbricati->visibility(), ivAlways);
    entraNelloSchermo(*MainForm, MainForm->RibbonMainForm);
    testsupport::SalvaFotoFinestra(*MainForm, QStringLiteral("finestra-principale-rintraccio.png"));

    // nothing asked yet: the list says how to get one
    MainForm->EseguiComando(MENU_RINTRACCIO_ELENCO_TERRENI);
    EXPECT_EQ(messaggi(),
              QStringList{QStringLiteral("Elenco immobili da visura non presente in tabella\r\nPer popolare "
                                         "la tabella elenco terreni/fabbricati,\r\nè necessario effettuare "
                                         "l'operazione di acquisto elenco immobili,\r\nattraverso il menù "
                                         "\"Nuova richiesta\"")});
    EXPECT_TRUE(servizio.operazioni().isEmpty());

    MainForm->EseguiComando(MENU_RINTRACCIO_NUOVA_RICHIESTA);
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Unità immobiliari trovate:\r\nTerreni 2\r\nFabbricati 2")});
    EXPECT_EQ(servizio.operazioni(),
              (QStringList{"checkConnection", "checkVersion", "getTimeStamp", "RintraccioImmobiliTrevul"}));
    EXPECT_TRUE(servizio.parametro(QStringLiteral("RintraccioImmobiliTrevul"), QStringLiteral("xml")).contains(CF));
    EXPECT_EQ(righe(QStringLiteral("select key1 from tbl_elencoimm")), QStringList{CF});

    // the lists, shown and left without a choice
    struct Elenco {
        int comando;
        const char* intestazione;
        QStringList mappali;
    };
    for (const Elenco& e :
         {Elenco{MENU_RINTRACCIO_ELENCO_TERRENI, "Elenco terreni disponibili da visura catastale", {"345", "1"}},
          Elenco{MENU_RINTRACCIO_ELENCO_FABBRICATI, "Elenco fabbricati disponibili da visura catastale", {"90"}}}) {
        QStringList visti;
        QString intestazione, sottotitolo;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& g = dynamic_cast<TDBGridForm&>(d);
            g.show();
            processa();
            entraNelloSchermo(g);
            intestazione = g.LabelHeader->text();
            sottotitolo = g.LabelSubHeader->text();
            const int colonna = g.ColonnaCampo(QStringLiteral("Mappale"));
            for (int r = 0; r < g.TableView->model()->rowCount(); ++r)
                visti << g.TableView->model()->index(r, colonna).data().toString();
            if (e.comando == MENU_RINTRACCIO_ELENCO_TERRENI)
                testsupport::SalvaFotoFinestra(g, QStringLiteral("elenco-terreni-visura.png"));
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(e.comando);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the list was shown";
        EXPECT_EQ(visti, e.mappali);
        EXPECT_EQ(intestazione, QString::fromUtf8(e.intestazione));
        EXPECT_EQ(sottotitolo, QStringLiteral("Ultima visura effettuata il: 2025-03-05 10:20:30"));
    }
    EXPECT_EQ(terreni(), QStringList{"1|12|345|777|ORTO|0|0|0"}) << "a list writes nothing";

    // every parcel added: the first updates element 1, the second becomes element 2
    QString intestazione;
    ui->dialogScripts.push_back(scegliTutti(&intestazione));
    ui->questionAnswers.push_back(MR_YES);
    MainForm->EseguiComando(MENU_RINTRACCIO_AGGIUNGI_TERRENI);
    EXPECT_EQ(intestazione, QStringLiteral("Aggiungi terreno da elenco visura catastale"));
    EXPECT_EQ(messaggi().value(0),
              QStringLiteral("Operazione di importazione completata\r\nTotale elementi aggiunti: 2"));
    const QStringList dopo{"1|12|345|777|SEMINATIVO|10,5|20,75|50", "2|13|1|778|BOSCO|1|2|100"};
    EXPECT_EQ(terreni(), dopo);
    EXPECT_EQ(ReadStatusSQ(CF).mid(ID_TERRENI - 1, 2), QStringLiteral("CV")) << "the land section now compiled";

    // the same again: the parcels are the elements the first time made, nothing doubles
    ui->dialogScripts.push_back(scegliTutti());
    ui->questionAnswers.push_back(MR_YES);
    MainForm->EseguiComando(MENU_RINTRACCIO_AGGIUNGI_TERRENI);
    EXPECT_EQ(messaggi().value(0),
              QStringLiteral("Operazione di importazione completata\r\nTotale elementi aggiunti: 2"));
    EXPECT_EQ(terreni(), dopo);

    // "No" to the question writes nothing
    ui->dialogScripts.push_back(scegliTutti());
    ui->questionAnswers.push_back(MR_NO);
    MainForm->EseguiComando(MENU_RINTRACCIO_AGGIUNGI_FABBRICATI);
    EXPECT_TRUE(fabbricati().isEmpty());

    ui->dialogScripts.push_back(scegliTutti());
    ui->questionAnswers.push_back(MR_YES);
    MainForm->EseguiComando(MENU_RINTRACCIO_AGGIUNGI_FABBRICATI);
    EXPECT_EQ(fabbricati(), QStringList{"1|Via Ca' Ossi 3|8|90|4|A02|1234,56"});
    EXPECT_EQ(ReadStatusSQ(CF).mid(ID_TERRENI - 1, 2), QStringLiteral("CC"));

    EXPECT_EQ(terreni(CF2), altroPrima) << "another declarant's elements are left alone";
    EXPECT_TRUE(fabbricati(CF2).isEmpty());
    EXPECT_EQ(inoltrati, (std::vector<int>{MENU_RINTRACCIO_ELENCO_TERRENI, MENU_RINTRACCIO_NUOVA_RICHIESTA,
                                           MENU_RINTRACCIO_ELENCO_TERRENI, MENU_RINTRACCIO_ELENCO_FABBRICATI,
                                           MENU_RINTRACCIO_AGGIUNGI_TERRENI, MENU_RINTRACCIO_AGGIUNGI_TERRENI,
                                           MENU_RINTRACCIO_AGGIUNGI_FABBRICATI, MENU_RINTRACCIO_AGGIUNGI_FABBRICATI}))
        << "the product hears of each command after it ran";
}

// A declarant that does not pass, a section the product lacks, services not installed:
// nothing is asked of the service and nothing is written.
TEST_P(ImmobiliComandi, ComandiDelMainFormCheNonPossonoProcedere)
{
    terreno(CF, 1, QStringLiteral("TE0000001"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("777"));
    const QStringList prima = terreni();
    const std::vector<int> comandi{MENU_RINTRACCIO_NUOVA_RICHIESTA, MENU_RINTRACCIO_ELENCO_TERRENI,
                                   MENU_RINTRACCIO_ELENCO_FABBRICATI, MENU_RINTRACCIO_AGGIUNGI_TERRENI,
                                   MENU_RINTRACCIO_AGGIUNGI_FABBRICATI};
    convalidaRiuscita = false;
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm, 30000));
    for (int id : comandi) {
        SCOPED_TRACE(id);
        MainForm->EditDichiarante->clearFocus();
        MainForm->EseguiComando(id);
        processa();
        EXPECT_TRUE(MainForm->EditDichiarante->hasFocus()) << "back to the declarant box";
    }
    EXPECT_EQ(convalide, int(comandi.size()));
    EXPECT_TRUE(inoltrati.empty());
    EXPECT_TRUE(servizio.operazioni().isEmpty());
    EXPECT_TRUE(ui->count(QStringLiteral("dialog")) == 0);

    // the product without a building section
    convalidaRiuscita = true;
    PrgConf.RintraccioImmobili = {ID_TERRENI, -1};
    MainForm->EseguiComando(MENU_RINTRACCIO_AGGIUNGI_FABBRICATI);
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("La dichiarazione non ha un quadro dei fabbricati.")});

    // the transfer tools' services missing
    FrameHooks().AggiornaElencoImmobili = nullptr;
    FrameHooks().MostraElencoImmobili = nullptr;
    FrameHooks().AggiungiElementiDaImmobili = nullptr;
    for (int id : {MENU_RINTRACCIO_NUOVA_RICHIESTA, MENU_RINTRACCIO_ELENCO_TERRENI, MENU_RINTRACCIO_AGGIUNGI_TERRENI})
        MainForm->EseguiComando(id);
    EXPECT_EQ(messaggi(), QStringList(3, MessaggioRintraccioNonDisponibile()));
    EXPECT_TRUE(servizio.operazioni().isEmpty());
    EXPECT_EQ(terreni(), prima);
    EXPECT_EQ(ReadStatusSQ(CF).mid(ID_TERRENI - 1, 1), QStringLiteral("V"));
}

// An addition that stops at its second parcel (its element was deleted meanwhile by
// another workstation) keeps nothing of the first: the chosen parcels go in whole or not at all.
TEST_P(ImmobiliComandi, AggiuntaInterrottaNonLasciaMeta)
{
    terreno(CF, 1, QStringLiteral("TE0000001"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("777"));
    terreno(CF, 2, QStringLiteral("TE0000002"), QStringLiteral("13"), QStringLiteral("1"), QStringLiteral("778"),
            QString(), QString());
    MainForm->EseguiComando(MENU_RINTRACCIO_NUOVA_RICHIESTA);
    messaggi();
    const QStringList prima = terreni();
    ASSERT_EQ(prima.size(), 2);

    ui->dialogScripts.push_back([this](QDialog& d) {
        esegui(TIstruzioneSQL(QStringLiteral("delete from imm_terreni where key1 = ? and key2 = 2"), {CF}));
        return scegliTutti()(d);
    });
    ui->questionAnswers.push_back(MR_YES);
    MainForm->EseguiComando(MENU_RINTRACCIO_AGGIUNGI_TERRENI);
    const QStringList visti = messaggi();
    ASSERT_EQ(visti.size(), 2) << visti.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(visti[0].startsWith(QStringLiteral("Elemento non trovato in fase di aggiornamento record")));
    EXPECT_EQ(visti[1], QStringLiteral("Nessun elemento è stato aggiunto o aggiornato."));
    EXPECT_EQ(terreni(), QStringList{prima[0]}) << "element 1 keeps its values; only the deleted one is gone";
}

// The land section's mask: its bar, "Nuova richiesta", "Aggiungi" on an element that a
// parcel updates and on a new element being typed, "Aggiorna" into the fields.
TEST_P(ImmobiliComandi, BarraRintraccioDellaMascheraTerreni)
{
    terreno(CF, 1, QStringLiteral("TE0000001"), QStringLiteral("12"), QStringLiteral("345"), QStringLiteral("777"));
    ASSERT_TRUE(apriMaschera(ID_TERRENI, [&](TMaskForm& f) {
        ASSERT_EQ(f.CurrKey2, 1);
        EXPECT_TRUE(f.BarRintraccioImmobili->isVisible());
        EXPECT_EQ(f.BarRintraccioImmobili->windowTitle(), QStringLiteral("Elenco terreni da visura"));
        EXPECT_EQ(f.ButtonNuovaRichiestaRintraccio->toolTip(),
                  QStringLiteral("Nuova richiesta di elenco terreni da visura catastale (Servizio a pagamento)"));
        EXPECT_EQ(f.ButtonAggiornaElemDaRintraccioImmobili->toolTip(),
                  QStringLiteral("Aggiorna elemento corrente da elenco terreni"));
        EXPECT_EQ(f.ButtonCreaElementoDaRintraccioImmobili->toolTip(),
                  QStringLiteral("Crea nuovo elemento/i da elenco terreni"));
        EXPECT_TRUE(f.Bottone(bmElencoVariazioni)->isVisible());
        // every button of every bar on screen, none folded away for lack of room
        for (QToolBar* b : schermoUfficio(f) ? f.findChildren<QToolBar*>() : QList<QToolBar*>())
            for (QAction* a : b->actions())
                if (b->isVisible() && a->isVisible() && !a->isSeparator()) {
                    QWidget* w = b->widgetForAction(a);
                    EXPECT_TRUE(w && w->isVisible()) << a->text().toStdString();
                }
        entraNelloSchermo(f, f.BarRintraccioImmobili); // the fields' labels are the section's own
        testsupport::SalvaFotoFinestra(f, QStringLiteral("maschera-terreni-rintraccio.png"));

        f.ButtonNuovaRichiestaRintraccio->trigger();
        EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Unità immobiliari trovate:\r\nTerreni 2\r\nFabbricati 2")});

        // element 1 corresponds to the first parcel: written and shown again
        ui->dialogScripts.push_back(scegliTutti());
        ui->questionAnswers.push_back(MR_YES);
        f.ButtonCreaElementoDaRintraccioImmobili->trigger();
        processa();
        EXPECT_EQ(testo(f, QStringLiteral("qualita")), QStringLiteral("SEMINATIVO")) << "the element shown again";
        EXPECT_EQ(f.LayoutLabelElementi->text(), QStringLiteral("Totale elementi: 2"));
        EXPECT_EQ(terreni(), (QStringList{"1|12|345|777|SEMINATIVO|10,5|20,75|50", "2|13|1|778|BOSCO|1|2|100"}));

        // a new element being typed when the parcels arrive keeps what it holds, under the next number
        vaiAElemento(f, 3);
        ASSERT_EQ(f.EditMode, emInserimento);
        campo(f, QStringLiteral("foglio"))->SetAsString(QStringLiteral("77"));
        f.SetQuadroModificato(true);
        // the second parcel no longer matches element 2: it becomes element 3
        esegui(TIstruzioneSQL(QStringLiteral("update imm_terreni set partitacat = ? where key1 = ? and key2 = 2"),
                              {QStringLiteral("999"), CF}));
        ui->questionAnswers.push_back(MR_NO); // not saved first
        ui->dialogScripts.push_back(scegliTutti());
        ui->questionAnswers.push_back(MR_YES);
        f.ButtonCreaElementoDaRintraccioImmobili->trigger();
        processa();
        QStringList domande;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("question"))
                domande << s.text.section(QLatin1Char('\r'), 0, 0);
        EXPECT_EQ(domande.mid(1),
                  (QStringList{QStringLiteral("Salvare il quadro prima di continuare?"),
                               QStringLiteral("I terreni non presenti nell'archivio verranno inseriti.")}));
        EXPECT_EQ(terreni().value(2), QStringLiteral("3|13|1|778|BOSCO|1|2|100"));
        EXPECT_EQ(f.CurrKey2, 4) << "element 3 is taken now";
        EXPECT_EQ(f.EditSelezione->text(), QStringLiteral("4"));
        EXPECT_EQ(f.EditMode, emInserimento);
        EXPECT_EQ(testo(f, QStringLiteral("foglio")), QStringLiteral("77"));
        ASSERT_TRUE(f.EseguiSalva(false, true));
        EXPECT_EQ(righe(QStringLiteral("select key2, foglio from imm_terreni where key1 = ? order by key2"), {CF}),
                  (QStringList{"1|12", "2|13", "3|13", "4|77"}))
            << "the typed element saved beside the added ones";

        // "Aggiorna": the chosen parcel's values into the fields, saved by the operator
        vaiAElemento(f, 4);
        const QStringList prima = terreni();
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& g = dynamic_cast<TDBGridForm&>(d);
            g.show();
            processa();
            entraNelloSchermo(g);
            EXPECT_EQ(g.LabelHeader->text(), QStringLiteral("Aggiorna terreno da elenco visura catastale"));
            g.TableView->setCurrentIndex(g.TableView->model()->index(1, 0));
            g.ButtonOk->click();
            return g.result();
        });
        f.ButtonAggiornaElemDaRintraccioImmobili->trigger();
        processa();
        EXPECT_EQ(testo(f, QStringLiteral("foglio")), QStringLiteral("13"));
        EXPECT_EQ(testo(f, QStringLiteral("qualita")), QStringLiteral("BOSCO"));
        EXPECT_TRUE(f.QuadroModificato()) << "the values wait to be saved";
        EXPECT_EQ(terreni(), prima);
        ASSERT_TRUE(f.EseguiSalva(false, true));
        EXPECT_EQ(terreni().value(3), QStringLiteral("4|13|1|778|BOSCO|1|2|100"));
    }));
    EXPECT_TRUE(ui->dialogScripts.empty());
}

// The building section names its bar after buildings; a consultation-only opening and
// a product without the ids show no bar at all.
TEST_P(ImmobiliComandi, BarraDellaMascheraSecondoIlQuadro)
{
    ASSERT_TRUE(apriMaschera(ID_FABBRICATI, [&](TMaskForm& f) {
        EXPECT_TRUE(f.BarRintraccioImmobili->isVisible());
        EXPECT_EQ(f.BarRintraccioImmobili->windowTitle(), QStringLiteral("Elenco immobili da visura"));
        EXPECT_EQ(f.ButtonNuovaRichiestaRintraccio->toolTip(),
                  QStringLiteral("Nuova richiesta di elenco fabbricati da visura catastale (Servizio a pagamento)"));
        f.SetQuadroSolaConsultazione(true);
        f.ImpostaBottoni();
        EXPECT_FALSE(f.BarRintraccioImmobili->isVisible());
    }));
    PrgConf.RintraccioImmobili = {-1, -1};
    PrgConf.ElencoVariazioniImmobili = {-1, -1};
    ASSERT_TRUE(apriMaschera(ID_TERRENI, [&](TMaskForm& f) {
        EXPECT_FALSE(f.BarRintraccioImmobili->isVisible());
        EXPECT_FALSE(f.Bottone(bmElencoVariazioni)->isVisible());
        // the button's command is refused while it is hidden
        f.ButtonNuovaRichiestaRintraccio->trigger();
        premiElencoContinuazioni(f);
    }));
    EXPECT_TRUE(servizio.operazioni().isEmpty());
    EXPECT_TRUE(messaggi().isEmpty());
}

// "Elenco continuazioni" from an element that continues another: the window opens on
// the continued element, and the element chosen there is loaded in the mask.
TEST_P(ImmobiliComandi, ElencoContinuazioniDallaMaschera)
{
    terreno(CF, 1, QStringLiteral("TE0000001"), QStringLiteral("1"), QStringLiteral("10"), QString());
    terreno(CF, 2, QStringLiteral("TE0000002"), QStringLiteral("2"), QStringLiteral("20"), QString());
    terreno(CF, 3, QStringLiteral("TE0000003"), QStringLiteral("1"), QStringLiteral("11"), QString(),
            QStringLiteral("TE0000001"));
    terreno(CF, 4, QStringLiteral("TE0000004"), QStringLiteral("1"), QStringLiteral("12"), QString(),
            QStringLiteral("TE0000001"));
    terreno(CF, 5, QStringLiteral("TE0000005"), QStringLiteral("2"), QStringLiteral("21"), QString(),
            QStringLiteral("TE0000002"));
    const QStringList prima = terreni();
    ASSERT_TRUE(apriMaschera(ID_TERRENI, [&](TMaskForm& f) {
        vaiAElemento(f, 3);
        ASSERT_EQ(testo(f, QStringLiteral("idcontinua")), QStringLiteral("TE0000001"));
        int master = -1;
        QStringList dettaglio;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& v = dynamic_cast<TElencoVariazioniImmobiliForm&>(d);
            v.show();
            QTest::qWait(50);
            entraNelloSchermo(v);
            master = v.TableViewMaster->currentIndex().row();
            QAbstractItemModel* md = v.TableViewDetail->model();
            for (int r = 0; r < md->rowCount(); ++r)
                dettaglio << md->index(r, 1).data().toString();
            v.TableViewDetail->setCurrentIndex(md->index(1, 0));
            v.ButtonConferma->click();
            return v.result();
        });
        premiElencoContinuazioni(f);
        processa();
        EXPECT_EQ(master, 0) << "the element continued by the one shown";
        EXPECT_EQ(dettaglio, (QStringList{"3", "4"}));
        EXPECT_EQ(f.CurrKey2, 4);
        EXPECT_EQ(f.EditSelezione->text(), QStringLiteral("4"));
        EXPECT_EQ(testo(f, QStringLiteral("idterreno")), QStringLiteral("TE0000004"));

        // on element 2, changed: the change is offered for saving before moving
        vaiAElemento(f, 2);
        campo(f, QStringLiteral("qualita"))->SetAsString(QStringLiteral("VIGNETO"));
        f.SetQuadroModificato(true);
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto& v = dynamic_cast<TElencoVariazioniImmobiliForm&>(d);
            v.show();
            QTest::qWait(50);
            EXPECT_EQ(v.TableViewMaster->currentIndex().row(), 1) << "its own identifier, being continued itself";
            v.TableViewDetail->setCurrentIndex(v.TableViewDetail->model()->index(0, 0));
            v.ButtonConferma->click();
            return v.result();
        });
        ui->questionAnswers.push_back(MR_CANCEL);
        premiElencoContinuazioni(f);
        processa();
        EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Salvare il quadro prima di continuare?"));
        EXPECT_EQ(f.CurrKey2, 2) << "cancelled: the element stays, with its change";
        EXPECT_EQ(testo(f, QStringLiteral("qualita")), QStringLiteral("VIGNETO"));
        f.SetQuadroModificato(false);
    }));
    EXPECT_EQ(terreni(), prima);
    EXPECT_TRUE(ui->dialogScripts.empty());
}
