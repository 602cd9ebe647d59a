// The main window's commands: the event channel to the frame and the product, the
// ribbon clicks, the window's own messages and keys, the buttons of its bars, the
// notes window, the screenshot key, the suite's installed programs, the help box and
// the hints of its controls.

#include "mainwindow/LibMainForm.h"

#include "database/schema/LibStatoQuadri.h"
#include "frame/LibComandiFrame.h"
#include "frame/LibConfig.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibRegistro.h"
#include "frame/LibRibbon.h"
#include "frame/LibSkin.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibMaskCtrls.h"
#include "masks/LibMaskForm.h"
#include "platform/EventGuard.h"
#include "platform/FinestraEsterna.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Used twice: CreaComandi gives the ribbon tab this caption, and BarManagerMainFormClickItem
// recognises the tab by comparing captions. Both must go on reading this one constant, or clicks
// on the tab would lose the validation that the tab name brings.
const QString CAPTION_COMPILAZIONE = QStringLiteral("Compilazione");
// Current-user registry key shared by ImpostaGeometria and SalvaGeometria, under the value
// "Geometria". A change here makes a stored window position unreadable, and the next start falls
// back to the computed size.
const QString CHIAVE_REGISTRO_FINESTRA = QStringLiteral("Software\\Dazaderuvuved\\MainForm");

// A static inside the function is built at the first call, so SetImmagineInPdf may run at any
// moment of the start, whatever the order in which the translation units are initialised. The
// function stays empty until a layer installs one, so it must be tested before it is called.
TImmagineInPdf& immagineInPdf()
{
    static TImmagineInPdf f;
    return f;
}

QString& ultimoPrintScreen()
{
    static QString s;
    return s;
}

// The code typed in a box reduced to its real part; a name is looked up first.
QString codiceDaCasella(TMainForm* f, const QString& testo)
{
    // An empty box gives an empty code and never reaches the name lookup, so callers can take an
    // empty result as "nothing to open".
    QString codice = testo.trimmed();
    if (codice.isEmpty())
        return codice;
    // The check is made on the real part of the text, while codice keeps what was typed. Text
    // refused by the check is taken for a name and goes through ConvDenomToCodFisc. Either way the
    // last line does the reduction, so both paths return the same kind of code.
    if (!ControllaCodiceFiscale(GetCodFiscReale(codice), QString(), QString(), true))
        codice = f->ConvDenomToCodFisc(codice);
    return GetCodFiscReale(codice).trimmed();
}

// Builds one large ribbon button with its icon above the text and links it to the bar. The id
// becomes the tag, which the common click handler sends as the command and IconaComando uses to
// find the picture. An id of 0 means no command: the common handler ignores it and the icon is
// found by caption.
TBarButton* bottone(TBar* bar, const QString& caption, int id, bool nuovoGruppo = false, const QString& hint = {})
{
    auto* b = bar->manager()->addButton();
    b->setLarge(true);
    b->setGlyphLayout(glTop);
    b->setText(caption);
    b->setTag(id);
    if (!hint.isEmpty())
        b->setHint(hint);
    bar->addLink(b, nuovoGruppo);
    return b;
}

QString NomeUtenteCorrente()
{
    // The configured user name wins; the login name in the environment is only the fallback. With
    // neither, the result is empty and the status bar shows its prefix alone.
    if (!PrgConf.AppInfo.UserName.isEmpty())
        return PrgConf.AppInfo.UserName;
    return qEnvironmentVariable("USER");
}

} // namespace

// ---------------------------------------------------------------- the notes window

namespace {

// Dialog with a toolbar and one memo. It stores nothing itself: ApriAppunti fills the memo before
// running it and reads it back afterwards. Its widgets are children of the dialog and are freed
// with it.
class TNoteForm : public QDialog {
public:
    explicit TNoteForm(QWidget* parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("NoteForm"));
        setWindowTitle(QStringLiteral("Appunti"));
        resize(640, 420);
        auto* layout = new QVBoxLayout(this);
        auto* azioni = new QToolBar(QStringLiteral("Azioni"), this);
        azioni->setObjectName(QStringLiteral("BarAzioni"));
        azioni->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The two actions are tied directly to accept and reject, so the result of the modal run
        // is the one thing that tells a confirmed text from an abandoned one.
        QAction* conferma = azioni->addAction(QIcon::fromTheme(QStringLiteral("document-save")),
                                              QStringLiteral("Conferma"), this, &QDialog::accept);
        conferma->setObjectName(QStringLiteral("ButtonConferma"));
        QAction* annulla = azioni->addAction(QIcon::fromTheme(QStringLiteral("process-stop")),
                                             QStringLiteral("Annulla"), this, &QDialog::reject);
        annulla->setObjectName(QStringLiteral("ButtonAnnulla"));
        layout->addWidget(azioni);
        MemoDich = new QPlainTextEdit(this);
        MemoDich->setObjectName(QStringLiteral("MemoDich"));
        layout->addWidget(MemoDich, 1);
    }
    QPlainTextEdit* MemoDich;
};

} // namespace

// Risultato is written only after a confirmation; on false the caller's string is left as it was.
// An exception from the dialog ends in a message and the same false, so callers need not tell a
// cancelled window from a failed one.
bool ApriAppunti(const QString& Testo, QString& Risultato)
{
    try {
        TNoteForm form(MainForm);
        form.MemoDich->setPlainText(Testo);
        // The dialog's own centre is subtracted from the screen's to get the top left corner. With
        // a free area of 1920x1040 at the origin, the centre is (959, 519); the 640x420 dialog has
        // its centre at (319, 209), so it goes to (640, 310).
        if (const QScreen* s = QGuiApplication::primaryScreen())
            form.move(s->availableGeometry().center() - form.rect().center());
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        Risultato = form.MemoDich->toPlainText();
        return true;
    } catch (...) {
        ViewMessaggioTesto(QStringLiteral("NoteForm"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
}

// Saves the memo, has the declarant validated, reads the stored notes back, lets the operator edit
// them and writes them to the same code. The code is copied before the modal window opens, because
// PrgConf.CurrDich is shared state that may change while that window is up.
void TMainForm::LabelAppuntiClick()
{
    if (!MemoDich)
        return;
    // what the memo holds goes first, so that the window shows it as stored
    SalvaNote();
    // the window is for the declarant in the box, opened when it is not yet
    if (!ConvalidaDichiarante(false, true) || PrgConf.CurrDich.CodFiscReale.isEmpty())
        return;
    // the window shows what is stored for the declarant it saves to, never the memo,
    // which may be empty or another declarant's
    const QString codice = PrgConf.CurrDich.CodFiscReale;
    // A failed read must stop here. Opening the window with an empty text would let a confirmation
    // replace notes that exist but could not be read.
    QString memorizzato;
    if (!LeggiNote(codice, memorizzato))
        return;
    QString testo;
    if (!ApriAppunti(memorizzato, testo))
        return;
    testo = testo.trimmed();
    // Compared after the window has closed: the panel may by then hold another declarant. The
    // write below still goes to the copied code, while the memo is touched only if the declarant
    // is the same.
    const bool stessoDichiarante = PrgConf.CurrDich.CodFiscReale == codice;
    // Both sides are compared without outer blanks, so a text differing only there counts as
    // already stored and causes no write. For example, "da rivedere" confirmed over a stored "da
    // rivedere " leaves the database alone.
    bool salvato = testo == memorizzato.trimmed();
    if (!salvato)
        salvato = ScriviNote(codice, testo);
    if (!stessoDichiarante)
        return;
    // The text goes in first and the modified flag after it, because replacing the text resets
    // that flag. In the opposite order a failed save would lose the mark that makes the memo try
    // again.
    MemoDich->setPlainText(testo);
    // not stored: the memo keeps it and saves it when it is left
    MemoDich->document()->setModified(!salvato);
}

// ---------------------------------------------------------------- creation

QEvent::Type TEventoFinestra::Tipo()
{
    // registerEventType hands out a new number at each call, so the result is kept in a static.
    // The constructor and TMainForm::event must see the same value, or posted messages would not
    // be recognised.
    static const auto tipo = QEvent::Type(QEvent::registerEventType());
    return tipo;
}

// Queues the message and returns at once; TMainForm::event handles it when the event loop runs.
// The event has to be created with new because the Qt queue takes ownership and deletes it.
// Without a main window nothing is queued and the message is dropped.
void PostaMessaggioMainForm(unsigned Msg, int wParam, int lParam)
{
    if (MainForm)
        QCoreApplication::postEvent(MainForm, new TEventoFinestra(Msg, wParam, lParam));
}

void SetImmagineInPdf(TImmagineInPdf f)
{
    immagineInPdf() = std::move(f);
}

// Empty until PrintScreen has had a PDF written. A later screenshot whose conversion fails leaves
// the earlier path here.
QString UltimoPrintScreen()
{
    return ultimoPrintScreen();
}

namespace {
// Installed on the application: the window's keys and hints reach it whichever control has
// the focus, without passing through the panel's own filter a second time.
class TFiltroApplicazione : public QObject {
public:
    // The form is the parent, so the filter is freed with it, and Qt drops a destroyed object from
    // the application's filters. The raw pointer to the form therefore does not outlive the form.
    explicit TFiltroApplicazione(TMainForm* form) : QObject(form), m_form(form) {}
    // Called for events of objects throughout the application, not just this window.
    // FiltroApplicazione must therefore turn away foreign objects first and return true only to
    // stop an event from reaching its target.
    bool eventFilter(QObject* watched, QEvent* e) override { return m_form->FiltroApplicazione(watched, e); }

private:
    TMainForm* m_form;
};
} // namespace

// Builds the ribbon tab, its groups, the application menu and their handlers. BarManagerMainForm,
// RibbonMainForm and JvApplicationHotKey1 must exist already, since they are used without a test.
// The click and icon callbacks are installed before the first item is added.
void TMainForm::CreaComandi()
{
    BarManagerMainForm->onClick = [this](TBarItem* item) { BarManagerMainFormClickItem(item); };
    // an item may name its own icon ("Icona"): the product's commands do
    BarManagerMainForm->iconaPredefinita = [](const TBarItem* item) {
        const QString propria = item->property("Icona").toString();
        return propria.isEmpty() ? IconaComando(item->tag(), item->text()) : QIcon::fromTheme(propria);
    };

    const TBarRef tab = AddRibbonTab(CAPTION_COMPILAZIONE, true, BarManagerMainForm);
    tab.as<TRibbonTab>()->setObjectName(QStringLiteral("RibbonTabStatoQuadri"));

    BarAU = AddRibbonGroup(tab, QStringLiteral("Anagrafica unica"), true).as<TBar>();
    BarAU->setObjectName(QStringLiteral("BarAU"));
    ButtonApriAnagraficaUnicaDichiarante = bottone(BarAU, QStringLiteral("Modifica"), MENU_AU_DICHIARANTE, false,
                                                   QStringLiteral("Anagrafica unica del dichiarante"));
    ButtonApriAnagraficaUnicaAltroDichiarante = bottone(BarAU, QStringLiteral("Altri dati"), MENU_AU_ALTRI_DATI_DICHIARANTE, false,
                                                        QStringLiteral("Altri dati del dichiarante"));
    // These two buttons carry no command id and start hidden, but each gets a handler further
    // down, so making one visible is enough for it to work.
    ButtonNuovaAU = bottone(BarAU, QStringLiteral("Nuova"), 0);
    ButtonElencoAU = bottone(BarAU, QStringLiteral("Selezione"), 0);
    ButtonNuovaAU->setVisibility(ivNever);
    ButtonElencoAU->setVisibility(ivNever);

    BarGruppo = AddRibbonGroup(tab, QStringLiteral("Gruppo"), true).as<TBar>();
    BarGruppo->setObjectName(QStringLiteral("BarGruppo"));
    ButtonApriAnagraficaUnicaGruppo = bottone(BarGruppo, QStringLiteral("Modifica"), MENU_AU_GRUPPO);
    ButtonApriAnagraficaUnicaAltroGruppo = bottone(BarGruppo, QStringLiteral("Altri dati"), MENU_AU_ALTRI_DATI_GRUPPO);

    BarStatoQuadri = AddRibbonGroup(tab, QStringLiteral("Lista modelli"), true).as<TBar>();
    BarStatoQuadri->setObjectName(QStringLiteral("BarStatoQuadri"));
    ButtonStatoCompilazione = bottone(BarStatoQuadri, QStringLiteral("Aggiornamento stati"), MENU_AGGIORNA_STATI);
    ButtonRimuoviFlagDaRivedere = bottone(BarStatoQuadri, QStringLiteral("Rimuovi flag da rivedere"), MENU_RIMUOVI_DA_RIVEDERE);
    ButtonEspandiLista = bottone(BarStatoQuadri, QStringLiteral("Comprimi lista"), MENU_ESPANDI_LISTA);
    // The image index doubles as the state of the list: 159 goes with "Comprimi lista" and means
    // the next click collapses the tree. MENU_ESPANDI_LISTA reads it back, so caption and index
    // must change together.
    ButtonEspandiLista->setImageIndex(159);

    BarRintraccioImmobili = AddRibbonGroup(tab, QStringLiteral("Rintraccio immobili"), true).as<TBar>();
    BarRintraccioImmobili->setObjectName(QStringLiteral("BarRintraccioImmobili"));
    ButtonNuovaRichiestaRintraccio =
        bottone(BarRintraccioImmobili, QStringLiteral("Nuova richiesta"), MENU_RINTRACCIO_NUOVA_RICHIESTA, false,
                QStringLiteral("Nuova richiesta di elenco immobili da visura catastale (Servizio a pagamento)"));
    ButtonElencoRintraccioTerreni = bottone(BarRintraccioImmobili, QStringLiteral("Elenco terreni"),
                                            MENU_RINTRACCIO_ELENCO_TERRENI, true,
                                            QStringLiteral("Elenco terreni disponibili da visura catastale"));
    ButtonElencoRintraccioFabbricati = bottone(BarRintraccioImmobili, QStringLiteral("Elenco fabbricati"),
                                               MENU_RINTRACCIO_ELENCO_FABBRICATI, false,
                                               QStringLiteral("Elenco fabbricati disponibili da visura catastale"));
    ButtonAggiungiRintraccioTerreni = bottone(BarRintraccioImmobili, QStringLiteral("Aggiungi terreni"),
                                              MENU_RINTRACCIO_AGGIUNGI_TERRENI, true,
                                              QStringLiteral("Crea nuovi elementi da elenco terreni"));
    ButtonAggiungiRintraccioFabbricati = bottone(BarRintraccioImmobili, QStringLiteral("Aggiungi fabbricati"),
                                                 MENU_RINTRACCIO_AGGIUNGI_FABBRICATI, false,
                                                 QStringLiteral("Crea nuovi elementi da elenco fabbricati"));
    ButtonNuovaRichiestaRintraccio->setObjectName(QStringLiteral("ButtonNuovaRichiestaRintraccio"));
    ButtonElencoRintraccioTerreni->setObjectName(QStringLiteral("ButtonElencoRintraccioTerreni"));
    ButtonElencoRintraccioFabbricati->setObjectName(QStringLiteral("ButtonElencoRintraccioFabbricati"));
    ButtonAggiungiRintraccioTerreni->setObjectName(QStringLiteral("ButtonAggiungiRintraccioTerreni"));
    ButtonAggiungiRintraccioFabbricati->setObjectName(QStringLiteral("ButtonAggiungiRintraccioFabbricati"));
    // Hidden until the first show, when ImpostaBarRintraccioImmobili decides from the section ids,
    // which are not necessarily known while the commands are being built.
    BarRintraccioImmobili->setVisible(false);

    BarAltro = AddRibbonGroup(tab, QStringLiteral("Altro"), true).as<TBar>();
    BarAltro->setObjectName(QStringLiteral("BarAltro"));
    GalleryProgrammiInstallati = BarManagerMainForm->addSubItem();
    GalleryProgrammiInstallati->setText(QStringLiteral("Programmi installati"));
    GalleryProgrammiInstallati->setObjectName(QStringLiteral("GalleryProgrammiInstallati"));
    BarAltro->addLink(GalleryProgrammiInstallati, false);
    GalleryProgrammiInstallati->refreshIcon();
    // The list is rebuilt each time the menu is about to open, so the marks for missing and
    // running programs reflect that moment and not the start of the program.
    connect(GalleryProgrammiInstallati->popup(), &QMenu::aboutToShow, this,
            [this] { Guarded(QStringLiteral("AggiornaProceduteInstallate"), [this] { AggiornaProceduteInstallate(); }); });
    ButtonQATSito = bottone(BarAltro, QStringLiteral("Sito internet"), 0);
    ButtonQATAssistenzaOnline = bottone(BarAltro, QStringLiteral("Assistenza online"), MENU_ASSISTENZA_ONLINE, false,
                                        QStringLiteral("Assistenza remota sul sito del produttore"));
    ButtonQATAssistenzaOnline->setObjectName(QStringLiteral("ButtonQATAssistenzaOnline"));
    ButtonGuida = bottone(BarAltro, QStringLiteral("Informazioni"), 0, false,
                          QStringLiteral("Versione del programma"));

    MenuApplicazione = new TBarPopupMenu(BarManagerMainForm);
    MenuApplicazione->setObjectName(QStringLiteral("MenuApplicazione"));
    MenuApplicazione->menu()->setObjectName(QStringLiteral("MenuApplicazione"));
    ButtonAppBarExit = AddBarButton(MenuApplicazione, QStringLiteral("&Esci"), MENU_ESCI, -1, true, true, false, glLeft,
                                    QStringLiteral("Chiude il programma"))
                           .as<TBarButton>();
    ButtonAppBarExit->setObjectName(QStringLiteral("ButtonAppBarExit"));
    RibbonMainForm->setApplicationMenu(MenuApplicazione, QStringLiteral("File"));

    // Buttons with a handler of their own: the ribbon's click leaves them alone.
    const auto clic = [this](TBarItem* item, std::function<void()> azione) {
        // This property makes BarManagerMainFormClickItem return at once. Without it, a click on a
        // button that also has a command id would run the action here and then send the command a
        // second time through the common route.
        item->setProperty("GestoreProprio", true);
        // The action is moved into the connection, so it lives on after CreaComandi returns. The
        // connection ends with the item that sends the signal, so the captured item pointer is
        // valid whenever the handler runs. Guarded gets the object name, or the caption when no
        // name was set.
        connect(item, &QAction::triggered, this, [item, azione = std::move(azione)] {
            Guarded(item->objectName().isEmpty() ? item->text() : item->objectName(), azione);
        });
    };
    // The section-state buttons send their commands as the ribbon would.
    clic(ButtonStatoCompilazione, [this] { InviaEvento(MSG_ON_MENU, MENU_AGGIORNA_STATI, 0); });
    clic(ButtonRimuoviFlagDaRivedere, [this] { InviaEvento(MSG_ON_MENU, MENU_RIMUOVI_DA_RIVEDERE, 0); });
    clic(ButtonEspandiLista, [this] { InviaEvento(MSG_ON_MENU, MENU_ESPANDI_LISTA, 0); });
    // Validation comes first because the command takes its code from the declarant box. On failure
    // no command is sent and the focus goes back to that box for the operator to correct it.
    clic(ButtonApriAnagraficaUnicaDichiarante, [this] {
        if (Convalida(false, true))
            InviaEvento(MSG_ON_MENU, MENU_AU_DICHIARANTE, 0);
        else
            EditDichiarante->setFocus();
    });
    clic(ButtonApriAnagraficaUnicaAltroDichiarante, [this] {
        if (Convalida(false, true))
            InviaEvento(MSG_ON_MENU, MENU_AU_ALTRI_DATI_DICHIARANTE, 0);
        else
            EditDichiarante->setFocus();
    });
    clic(ButtonApriAnagraficaUnicaGruppo, [this] {
        if (ConvalidaGruppo(false))
            InviaEvento(MSG_ON_MENU, MENU_AU_GRUPPO, 0);
        else
            EditGruppo->setFocus();
    });
    clic(ButtonApriAnagraficaUnicaAltroGruppo, [this] {
        if (ConvalidaGruppo(false))
            InviaEvento(MSG_ON_MENU, MENU_AU_ALTRI_DATI_GRUPPO, 0);
        else
            EditDichiarante->setFocus();
    });
    // Does nothing while the box is read only or its field list is disabled. The code is read from
    // PrgConf.LastCodFiscMaskForm after ApriMaskForm returns; when that is empty the box keeps its
    // text.
    clic(ButtonNuovaAU, [this] {
        if (EditDichiarante->isReadOnly() || PrgConf.SelDich.DisabilitaListaCampi)
            return;
        EditDichiarante->setFocus();
        ApriMaskForm(0, 0, QString(), false, false);
        if (!PrgConf.LastCodFiscMaskForm.isEmpty())
            EditDichiarante->setText(PrgConf.LastCodFiscMaskForm);
    });
    clic(ButtonElencoAU, [this] { ApriElencoAnagrafica(); });
    clic(ButtonQATSito, [] { ApriIndirizzoWeb(PrgConf.Copyright.Sito); });
    // The declarant is validated by the command itself, whoever sends it.
    for (TBarButton* b : {ButtonNuovaRichiestaRintraccio, ButtonElencoRintraccioTerreni, ButtonElencoRintraccioFabbricati,
                          ButtonAggiungiRintraccioTerreni, ButtonAggiungiRintraccioFabbricati, ButtonQATAssistenzaOnline})
        clic(b, [this, b] { InviaEvento(MSG_ON_MENU, b->tag(), 0); });
    clic(ButtonGuida, [this] { MostraVersione(); });
    // closing never waits for the declarant in the box to pass its validation
    clic(ButtonAppBarExit, [this] { InviaEvento(MSG_ON_MENU, MENU_ESCI, 0); });

    connect(JvApplicationHotKey1, &QShortcut::activated, this,
            [this] { Guarded(QStringLiteral("PrintScreen"), [this] { PrintScreen(); }); });
    qApp->installEventFilter(new TFiltroApplicazione(this));
}

// ---------------------------------------------------------------- the event channel

bool TMainForm::Convalida(bool Silenzioso, bool ChiediConferma)
{
    // The replacement covers the callers of Convalida, that is the ribbon clicks and the commands.
    // LabelAppuntiClick calls ConvalidaDichiarante directly and is not affected by it.
    return ConvalidaComando ? ConvalidaComando(Silenzioso, ChiediConferma)
                            : ConvalidaDichiarante(Silenzioso, ChiediConferma);
}

// For callers with no interest in the parameter record: a fresh one is passed and thrown away, so
// whatever HandleEvent writes into it is lost. Code that needs those values must call
// DoHandleEvent with its own record.
int TMainForm::InviaEvento(unsigned Msg, int wParam, int lParam)
{
    THandleEventParams params;
    return DoHandleEvent(Msg, wParam, params, lParam);
}

// The window does its own part of a message first, then the same message goes on to HandleEvent.
// In the cases below, break therefore means "pass it on", even if the window did nothing, while
// return 0 ends the message here. Choose between the two with care when adding a command. Without
// a handler the result is 0.
int TMainForm::DoHandleEvent(unsigned Msg, int wParam, THandleEventParams& Params, int lParam)
{
    try {
        // a command on a declarant whose lock this program no longer holds does not run
        if (Msg == MSG_ON_MENU && !DichiaranteTenuto())
            return 0;
        if (Msg == MSG_ON_MENU) {
            switch (wParam) {
            case MENU_DESKTOP_CONTROL: {
                // The running test uses the bare file name: for "/opt/suite/controllo" it looks
                // for a process called "controllo", wherever it was started from. The window is
                // iconified only when RunPrg reports a start, so a failed one leaves it in view.
                const QString programma = PrgConf.DesktopControl.FileName;
                if (programma.isEmpty()) {
                    ViewMessaggioTesto(QStringLiteral("Il programma di controllo del desktop non è configurato."),
                                       QString(), MSG_KIND_INFORMAZIONE);
                } else if (!ProcessoAttivo(QFileInfo(programma).fileName())) {
                    // another program's window cannot be raised from here: only a new start is ours
                    if (RunPrg(programma, QString()))
                        showMinimized();
                }
                break;
            }
            case MENU_ELENCO_DICHIARANTI:
                ApriDichiarante();
                break;
            case MENU_ELENCO_ANAGRAFICA_CENTRALE:
                ApriElencoAnagrafica();
                break;
            case MENU_AGGIORNA_STATI:
            case MENU_RIMUOVI_DA_RIVEDERE: {
                // Silent validation, unlike the ribbon's own. On failure the focus goes to the box
                // and the break still lets HandleEvent see the command.
                if (!Convalida(true, true)) {
                    EditDichiarante->setFocus();
                    break;
                }
                // Validation can succeed with no declarant open. There is then no code to work on,
                // and the command ends without reaching HandleEvent.
                if (PrgConf.CurrDich.CodFiscEsteso.isEmpty())
                    return 0;
                TBarButton* b = wParam == MENU_AGGIORNA_STATI ? ButtonStatoCompilazione : ButtonRimuoviFlagDaRivedere;
                b->setEnabled(false);
                // Re-enables the button from its destructor, so it comes back on each way out of
                // this case: the normal end, the early break after a failed update, or an
                // exception caught at the bottom of the method.
                struct Riabilita {
                    TBarButton* b;
                    ~Riabilita() { b->setEnabled(true); }
                } riabilita{b};
                // the operator is told what was done, section by section
                const QString codice = PrgConf.CurrDich.CodFiscEsteso;
                // Counts the sections in a given state. The status string has one character per
                // section, with section id n at position n - 1: in a string of 5 characters, id 5
                // is at(4) and higher ids are not looked at. The string is read again at each
                // call, so counts taken before and after a change can be compared.
                const auto quadri = [&codice](char16_t lettera) {
                    const QString stato = ReadStatusSQ(codice);
                    int n = 0;
                    for (int id = PRIMO_QUADRO_SQ; id <= ULTIMO_QUADRO_SQ && id <= stato.size(); ++id)
                        n += stato.at(id - 1) == QChar(lettera) ? 1 : 0;
                    return n;
                };
                // Only 1 takes the singular: 0 gives "0 quadri", 1 gives "1 quadro", 3 gives "3
                // quadri".
                const auto quanti = [](int n) {
                    return n == 1 ? QStringLiteral("1 quadro") : IntToStr(n) + QStringLiteral(" quadri");
                };
                if (wParam == MENU_AGGIORNA_STATI) {
                    if (!UpdateStatusSQ(0, codice))
                        break; // the failure was reported
                    const int rivedere = quadri(STATO_DA_RIVEDERE);
                    // A section to be reviewed is also a compiled one, but has a state letter of
                    // its own, so it is added in. With 4 sections compiled and 2 to review, the
                    // message says 6 compiled and 2 to review.
                    const int compilati = quadri(STATO_COMPILATO) + rivedere;
                    ViewMessaggioTesto(QStringLiteral("Stati di compilazione aggiornati: ") + quanti(compilati)
                                           + (compilati == 1 ? QStringLiteral(" compilato") : QStringLiteral(" compilati"))
                                           + QStringLiteral(", ") + IntToStr(rivedere) + QStringLiteral(" da rivedere."),
                                       QStringLiteral("Aggiornamento stati"), MSG_KIND_INFORMAZIONE);
                } else {
                    // Counted before the removal and again after it, so the message tells what was
                    // really removed. With 3 flags before and 1 left, it reports 2 sections; with
                    // none before, it says that nothing was removed.
                    const int prima = quadri(STATO_DA_RIVEDERE);
                    RimuoviFlagDaRivedere(codice);
                    AggiornaInfoSQ();
                    const int tolti = prima - quadri(STATO_DA_RIVEDERE);
                    ViewMessaggioTesto(prima == 0 ? QStringLiteral("Nessun quadro da rivedere: nessun flag rimosso.")
                                                  : QStringLiteral("Flag \"da rivedere\" rimosso da ") + quanti(tolti)
                                                        + QLatin1Char('.'),
                                       QStringLiteral("Rimuovi flag da rivedere"), MSG_KIND_INFORMAZIONE);
                }
                break;
            }
            case MENU_ESPANDI_LISTA:
                // 158 stands for a collapsed list. The branch expands the tree and moves to 159,
                // and the other does the reverse. Caption and index are switched even when there
                // is no tree, so the button stays consistent with itself.
                if (ButtonEspandiLista->imageIndex() == 158) {
                    if (TreeListQuadri)
                        TreeListQuadri->expandAll();
                    ButtonEspandiLista->setText(QStringLiteral("Comprimi lista"));
                    ButtonEspandiLista->setImageIndex(159);
                } else {
                    if (TreeListQuadri)
                        TreeListQuadri->collapseAll();
                    ButtonEspandiLista->setText(QStringLiteral("Espandi lista"));
                    ButtonEspandiLista->setImageIndex(158);
                }
                break;
            case MENU_AU_DICHIARANTE:
            case MENU_AU_ALTRI_DATI_DICHIARANTE:
            case MENU_AU_GRUPPO:
            case MENU_AU_ALTRI_DATI_GRUPPO: {
                const bool gruppo = wParam == MENU_AU_GRUPPO || wParam == MENU_AU_ALTRI_DATI_GRUPPO;
                // The group code is taken as typed, apart from outer blanks. The declarant's text
                // goes through codiceDaCasella, so a name in the box works as well as a code.
                const QString codice =
                    gruppo ? EditGruppo->text().trimmed() : codiceDaCasella(this, EditDichiarante->text());
                // The two "Modifica" commands open id 99 and the two "Altri dati" commands id 98,
                // for declarant and group alike. With an empty code no form is opened, but the
                // command still goes on to HandleEvent.
                const int idRes = wParam == MENU_AU_DICHIARANTE || wParam == MENU_AU_GRUPPO ? 99 : 98;
                if (!codice.isEmpty())
                    ApriMaskForm(-1, idRes, codice, true, false);
                break;
            }
            case MENU_RINTRACCIO_NUOVA_RICHIESTA:
            case MENU_RINTRACCIO_ELENCO_TERRENI:
            case MENU_RINTRACCIO_ELENCO_FABBRICATI:
            case MENU_RINTRACCIO_AGGIUNGI_TERRENI:
            case MENU_RINTRACCIO_AGGIUNGI_FABBRICATI:
                // False covers a refused validation, no open declarant, a missing section and an
                // uninstalled hook. In those cases the product is not told of the command.
                if (!ComandoRintraccio(wParam))
                    return 0;
                break;
            case MENU_ASSISTENZA_ONLINE: {
                const QString indirizzo = IndirizzoWebCompleto(PrgConf.Copyright.AssistenzaOnline);
                if (indirizzo.isEmpty())
                    ViewMessaggioTesto(QStringLiteral("L'indirizzo dell'assistenza online non è configurato."),
                                       QString(), MSG_KIND_INFORMAZIONE);
                else
                    ApriConShell(indirizzo);
                break;
            }
            case MENU_ESCI:
                // posted: the command's own call returns before the window goes
                PostaMessaggioMainForm(WM_CHIUDI_FORM);
                break;
            case MENU_PORTING:
                // An optional hook: when no layer has installed it, the operator gets a message
                // instead of a command that seems to do nothing.
                if (FrameHooks().ApriTrascoForm)
                    FrameHooks().ApriTrascoForm();
                else
                    ViewMessaggioTesto(QStringLiteral("Il porting non è disponibile in questa versione del programma."),
                                       QString(), MSG_KIND_INFORMAZIONE);
                break;
            default:
                break;
            }
        } else if (Msg == MSG_DICHIARAZIONE_VERIFICATA) {
            // Runs over the ids from 50061 to 50064 and relies on the four registry commands being
            // consecutive. A command given a number inside that range would be switched along with
            // them. A wParam of 0 enables the buttons and any other value disables them.
            for (int id = MENU_AU_DICHIARANTE; id <= MENU_AU_ALTRI_DATI_GRUPPO; ++id)
                SetEnabledBarItemByTag(BarManagerMainForm, id, wParam == 0);
        } else if (Msg == MSG_STATO_QUADRI && wParam == MENU_STATO_QUADRI) {
            // With the panel hidden or no declarant open there are no section states to refresh,
            // so the message stops here and HandleEvent does not get it.
            if (!PanelSQVisibile() || PrgConf.CurrDich.CodFiscEsteso.isEmpty())
                return 0;
            AggiornaInfoSQ();
        }
        return HandleEvent ? HandleEvent(Msg, wParam, lParam, Params) : 0;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("DoHandleEvent (TMainForm)"),
                              {QStringLiteral("Msg: ") + IntToStr(int(Msg)), QStringLiteral("WParam: ") + IntToStr(wParam),
                               QStringLiteral("LParam: ") + IntToStr(lParam)});
        return -1;
    }
}

// Validates the declarant itself, so the result is the same whether the command came from the
// bar's buttons or from EseguiComando. The work is done by frame hooks that may be absent; each is
// tested before use, and true is returned only after one has been called.
bool TMainForm::ComandoRintraccio(int Comando)
{
    if (!Convalida(false, true)) {
        EditDichiarante->setFocus();
        return false;
    }
    const TPrgConfCurrDich& cd = PrgConf.CurrDich;
    if (cd.CodFiscEsteso.isEmpty())
        return false;
    const TFrameHooks& h = FrameHooks();
    const bool terreni = Comando == MENU_RINTRACCIO_ELENCO_TERRENI || Comando == MENU_RINTRACCIO_AGGIUNGI_TERRENI;
    // Returns false as well as showing the message, so that a missing hook can be handled with a
    // single return statement in each case.
    const auto nonDisponibile = [] {
        ViewMessaggioTesto(MessaggioRintraccioNonDisponibile(), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    };
    switch (Comando) {
    case MENU_RINTRACCIO_NUOVA_RICHIESTA:
        if (!h.AggiornaElencoImmobili)
            return nonDisponibile();
        h.AggiornaElencoImmobili(cd.CodFiscReale);
        return true;
    case MENU_RINTRACCIO_ELENCO_TERRENI:
    case MENU_RINTRACCIO_ELENCO_FABBRICATI:
        if (!h.MostraElencoImmobili)
            return nonDisponibile();
        h.MostraElencoImmobili(cd.CodFiscReale, terreni);
        return true;
    default: {
        // The default branch serves the two commands that add elements. They need a target
        // section, so its id is tested before the hook; 0 or below means that the return has no
        // such section.
        const int idRes = terreni ? PrgConf.RintraccioImmobili.IdResTerreni : PrgConf.RintraccioImmobili.IdResFabbricati;
        if (idRes <= 0) {
            ViewMessaggioTesto(terreni ? QStringLiteral("La dichiarazione non ha un quadro dei terreni.")
                                       : QStringLiteral("La dichiarazione non ha un quadro dei fabbricati."),
                               QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        if (!h.AggiungiElementiDaImmobili)
            return nonDisponibile();
        // A copy, while cd refers to the shared record. If the current declarant changes during
        // the hook, the marking and the state update below still work on the one whose elements
        // were added.
        const QString codice = cd.CodFiscEsteso;
        bool aggiornato = false;
        h.AggiungiElementiDaImmobili(codice, 0, idRes, terreni, aggiornato);
        // The order matters: the elements are added, the sections are marked for recalculation,
        // and only then are the states updated, so that the update runs on the final data.
        ImpostaQuadriDaRicalcolare(codice, {});
        UpdateStatusSQ(0, codice);
        return true;
    }
    }
}

void TMainForm::ImpostaBarRintraccioImmobili()
{
    const TPrgConfIdResImmobili& id = PrgConf.RintraccioImmobili;
    // a section id is above 0 (0 is the registry, -1 none)
    const bool terreni = id.IdResTerreni > 0;
    // Example: a land id of 12 and a building id of -1 show the two land buttons, hide the two
    // building ones and leave the bar visible. With both ids at 0 or below the whole bar is
    // hidden, and the new request button with it, since it has no rule of its own.
    const bool fabbricati = id.IdResFabbricati > 0;
    for (TBarButton* b : {ButtonElencoRintraccioTerreni, ButtonAggiungiRintraccioTerreni})
        b->setVisibility(terreni ? ivAlways : ivNever);
    for (TBarButton* b : {ButtonElencoRintraccioFabbricati, ButtonAggiungiRintraccioFabbricati})
        b->setVisibility(fabbricati ? ivAlways : ivNever);
    BarRintraccioImmobili->setVisible(terreni || fabbricati);
}

// Sends the command without the validation that a ribbon click makes first; commands that need a
// declarant check it for themselves. The check afterwards is needed because the command may have
// deleted or renamed the declarant on the panel.
void TMainForm::EseguiComando(int id)
{
    InviaEvento(MSG_ON_MENU, id, 0);
    VerificaDichiaranteMostrato();
}

void TMainForm::BarManagerMainFormClickItem(TBarItem* Item)
{
    // Three kinds of item stop here: none at all, one without a command id, and one whose own
    // handler has already done the work.
    if (!Item || Item->tag() == 0 || Item->property("GestoreProprio").toBool())
        return;
    const TRibbonTab* attiva = RibbonMainForm->activeTab();
    const bool compilazione = attiva && attiva->caption() == CAPTION_COMPILAZIONE;
    // Either condition is enough: the panel can be visible while another tab is active. A
    // declarant in the box that fails validation blocks the command and gets the focus back.
    if (compilazione || PanelSQVisibile()) {
        if (!Convalida(false, true)) {
            EditDichiarante->setFocus();
            return;
        }
    }
    // The dynamic property "Tag" is distinct from tag(): tag() is the command id, while the
    // property is an extra number sent as lParam. An item without the property sends 0, because an
    // invalid QVariant converts to 0.
    InviaEvento(MSG_ON_MENU, Item->tag(), Item->property("Tag").toInt());
    VerificaDichiaranteMostrato();
}

// ---------------------------------------------------------------- window messages

void TMainForm::MessaggioRicevuto(unsigned Msg, int wParam, int lParam)
{
    MessaggioFinestra(Msg, wParam, lParam);
}

// Reached in two ways: directly from MessaggioRicevuto, where the caller waits for the result, and
// from event() for messages posted to the queue. Ids not listed here are ignored.
void TMainForm::MessaggioFinestra(unsigned Msg, int wParam, int lParam)
{
    switch (Msg) {
    case WM_STATO_QUADRI:
        InviaEvento(MSG_STATO_QUADRI, wParam, lParam);
        break;
    case WM_MODIFICA_AU:
        InviaEvento(MSG_MODIFICA_AU, wParam, lParam);
        break;
    case WM_DATI_RIPRISTINATI:
        Guarded(QStringLiteral("DatiRipristinati"), [this] { DatiRipristinati(); });
        break;
    case WM_AVVIO_FORM:
        MinimizzaProgrammaChiamante();
        break;
    case WM_CHIUDI_FORM:
        close();
        break;
    case WM_APPLICA_SKIN: {
        // internalWinId is used because winId would create a native window for each widget that
        // has none yet. The cast through quint32 avoids sign extension: a handle of 0x80000001
        // arrives as a negative int and would otherwise become 0xFFFFFFFF80000001 in a 64-bit id,
        // matching nothing.
        QWidget* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->internalWinId() == WId(quint32(wParam)))
                form = w;
        if (form)
            SetSkinForm(form, false);
        break;
    }
    case WM_APRI_SQ_AUTOMATICO: {
        // Keeps only what comes before the first blank: "ABC 2024" gives "ABC", and a text without
        // blanks is taken whole.
        const QString codice = FCFAutoOpenSQ.section(QLatin1Char(' '), 0, 0);
        // The boxes are remembered before ChiudiDichiarante and before the new code replaces the
        // text. Empty boxes are skipped, so they do not wipe out values remembered earlier.
        if (!EditDichiarante->text().trimmed().isEmpty())
            UltimoCF = GetCodFiscReale(EditDichiarante->text().trimmed());
        if (!EditGruppo->text().trimmed().isEmpty())
            UltimoGruppo = EditGruppo->text().trimmed();
        // The declarant open now is closed while the box still holds its text; only then does the
        // new code go in and the panel open again.
        ChiudiDichiarante();
        PanelSQ->hide();
        EditDichiarante->setText(codice);
        MessaggioFinestra(WM_SELEZIONA_DICHIARANTE, 0, 0);
        // Lets the pending events of the reopened panel run before the button is pressed. Only a
        // wParam of 1 presses it; with another value the panel is shown with the code in its box
        // and no more.
        QCoreApplication::processEvents();
        if (wParam == 1)
            ButtonSelezionaDichiarante->click();
        break;
    }
    case WM_SELEZIONA_DICHIARANTE:
        ApriStatoQuadri();
        break;
    case WM_MASKFORM_CHIUSA:
        MaskFormChiusa(wParam, lParam);
        break;
    default:
        break;
    }
}

void TMainForm::MinimizzaProgrammaChiamante()
{
    // Given by the program that started this one, in the form RunProceduraInstallata builds; 0
    // means there is no caller to iconify. The call comes from a message that showEvent posts, so
    // it waits until this window's first show has been handled.
    const quint64 id = PrgConf.CommandLine.RunHandle;
    if (id == 0)
        return;
    // the operator has this program in front either way: a caller left as it was is only noted
    QString motivo;
    if (!MinimizzaFinestraEsterna(id, &motivo))
        ScriviLog({QStringLiteral("/RUNHANDLE=") + IntToStr(qint64(id))
                       + QStringLiteral(": la finestra del programma chiamante non è stata ridotta a icona"),
                   motivo});
}

bool TMainForm::event(QEvent* e)
{
    // The type is compared before the cast, which is what makes the static_cast valid. The work
    // runs inside Guarded because Qt does not support exceptions that leave an event handler.
    if (e->type() == TEventoFinestra::Tipo()) {
        const auto* m = static_cast<TEventoFinestra*>(e);
        Guarded(QStringLiteral("TMainForm"), [&] { MessaggioFinestra(m->Msg, m->WParam, m->LParam); });
        return true;
    }
    return QMainWindow::event(e);
}

// ---------------------------------------------------------------- keys and hints

bool TMainForm::FiltroApplicazione(QObject* watched, QEvent* e)
{
    // Watched objects need not be widgets, and widgets of other windows are refused too. A dialog
    // is its own window even when the main form is its parent, so these keys and hints do not act
    // inside dialogs.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Guarded runs the action without handing back its result, so the answer is brought out
        // through this variable. It starts false: unless TastoAnteprima says otherwise, the key
        // goes on to the control.
        bool consumato = false;
        Guarded(QStringLiteral("FormKeyDown"), [&] { consumato = TastoAnteprima(k->key(), k->modifiers()); });
        if (consumato)
            return true;
    } else if (e->type() == QEvent::ToolTip && dynamic_cast<TMaskControllo*>(w)) {
        // a field control knows its own hint: it fills the shared record
        UserHint = TUserHint();
        // The widget's own tooltip is the default. sendEvent returns only after the control has
        // handled the request, so the record can be read straight away with whatever text, caption
        // and timeout the control put there.
        UserHint.HintInfo.HintStr = w->toolTip();
        TEventoMessaggio richiesta(WM_HINT_CAMPO);
        QApplication::sendEvent(w, &richiesta);
        QString testo = UserHint.HintInfo.HintStr;
        // A caption goes on a line of its own above the hint. With no text at all nothing is
        // shown, yet the event is still consumed, so the standard tooltip does not appear in its
        // place.
        if (!UserHint.Caption.isEmpty())
            testo = UserHint.Caption + QLatin1Char('\n') + testo;
        if (!testo.isEmpty())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), testo, w, QRect(),
                               UserHint.HintInfo.HideTimeout);
        return true;
    }
    return false;
}

bool TMainForm::TastoAnteprima(int Key, Qt::KeyboardModifiers Modificatori)
{
    // Alt is in the mask but not in the expected value, so Ctrl+Shift+Alt is refused. Modifiers
    // outside the mask, such as the keypad flag, make no difference.
    const bool ctrlShift = (Modificatori & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
                           == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!ctrlShift)
        return false;
    if (Key == Qt::Key_F11) {
        ComandoNascosto();
        return true;
    }
    if (Key == Qt::Key_F12) {
        ViewModificaTabelle();
        return true;
    }
    return false;
}

void TMainForm::ComandoNascosto()
{
    QString testo;
    if (!InputStringa(PrgConf.AppInfo.Titolo, QStringLiteral("Inserire codice comando"), testo))
        return;
    // Text that is not a whole number and the number 0 are both dropped: " 120 " sends 120, "12a"
    // sends nothing. The code travels under its own message rather than as a menu command, so
    // DoHandleEvent skips the lock check and the menu cases and passes it to HandleEvent.
    bool ok = false;
    const int codice = testo.trimmed().toInt(&ok);
    if (ok && codice != 0)
        InviaEvento(MSG_COMANDO_NASCOSTO, codice, 0);
}

// ---------------------------------------------------------------- screenshot

void TMainForm::PrintScreen()
{
    // Tested here as well as through the shortcut's enabled state, so a direct call respects the
    // user's setting too.
    if (!PrgConf.Impostazioni.Utente.PrintScreen)
        return;
    // Pending events are handled and the window redrawn before the capture, so that the picture
    // shows the window as it now stands and not a paint still waiting in the queue.
    QCoreApplication::processEvents();
    repaint();
    const QScreen* schermo = screen() ? screen() : QGuiApplication::primaryScreen();
    // The image takes the size of the whole screen holding the window, taskbars included, since
    // geometry and not availableGeometry is used. Without a screen the window's own size is the
    // fallback.
    const QSize dimensione = schermo ? schermo->geometry().size() : size();
    QImage immagine(dimensione, QImage::Format_RGB888);
    immagine.fill(palette().color(QPalette::Window));
    CatturaSchermo(&immagine);
    // The capture works on the image through a pointer and may leave it empty. The window alone is
    // then drawn into the picture, which needs no access to the screen.
    if (immagine.isNull() || immagine.size().isEmpty())
        immagine = grab().toImage();
    // "/tmp" becomes "/tmp/" and "/tmp/" stays as it is. An empty folder stays empty instead of
    // turning into "/", which would move the file to the root of the file system.
    const auto conBarra = [](QString cartella) {
        if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
            cartella += QLatin1Char('/');
        return cartella;
    };
    // Taken once and shared, so the work picture and its PDF carry the same name in their two
    // folders.
    const QString nome = GetStringaDataOra(false, QDateTime::currentDateTime());
    const QString fileImmagine = conBarra(GetDirectoryTemp()) + nome + QStringLiteral(".bmp");
    // the picture is a work file; the PDF the operator asked for is kept with the documents
    const QString filePdf = conBarra(PrgConf.Dirs.Documenti) + nome + QStringLiteral(".pdf");
    if (!immagine.save(fileImmagine, "BMP"))
        GeneraEccezione(QStringLiteral("Impossibile salvare l'immagine dello schermo: ") + fileImmagine,
                        QStringLiteral("PrintScreen"));
    // Without an installed writer, or when it fails, the picture file is all that is left: nothing
    // is opened and the last PDF path is unchanged.
    if (immagineInPdf() && immagineInPdf()(fileImmagine, filePdf)) {
        ultimoPrintScreen() = filePdf;
        ApriConShell(filePdf);
    }
}

// ---------------------------------------------------------------- installed programs

QList<TGruppoProgrammi> LeggiMenuProgrammi(const QString& NomeFile, const QString& CartellaApp)
{
    // Sections whose name contains "*" are groups; the codes listed in them name further sections
    // holding "Descr" and "ExeName". Example: section "1*Fiscali" with 1=ABC, and section "ABC"
    // with ExeName=abc, give the group "Fiscali" with the program "abc" in the application folder.
    // A file that cannot be loaded gives an empty list.
    QList<TGruppoProgrammi> gruppi;
    IniFile ini;
    if (!ini.load(NomeFile))
        return gruppi;
    QString cartella = CartellaApp;
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    for (const QString& sezione : ini.sections()) {
        const int stella = sezione.indexOf(QLatin1Char('*'));
        if (stella < 0)
            continue;
        TGruppoProgrammi g;
        g.Caption = sezione.mid(stella + 1);
        // Keys are numbered from 1 and reading stops at the first empty one: with 1, 2 and 4
        // filled, the fourth is not read. At most 20 programs are taken for each group.
        for (int i = 1; i <= 20; ++i) {
            const QString codice = ini.readString(sezione, QString::number(i)).trimmed();
            if (codice.isEmpty())
                break;
            TProgrammaInstallato p;
            p.Codice = codice;
            p.Descrizione = ini.readString(codice, QStringLiteral("Descr"));
            // programs here carry no ".exe" ending
            p.Eseguibile = cartella + ini.readString(codice, QStringLiteral("ExeName")).trimmed();
            g.Programmi << p;
        }
        gruppi << g;
    }
    return gruppi;
}

// Reads the menu file first and only then empties the old menu, so a missing file, a refused
// StartSemaforo or a failed read leaves the previous entries in place.
void TMainForm::AggiornaProceduteInstallate()
{
    const QString file = PrgConf.Apps.FileNameMenu;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    if (!StartSemaforo(QStringLiteral("Lettura file: ") + file))
        return;
    QList<TGruppoProgrammi> gruppi;
    // EndSemaforo must follow each successful StartSemaforo, so it is called before the exception
    // goes on to the guard around the menu's opening.
    try {
        gruppi = LeggiMenuProgrammi(file, PrgConf.Dirs.App);
    } catch (...) {
        EndSemaforo();
        throw;
    }
    EndSemaforo();

    BarManagerMainForm->beginUpdate();
    // the old items go with their links
    while (!GalleryProgrammiInstallati->links().isEmpty()) {
        // The loop relies on each pass making the list shorter: deleting the item takes its link
        // away, and a link without an item is removed explicitly. If neither happened it would not
        // end.
        TBarItemLink* l = GalleryProgrammiInstallati->links().constFirst();
        if (TBarItem* i = l->item())
            delete i;
        else
            GalleryProgrammiInstallati->removeLink(l);
    }
    // the running program is installed where it runs, whatever name the list gives it
    for (TGruppoProgrammi& g : gruppi)
        for (TProgrammaInstallato& p : g.Programmi)
            if (p.Codice.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0 && !NomeFileProgramma().isEmpty())
                p.Eseguibile = NomeFileProgramma();
    for (const TGruppoProgrammi& g : gruppi) {
        // The group name is a disabled button: it reads as a heading and cannot be clicked. A
        // group without programs still gets one.
        auto* intestazione = BarManagerMainForm->addButton();
        intestazione->setText(g.Caption);
        intestazione->setEnabled(false);
        GalleryProgrammiInstallati->addLink(intestazione, true);
        for (const TProgrammaInstallato& p : g.Programmi) {
            auto* item = BarManagerMainForm->addButton();
            item->setText(p.Descrizione.isEmpty() ? p.Codice : p.Codice + QStringLiteral(" - ") + p.Descrizione);
            item->setDescription(p.Descrizione);
            // More than a hint for the operator: RunProceduraInstallata reads the path back from
            // the item's tooltip and starts it. A friendlier text here would break the start.
            item->setHint(p.Eseguibile);
            item->setProperty("Codice", p.Codice);
            item->setCheckable(true);
            item->setChecked(p.Codice.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0);
            // Three cases, tested in this order: a missing file gives a disabled entry with the
            // error icon, a running program the start icon, and an installed but idle one the
            // plain icon.
            const bool esiste = QFileInfo(p.Eseguibile).isFile();
            item->setEnabled(esiste);
            if (!esiste)
                item->setIcon(QIcon::fromTheme(QStringLiteral("dialog-error")));
            else if (ProcessoAttivo(QFileInfo(p.Eseguibile).fileName()))
                item->setIcon(QIcon::fromTheme(QStringLiteral("media-playback-start")));
            else
                item->setIcon(QIcon::fromTheme(QStringLiteral("applications-office")));
            connect(item, &QAction::triggered, this, [this, item] {
                Guarded(QStringLiteral("RunProceduraInstallata"), [this, item] { RunProceduraInstallata(item); });
            });
            GalleryProgrammiInstallati->addLink(item, false);
        }
    }
    BarManagerMainForm->endUpdate();
}

// Works only from what AggiornaProceduteInstallate left in the item: code, description and path. A
// click on the running program's own entry does nothing beyond restoring its check mark.
void TMainForm::RunProceduraInstallata(TBarItem* Item)
{
    if (!Item)
        return;
    const QString codice = Item->property("Codice").toString();
    // the checked state follows the running program, not the click
    Item->setChecked(codice.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0);
    if (codice.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0)
        return;
    const QString eseguibile = Item->toolTip();
    // Checked again although the menu disables missing programs, because the file can disappear
    // between the building of the menu and the click.
    if (!QFileInfo(eseguibile).isFile()) {
        ViewMessaggio({QStringLiteral("Applicazione non trovata"), eseguibile}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // a program already running is not started twice: its window, by the item's description, comes to the front
    if (ProcessoAttivo(QFileInfo(eseguibile).fileName())) {
        // The window is searched by the description from the menu file. If it cannot be brought
        // forward, the reason goes to the log, the operator is told, and no second copy is
        // started.
        const QString descrizione = Item->description().trimmed();
        QString motivo;
        if (!AttivaFinestraEsterna(descrizione, &motivo)) {
            const QString nome = descrizione.isEmpty() ? codice : descrizione;
            ScriviLog({QStringLiteral("RunProceduraInstallata: la finestra di \"") + nome
                           + QStringLiteral("\" (") + eseguibile + QStringLiteral(") non è stata portata in primo piano"),
                       motivo});
            ViewMessaggio({QStringLiteral("Il programma \"") + nome
                           + QStringLiteral("\" è già in esecuzione, ma non è stato possibile portarne la finestra "
                                            "in primo piano.")},
                          QString(), MSG_KIND_INFORMAZIONE);
        }
        return;
    }
    QString parametri;
    // The selection is passed on only while the panel shows it. With groups in use it is the
    // group's code, otherwise the declarant's. With the code ABC and a window id of 4711 the
    // parameters are "/CF=ABC /RUNHANDLE=4711"; with the panel hidden, only "/RUNHANDLE=4711".
    if (PanelSQVisibile()) {
        const QString scelto = PrgConf.SelGruppo.Visibile ? EditGruppo->text().trimmed()
                                                          : GetCodFiscReale(EditDichiarante->text().trimmed());
        if (!scelto.isEmpty())
            parametri = QStringLiteral("/CF=") + scelto + QLatin1Char(' ');
    }
    // This window's own id, so that the started program can iconify it, just as
    // MinimizzaProgrammaChiamante does here for a caller.
    parametri += QStringLiteral("/RUNHANDLE=") + QString::number(quintptr(winId()));
    RunPrg(eseguibile, parametri);
}

// ---------------------------------------------------------------- help, size and place

void TMainForm::MostraVersione()
{
    ViewMessaggio({QStringLiteral("Versione programma: ") + PrgConf.AppInfo.Build + QStringLiteral(" del ")
                       + PrgConf.AppInfo.UltimaModifica,
                   QString(), QStringLiteral("Versione libreria: ") + QString::fromLatin1(VERSIONE_LIB_FRAMEWORK)},
                  QString(), MSG_KIND_INFORMAZIONE);
}

void TMainForm::ImpostaGeometria()
{
    // A stored geometry is tried only when the configuration folder is known, the same condition
    // under which SalvaGeometria writes one. A missing value decodes to empty data, which
    // restoreGeometry refuses, and the computed size below is used.
    if (!PrgConf.Dirs.Configs.Configs.isEmpty()) {
        // size, place and maximised state; the toolbars follow their content instead
        if (restoreGeometry(QByteArray::fromBase64(
                ReadRegString(HKEY_CURRENT_USER, CHIAVE_REGISTRO_FINESTRA, QStringLiteral("Geometria"), {}).toLatin1()))) {
            // saved on a larger screen, or while the window could not be narrower: back inside this one
            if (!isMaximized() && !isFullScreen()) {
                // Only a normal window is moved back inside the screen; setting a geometry on a
                // maximised or full-screen one would disturb that state.
                const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
                if (s)
                    setGeometry(DentroLoSchermo(geometry(), s->availableGeometry(), QSize(0, 0)));
            }
            return;
        }
    }
    // A first start: most of a small laptop screen, centred.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1366, 768);
    // On 1366x768 this gives 1280x720, placed at x = 43 and y = 9, with 30 pixels kept for the
    // title bar. On 800x500 the margins leave 760x460, the minimum raises it to 800x540, and the
    // screen limit brings it back to 800x500. The limit comes last so that the window always fits.
    const QSize dimensione(qMin(1280, area.width() - 40), qMin(720, area.height() - 40));
    resize(dimensione.expandedTo(QSize(800, 540)).boundedTo(area.size()));
    // the position is the frame's: room is left for its title bar
    move(area.left() + (area.width() - width()) / 2, area.top() + qMax(0, (area.height() - height() - 30) / 2));
}

void TMainForm::SalvaGeometria()
{
    // kept in the configuration folder, once it is known
    if (PrgConf.Dirs.Configs.Configs.isEmpty())
        return;
    // saveGeometry returns binary data while the registry value is text. Base64 uses only ASCII
    // characters, so the Latin-1 conversions here and in ImpostaGeometria lose nothing.
    WriteRegString(HKEY_CURRENT_USER, CHIAVE_REGISTRO_FINESTRA, QStringLiteral("Geometria"),
                   QString::fromLatin1(saveGeometry().toBase64()));
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_primoShow)
        return;
    // A window also gets show events later, for instance when restored after being iconified. The
    // flag keeps those from adding a second user label or posting the start message again.
    m_primoShow = false;
    PostaMessaggioMainForm(WM_AVVIO_FORM);
    auto* utente = new QLabel(QStringLiteral("Nome utente: ") + NomeUtenteCorrente(), StatusBarMain);
    utente->setObjectName(QStringLiteral("LabelNomeUtente"));
    StatusBarMain->addPermanentWidget(utente);
    // The product has set its section ids by now.
    ImpostaBarRintraccioImmobili();
    // The 770 has no groups: nothing of them shows.
    if (!PrgConf.SelGruppo.Visibile) {
        BarGruppo->setVisible(false);
        LabelGruppo->hide();
        EditGruppo->hide();
    }
    // the news page is never loaded: it would reach the network at every start
    PrgConf.Impostazioni.Utente.VisualizzaNews = false;
}

// ---------------------------------------------------------------- icons

namespace {

struct TIconaComando {
    int id;
    const char* icona;
};

// Standard freedesktop names, so that any installed theme can answer ("a|b": b where a is missing).
const TIconaComando ICONE_COMANDI[] = {
    {50004, "preferences-system"}, {50007, "system-software-update"}, {50009, "folder-open"},
    {50012, "text-x-generic"}, {50015, "internet-mail"}, {50200, "x-office-document"},
    {50201, "x-office-document"}, {50202, "x-office-document"}, {50300, "preferences-desktop-theme"},
    {50400, "video-x-generic"}, {200, "help-browser"}, {201, "software-update-available"},
    {204, "x-office-document"}, {9009, "x-office-spreadsheet"}, {9350, "x-office-spreadsheet"},
    {9100, "system-search"}, {9102, "system-search"}, {9204, "edit-find"}, {9205, "edit-find-replace"},
    {9206, "network-server"}, {9210, "drive-harddisk"}, {9300, "x-office-address-book"},
    {9301, "document-properties"}, {9302, "user-home"}, {9303, "edit-delete"}, {9304, "edit-delete"},
    {9307, "view-refresh"}, {9406, "document-save-as"}, {9407, "document-open"}, {9503, "help-browser"},
    {9504, "help-browser"}, {9505, "help-browser"}, {9600, "edit-paste"}, {9700, "contact-new"},
    {9701, "system-users"}, {9702, "x-office-spreadsheet"}, {9703, "document-print-preview"},
    {9706, "folder"}, {9707, "folder-open"}, {9709, "accessories-text-editor"},
    {9710, "x-office-document"}, {9711, "document-print"}, {9712, "mail-send-receive"},
    {9715, "mail-send-receive"}, {9728, "mail-send-receive"}, {9729, "internet-web-browser"},
    {9730, "internet-web-browser"}, {9740, "view-refresh"}, {9745, "network-workgroup"},
    {9878, "edit-copy"}, {19906, "document-print"}, {19907, "folder-open"}, {50104, "go-jump"},
    {50070, "system-search"}, {50071, "x-office-spreadsheet"}, {50072, "x-office-spreadsheet"}, {50073, "list-add"},
    {50074, "list-add"}, {50075, "internet-group-chat"}, {50076, "application-exit|system-log-out"},
};

// Consulted only for commands with no icon by id. "Aggiornamento stati" has the id 50055, which
// the first table lacks, so its icon comes from here. The whole caption must match, capitals
// included; renaming a button therefore means changing its row too.
struct TIconaCaption {
    const char* caption;
    const char* icona;
};

// Items without a command id of their own: drop-downs and the window's buttons.
const TIconaCaption ICONE_CAPTION[] = {
    {"Modifica", "accessories-text-editor"}, {"Altri dati", "document-properties"}, {"Nuova", "document-new"},
    {"Selezione", "system-search"}, {"Aggiornamento stati", "view-refresh"},
    {"Rimuovi flag da rivedere", "edit-clear"}, {"Comprimi lista", "list-remove"}, {"Espandi lista", "list-add"},
    {"Programmi installati", "applications-office"}, {"Sito internet", "internet-web-browser"},
    {"Informazioni", "help-browser"}, {"Archivi", "drive-harddisk"}, {"File telematici", "package-x-generic"},
    {"Tema", "preferences-desktop-theme"}, {"Video", "video-x-generic"}, {"Riprese da altri moduli", "edit-paste"},
};

} // namespace

QIcon IconaComando(int Id, const QString& Caption)
{
    const char* nome = nullptr;
    // Ids from 50301 to 50399 return at once, before the tables, so even a matching caption gives
    // them no icon. 50300 and 50400 lie outside both ranges and take theirs from the table.
    if (Id >= 50301 && Id < 50400)
        return QIcon(); // the theme names read on their own
    if (Id > 50400 && Id <= 50450)
        nome = "video-x-generic";
    // The loop does not stop at a match, so with a repeated id the last row would win. A row would
    // also override the name set just above for ids from 50401 to 50450.
    for (const TIconaComando& i : ICONE_COMANDI)
        if (i.id == Id)
            nome = i.icona;
    if (!nome)
        for (const TIconaCaption& c : ICONE_CAPTION)
            if (Caption.trimmed() == QLatin1String(c.caption))
                nome = c.icona;
    // "a|b": the first name the installed themes have
    QIcon icona;
    // Names are tried from left to right until one gives an icon. For
    // "application-exit|system-log-out" the second is asked for only when the first is missing; if
    // neither exists the result is a null icon.
    if (nome)
        for (const QString& n : QString::fromLatin1(nome).split(QLatin1Char('|')))
            if (icona.isNull())
                icona = QIcon::fromTheme(n);
    return icona;
}

void ImpostaTemaIcone()
{
    // Coloured themes first; the desktop's own choice stays when it made one.
    // Platforms without a desktop theme (offscreen, a bare X server) look only in the
    // program's resources: the system's icon folders are added.
    QStringList percorsi = QIcon::themeSearchPaths();
    // Adds the "icons" folders of the standard data locations after the existing paths, skipping
    // those already listed, so Qt's own order of search is kept.
    for (const QString& c : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                      QStandardPaths::LocateDirectory))
        if (!percorsi.contains(c))
            percorsi << c;
    QIcon::setThemeSearchPaths(percorsi);
    const QStringList preferiti{QStringLiteral("Tango"), QStringLiteral("oxygen"), QStringLiteral("Adwaita")};
    QString installato;
    // The preference goes by theme, not by folder: "Tango" in the last folder still beats "oxygen"
    // in the first. A theme counts as installed only if its index.theme exists.
    for (const QString& tema : preferiti) {
        for (const QString& cartella : QIcon::themeSearchPaths())
            if (QFileInfo::exists(cartella + QLatin1Char('/') + tema + QStringLiteral("/index.theme"))) {
                installato = tema;
                break;
            }
        if (!installato.isEmpty())
            break;
    }
    // With none of the three installed the current theme stays as it is; the added search paths
    // remain in force.
    if (installato.isEmpty())
        return;
    // "hicolor" is the base theme that others fall back on, so it counts as no choice, like an
    // empty name. When the desktop did choose a theme, the one found here only fills in the icons
    // that theme lacks.
    const QString attuale = QIcon::themeName();
    if (attuale.isEmpty() || attuale == QLatin1String("hicolor"))
        QIcon::setThemeName(installato);
    else
        QIcon::setFallbackThemeName(installato);
}
