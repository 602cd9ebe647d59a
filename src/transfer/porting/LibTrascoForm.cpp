/*
 * Drives the porting dialog: its ribbon commands choose the shared installation folder, export
 * data to the porting folder and start the outside import program through Importatore. The fiscal
 * commands run their steps inside porting(), which holds the lock and cleans up. The accounting
 * commands first load a list of archives, then export the checked ones, and a separate command
 * imports the result. Long work runs in the window's own thread, so pompa() lets events through,
 * OperazioneInCorso turns away a second command and FInterrompi carries the request to stop.
 * DriveInstallazione is this window's copy of the folder kept in the shared setting.
 */
#include "transfer/porting/LibTrascoForm.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/VirtualTable.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibSistema.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"
#include "telematic/LibPdf.h"
#include "transfer/porting/LibTracciatoAnagrafica.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ATTENDERE = QStringLiteral("Attendere completamento operazioni");
// porting() takes and releases the lock under this one name, so both calls must keep using the
// same constant.
const QString LOCK_TRASCO = QStringLiteral("Lock_Trasco_Dati");

QTableWidget* lista(QWidget* parent, const QStringList& colonne)
{
    auto* t = new QTableWidget(0, int(colonne.size()), parent);
    t->setHorizontalHeaderLabels(colonne);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// An empty path stays empty, so "no folder chosen" does not turn into the root "/". Otherwise
// "/dati" becomes "/dati/" and "/dati/" is returned as it is, which lets callers append a file
// name directly.
QString conBarra(const QString& c)
{
    return c.isEmpty() || c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
}

// The company list keeps where each archive was found beside its name.
constexpr int RUOLO_PERCORSO = Qt::UserRole + 1;

} // namespace

TTrascoForm::TTrascoForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Porting"));
    setObjectName(QStringLiteral("TrascoForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);

    // the ribbon: tabs above groups of buttons
    Schede = new QTabBar(this);
    for (const char* s : {"Installazione", "Porting fiscali", "Porting gestionale", "Altro"})
        Schede->addTab(QString::fromUtf8(s));
    layout->addWidget(Schede);
    Gruppi = new QStackedWidget(this);
    Gruppi->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(Gruppi);

    // The page must already have its layout, since the new group is added to it; nuovaScheda
    // provides one.
    auto gruppo = [](QWidget* scheda, const QString& caption) {
        auto* g = new QGroupBox(caption, scheda);
        g->setAlignment(Qt::AlignHCenter);
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(4, 2, 4, 2);
        scheda->layout()->addWidget(g);
        return g;
    };
    // a group of many commands lays them out on two rows, as a ribbon's small buttons
    auto gruppoDueRighe = [](QWidget* scheda, const QString& caption) {
        auto* g = new QGroupBox(caption, scheda);
        g->setAlignment(Qt::AlignHCenter);
        auto* l = new QGridLayout(g);
        l->setContentsMargins(4, 2, 4, 2);
        l->setSpacing(2);
        scheda->layout()->addWidget(g);
        return g;
    };
    auto bottone = [](QGroupBox* g, QAction* a) {
        auto* b = new QToolButton(g);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The group's layout decides the placement. In a grid the number of items already there
        // gives the cell, filling two rows column by column: the first button goes to row 0,
        // column 0, the second to row 1, column 0, the third to row 0, column 1.
        if (auto* griglia = qobject_cast<QGridLayout*>(g->layout())) {
            const int n = griglia->count();
            griglia->addWidget(b, n % 2, n / 2);
        } else {
            g->layout()->addWidget(b);
        }
        return b;
    };
    // The order of the calls matters: the position a page gets in Gruppi must equal the index of
    // its tab, because AttivaScheda uses one index for both.
    auto nuovaScheda = [this] {
        auto* w = new QWidget(Gruppi);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        Gruppi->addWidget(w);
        return w;
    };
    // Name and function are captured by value because the returned handler runs long after the
    // constructor's locals are gone.
    auto guard = [](const QString& nome, const std::function<void()>& f) {
        return [nome, f] { Guarded(nome, f); };
    };

    // Installazione
    QWidget* s0 = nuovaScheda();
    QGroupBox* g = gruppo(s0, QStringLiteral("Selezione cartella di installazione condivisa"));
    bottone(g, azione(QStringLiteral("Mappa unità"), QStringLiteral("Scegli la cartella di installazione condivisa"),
                      guard(QStringLiteral("Mappa unità"), [this] { MappaUnita(); })));
    bottone(g, azione(QStringLiteral("Reset unità"), QString(), guard(QStringLiteral("Reset unità"), [this] { ResetUnita(); })));
    bottone(g, azione(QStringLiteral("File InfoSetupZR"), QStringLiteral("Apri file di config"),
                      [] { RunShellOpen(NomeFileInfoSetupZR()); }));
    // The folder is looked up at the click and not taken from DriveInstallazione, so the command
    // also works when nothing has been chosen in this window.
    bottone(g, azione(QStringLiteral("File ServerConfig"), QString(), guard(QStringLiteral("File ServerConfig"), [this] {
                          QString d;
                          Importatore.GetDriveInstallazioneDaDLL(d);
                          if (!d.isEmpty())
                              RunShellOpen(conBarra(d) + QString::fromLatin1(CARTELLA_INSTALLAZIONE) +
                                           QString::fromLatin1(FILE_SERVER_CONFIG));
                          else
                              ViewMessaggioTesto(QStringLiteral("Impossibile trovare il file: \"ServerConfig.ini\""),
                                                 QString(), MSG_KIND_INFORMAZIONE);
                      })));
    UtilizzaUnita = new QCheckBox(QStringLiteral("Utilizza cartella già presente"), g);
    g->layout()->addWidget(UtilizzaUnita);
    UnitaDisponibili = new QComboBox(g);
    UnitaDisponibili->setMaxVisibleItems(20);
    UnitaDisponibili->setMinimumContentsLength(24);
    g->layout()->addWidget(UnitaDisponibili);
    g = gruppo(s0, QStringLiteral("Installazione"));
    bottone(g, azione(QStringLiteral("Avvia"), QStringLiteral("Avvia installazione"), guard(QStringLiteral("Avvia"), [this] { Avvia(); })));
    static_cast<QHBoxLayout*>(s0->layout())->addStretch();

    // Porting fiscali
    QWidget* s1 = nuovaScheda();
    g = gruppoDueRighe(s1, QStringLiteral("Porting fiscali"));
    bottone(g, azione(QStringLiteral("Anagrafica e Telematici"), QStringLiteral("Avvia porting anagrafica e telematici"),
                      [this] { PortingAnagraficaTelematici(); }));
    bottone(g, azione(QStringLiteral("Anagrafica"), QStringLiteral("Avvia porting anagrafiche"), [this] { PortingAnagrafica(2); }));
    bottone(g, azione(QStringLiteral("Telematici"), QStringLiteral("Avvia porting telematici"), [this] { PortingTelematici(2); }));
    bottone(g, azione(QStringLiteral("F24"), QStringLiteral("Avvia porting F24"), [this] { PortingF24(2); }));
    bottone(g, azione(QStringLiteral("Immobili"), QStringLiteral("Avvia porting immobili"), [this] { PortingImmobili(2); }));
    {
        auto* menu = new QMenu(this);
        menu->addAction(azione(QStringLiteral("Esporta anagrafica"), QString(), [this] { PortingAnagrafica(0); }));
        menu->addAction(azione(QStringLiteral("EsportaTelematici"), QString(), [this] { PortingTelematici(0); }));
        menu->addAction(azione(QStringLiteral("Esporta F24"), QString(), [this] { PortingF24(0); }));
        menu->addAction(azione(QStringLiteral("Esporta immobili"), QString(), [this] { PortingImmobili(0); }));
        menu->addSeparator();
        menu->addAction(azione(QStringLiteral("Importa anagrafica"), QString(), [this] { PortingAnagrafica(1); }));
        menu->addAction(azione(QStringLiteral("Importa telematici"), QString(), [this] { PortingTelematici(1); }));
        // PortingF24 has no step for mode 1, so this entry stays disabled; enabling it alone would
        // import nothing.
        QAction* f24 = azione(QStringLiteral("Importa F24"), QString(), [this] { PortingF24(1); });
        f24->setEnabled(false);
        menu->addAction(f24);
        menu->addAction(azione(QStringLiteral("Importa immobili"), QString(), [this] { PortingImmobili(1); }));
        auto* avanzate = new QToolButton(g);
        avanzate->setText(QStringLiteral("Avanzate"));
        avanzate->setMenu(menu);
        avanzate->setPopupMode(QToolButton::InstantPopup);
        // This button carries a menu instead of an action, so it cannot go through bottone and
        // repeats its cell computation. The static cast relies on the group coming from
        // gruppoDueRighe.
        auto* griglia = static_cast<QGridLayout*>(g->layout());
        const int n = griglia->count();
        griglia->addWidget(avanzate, n % 2, n / 2);
    }
    // This action and the next two are placed on both porting pages. The buttons share one
    // QAction, so enabling or disabling it changes both places at once.
    QAction* verifica = azione(QStringLiteral("Verifica prerequisiti"), QString(),
                               guard(QStringLiteral("Verifica prerequisiti"), [this] { VerificaPrerequisiti(); }));
    QAction* apriCartella = azione(QStringLiteral("Apri cartella di porting"), QString(), [] {
        // The folder is made first so that there is something to open before the first export;
        // mkpath accepts a folder that already exists.
        QDir().mkpath(CartellaPorting());
        RunShellOpen(CartellaPorting());
    });
    QAction* interrompi = azione(QStringLiteral("Interrompi"), QString(), [this] { InterrompiClick(); });
    bottone(g, verifica);
    bottone(g, apriCartella);
    bottone(g, interrompi);
    static_cast<QHBoxLayout*>(s1->layout())->addStretch();

    // Porting gestionale
    QWidget* s2 = nuovaScheda();
    GruppoSelezione = gruppo(s2, QStringLiteral("Selezione"));
    {
        auto* griglia = new QVBoxLayout;
        // Builds one row of caption, edit field and two buttons. The edit pointer is passed by
        // reference because the field is created here and must end up in the caller's member.
        auto campo = [this](QVBoxLayout* l, const QString& caption, QLineEdit*& edit, const QString& hintMod,
                            const QString& hintCarica, const std::function<void()>& modifica,
                            const std::function<void()>& carica) {
            auto* riga = new QHBoxLayout;
            riga->addWidget(new QLabel(caption, GruppoSelezione));
            edit = new QLineEdit(GruppoSelezione);
            edit->setMinimumWidth(160);
            riga->addWidget(edit, 1);
            auto* b1 = new QToolButton(GruppoSelezione);
            b1->setText(QStringLiteral("..."));
            b1->setToolTip(hintMod);
            connect(b1, &QToolButton::clicked, this, [modifica] { Guarded(QStringLiteral("Selezione"), modifica); });
            auto* b2 = new QToolButton(GruppoSelezione);
            b2->setText(QStringLiteral("↺"));
            b2->setToolTip(hintCarica);
            connect(b2, &QToolButton::clicked, this, [carica] { Guarded(QStringLiteral("Selezione"), carica); });
            riga->addWidget(b1);
            riga->addWidget(b2);
            l->addLayout(riga);
        };
        // These handlers use ListaAziende, which is created further down. That works because they
        // capture only the form and read the member when the button is clicked.
        campo(griglia, QStringLiteral("Nome server:"), NomeServer, QStringLiteral("Modifica nome server"),
              QStringLiteral("Carica nome server preimpostato"),
              [this] {
                  // The dialog edits a copy, so cancelling it or entering only blanks leaves the
                  // server name as it was.
                  QString v = NomeServer->text();
                  if (ViewInputMessaggio(QStringLiteral("Inserire nome server o indirizzo TCP/IP"), QString(), v, INPUT_EDIT,
                                         {}, MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, BTN_OK) == MR_OK &&
                      !v.trimmed().isEmpty())
                      NomeServer->setText(v.trimmed());
                  ListaAziende->setFocus();
              },
              [this] {
                  NomeServer->setText(NomeServerRegistro());
                  ListaAziende->setFocus();
              });
        campo(griglia, QStringLiteral("Percorso dati:"), PercorsoDati, QStringLiteral("Seleziona percorso dati"),
              QStringLiteral("Carica percorso dati preimpostato"),
              [this] {
                  // An empty choice keeps the present path, but the archive list is loaded again
                  // in either case.
                  const QString c = GetSelDirectory(PercorsoDati->text(), QStringLiteral("Selezione percorso dati gestionale"));
                  if (!c.isEmpty())
                      PercorsoDati->setText(conBarra(c));
                  ListaAziende->setFocus();
                  CaricaArchiviGestionale();
              },
              [this] {
                  PercorsoDati->setText(PercorsoDatiPreimpostato());
                  ListaAziende->setFocus();
                  CaricaArchiviGestionale();
              });
        static_cast<QHBoxLayout*>(GruppoSelezione->layout())->addLayout(griglia);
        bottone(GruppoSelezione, azione(QStringLiteral("Carica archivi"), QString(),
                                        guard(QStringLiteral("CaricaArchiviGestionale"), [this] { CaricaArchiviGestionale(); })));
        bottone(GruppoSelezione, azione(QStringLiteral("Seleziona tutto"), QStringLiteral("Seleziona tutti"),
                                        [this] { SelezionaArchivi(true); }));
        bottone(GruppoSelezione, azione(QStringLiteral("Deseleziona tutti"), QStringLiteral("DeselezionaTutti"),
                                        [this] { SelezionaArchivi(false); }));
    }
    g = gruppoDueRighe(s2, QStringLiteral("Porting"));
    bottone(g, verifica);
    bottone(g, azione(QStringLiteral("Avvia esportazione"), QString(), [this] { AvviaEsportazione(); }));
    bottone(g, azione(QStringLiteral("Visualizza file di esportazione"), QString(),
                      [] { RunShellOpen(NomeFileExcelTrasco(QString::fromLatin1(TABELLA_OMN_ANA))); }));
    bottone(g, azione(QStringLiteral("Avvia importazione"), QString(), [this] { AvviaImportazione(); }));
    bottone(g, apriCartella);
    bottone(g, interrompi);
    static_cast<QHBoxLayout*>(s2->layout())->addStretch();

    // Altro
    QWidget* s3 = nuovaScheda();
    g = gruppo(s3, QStringLiteral("Comando"));
    bottone(g, azione(QStringLiteral("Crea Database"), QString(), [] {}));
    bottone(g, azione(QStringLiteral("Elimina Database"), QString(), [] {}));
    static_cast<QHBoxLayout*>(s3->layout())->addStretch();

    // pages
    Pagine = new QStackedWidget(this);
    // The pages below must be added in the order of the tabs, as AttivaScheda selects tab, ribbon
    // group and page with the same index.
    layout->addWidget(Pagine, 1);
    {
        auto* p = new QWidget(Pagine);
        auto* l = new QVBoxLayout(p);
        LabelUnita = new QLabel(QStringLiteral("Unità di installazione:"), p);
        l->addWidget(LabelUnita);
        MemoInstallazione = new QPlainTextEdit(p);
        MemoInstallazione->setReadOnly(true);
        MemoInstallazione->setPlainText(QStringLiteral(
            "Su questo sistema le lettere di unità e la mappatura delle unità di rete non esistono: l'installazione "
            "condivisa è una cartella che tutte le postazioni raggiungono (una condivisione di rete montata è "
            "semplicemente un percorso). \"Mappa unità\" sceglie quella cartella.\n"
            "Il programma di importazione, il programma di installazione e i programmi fiscali precedenti sono "
            "programmi Windows: se non sono presenti nella cartella dell'applicazione il porting lo segnala e si "
            "interrompe."));
        l->addWidget(MemoInstallazione, 1);
        Pagine->addWidget(p);
    }
    {
        auto* p = new QWidget(Pagine);
        auto* l = new QVBoxLayout(p);
        InfoFiscali = new QLabel(QStringLiteral("Porting fiscali"), p);
        l->addWidget(InfoFiscali);
        ListaFiscali = lista(p, {QStringLiteral("Descrizione"), QStringLiteral("Totale"), QStringLiteral("Note")});
        ListaFiscali->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ListaFiscali->setColumnWidth(0, 420);
        l->addWidget(ListaFiscali, 1);
        Pagine->addWidget(p);
    }
    {
        auto* p = new QWidget(Pagine);
        auto* l = new QVBoxLayout(p);
        InfoGestionale = new QLabel(QStringLiteral("Porting gestionale"), p);
        l->addWidget(InfoGestionale);
        // The column order is fixed by aggiungiAzienda and by the numbers used in the export: 0 is
        // the check box, 4 the archive and 5 the result of the run.
        ListaAziende = lista(p, {QStringLiteral("Selezione"), QStringLiteral("Codice"), QStringLiteral("Azienda"),
                                 QStringLiteral("Modulo"), QStringLiteral("Archivio"), QStringLiteral("Elaborate")});
        ListaAziende->setColumnWidth(2, 260);
        SpuntaSuTuttaLaCella(ListaAziende, 0);
        ListaAziende->setColumnWidth(4, 200);
        l->addWidget(ListaAziende, 1);
        Pagine->addWidget(p);
    }
    {
        auto* p = new QWidget(Pagine);
        auto* l = new QVBoxLayout(p);
        l->addWidget(new QLabel(QStringLiteral("Percorso dati:"), p));
        l->addWidget(lista(p, {QStringLiteral("Comando"), QStringLiteral("Esito")}), 1);
        Pagine->addWidget(p);
    }

    auto* barra = new QHBoxLayout;
    // Panel 1 shows the long progress texts, so it gets the larger minimum width and takes the
    // spare space.
    for (int i = 0; i < 4; ++i) {
        Pannelli[i] = new QLabel(this);
        Pannelli[i]->setFrameShape(QFrame::StyledPanel);
        Pannelli[i]->setMinimumWidth(i == 1 ? 300 : 140);
        barra->addWidget(Pannelli[i], i == 1 ? 1 : 0);
    }
    layout->addLayout(barra);

    // Connected only after both stacks are filled: QTabBar already emits currentChanged when its
    // first tab is added, and AttivaScheda would then use stacks that do not exist yet.
    connect(Schede, &QTabBar::currentChanged, this, [this](int i) { AttivaScheda(i); });
    // Switching either way forgets the folder chosen in this window but leaves the shared setting
    // alone. The box offers the folder stored there, with nothing selected, so the user still has
    // to pick it. While the box is in use, the commands that map and reset the folder are
    // disabled.
    connect(UtilizzaUnita, &QCheckBox::toggled, this, [this](bool on) {
        UnitaDisponibili->clear();
        DriveInstallazione.clear();
        LabelUnita->setText(QStringLiteral("Unità di installazione:"));
        const QString univoco = LeggiDriveUnivoco();
        if (!univoco.isEmpty())
            UnitaDisponibili->addItem(univoco);
        UnitaDisponibili->setCurrentIndex(-1);
        Comando(QStringLiteral("Mappa unità"))->setEnabled(!on);
        Comando(QStringLiteral("Reset unità"))->setEnabled(!on);
        UnitaDisponibili->setEnabled(on);
    });
    // The activated signal comes from a user's choice, not from the clear and setCurrentIndex
    // calls above, so refilling the box does not write the shared setting.
    connect(UnitaDisponibili, &QComboBox::activated, this, [this](int i) {
        const QString c = UnitaDisponibili->itemText(i);
        if (c.isEmpty())
            return;
        if (QFileInfo(c).isDir()) {
            DriveInstallazione = conBarra(c);
            LabelUnita->setText(QStringLiteral("Unità di installazione: ") + DriveInstallazione);
        } else {
            // A stored path that is no longer a folder is dropped, and the line after this branch
            // then empties the shared setting as well.
            DriveInstallazione.clear();
        }
        ScriviDriveUnivoco(DriveInstallazione);
    });
    // A new check box is already unchecked, so this call emits no toggled signal and the handler
    // above does not run; the combo box therefore has to be disabled separately.
    UtilizzaUnita->setChecked(false);
    UnitaDisponibili->setEnabled(false);
    AttivaScheda(0);
    resize(1180, 600);
}

TTrascoForm::~TTrascoForm() = default;

// Creates a command owned by the dialog and registers it under its caption. The caption is also
// the object name and the key for Comando, so two commands must not share one. The handler is
// copied into the connection and runs through Guarded under the same name.
QAction* TTrascoForm::azione(const QString& Caption, const QString& Hint, const std::function<void()>& Gestore)
{
    auto* a = new QAction(Caption, this);
    a->setObjectName(Caption);
    if (!Hint.isEmpty())
        a->setToolTip(Hint);
    connect(a, &QAction::triggered, this, [Caption, Gestore] { Guarded(Caption, Gestore); });
    FComandi.insert(Caption, a);
    return a;
}

// Gives a null pointer for an unknown caption. The callers in this code use the result without a
// test, so a caption changed where the command is created must be changed in those lookups too.
QAction* TTrascoForm::Comando(const QString& Caption) const
{
    return FComandi.value(Caption);
}

// Handles pending events in the middle of an operation, which is how a click on "Interrompi" gets
// through. Other commands can arrive the same way, so long operations must set OperazioneInCorso
// to have them refused.
void TTrascoForm::pompa()
{
    Ui().processEvents(false);
}

// Panels are numbered 0 to 3; another number is ignored.
void TTrascoForm::ImpostaPannello(int Pannello, const QString& Testo)
{
    if (Pannello >= 0 && Pannello < 4)
        Pannelli[Pannello]->setText(Testo);
}

// repaint draws at once, while update would wait for the event loop, which a running operation
// holds up.
void TTrascoForm::Ridisegna()
{
    repaint();
}

// Returns the old row count, which is the index of the new row: 0 in an empty list. The caller
// keeps it for ImpostaNote, and it stays valid until porting() empties the list for the next run.
int TTrascoForm::AggiungiRiga(const QString& Descrizione)
{
    const int r = ListaFiscali->rowCount();
    ListaFiscali->insertRow(r);
    ListaFiscali->setItem(r, 0, new QTableWidgetItem(Descrizione));
    auto* totale = new QTableWidgetItem;
    totale->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ListaFiscali->setItem(r, 1, totale);
    // The empty note item has to exist, because ImpostaNote writes to it without testing for null.
    ListaFiscali->setItem(r, 2, new QTableWidgetItem);
    ListaFiscali->setCurrentCell(r, 0);
    ListaFiscali->scrollToItem(ListaFiscali->item(r, 0));
    ListaFiscali->repaint();
    return r;
}

// An index outside the list is ignored, which covers a negative "no row" value as well as a row
// that has since been cleared.
void TTrascoForm::ImpostaNote(int Riga, const QString& Note)
{
    if (Riga >= 0 && Riga < ListaFiscali->rowCount())
        ListaFiscali->item(Riga, 2)->setText(Note);
}

void TTrascoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The starting values are loaded at the first showing only, so hiding and showing the window
    // again keeps what the user has typed.
    if (FMostrato)
        return;
    FMostrato = true;
    // The window is positioned only when it has a parent; TrascoForm may open it without one.
    if (parentWidget())
        PosizionaForm(this, true, true);
    Schede->setCurrentIndex(0);
    AttivaScheda(0);
    NomeServer->setText(NomeServerPreimpostato());
    PercorsoDati->setText(PercorsoDatiPreimpostato());
    const QString univoco = LeggiDriveUnivoco();
    // The stored folder is taken over only while it can be reached. Otherwise DriveInstallazione
    // stays empty and Avvia asks for a folder to be mapped.
    if (!univoco.isEmpty() && QFileInfo(univoco).isDir()) {
        DriveInstallazione = conBarra(univoco);
        LabelUnita->setText(QStringLiteral("Unità di installazione: ") + DriveInstallazione);
    }
}

// Brings the tab, the ribbon group and the page to the same index, whether the change came from a
// click or from code.
void TTrascoForm::AttivaScheda(int Indice)
{
    if (Indice < 0 || Indice > 3)
        return;
    // This emits currentChanged and so calls the method once more from within. The nested call
    // finds the index already equal and does not recurse further; the outer call then repeats the
    // same settings without effect.
    if (Schede->currentIndex() != Indice)
        Schede->setCurrentIndex(Indice);
    // only the page shown counts for the window's size: the widest ribbon page would
    // otherwise push the window past the screen
    for (QStackedWidget* pila : {Gruppi, Pagine})
        for (int i = 0; i < pila->count(); ++i)
            pila->widget(i)->setSizePolicy(i == Indice ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                           i == Indice ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    Gruppi->setCurrentIndex(Indice);
    Pagine->setCurrentIndex(Indice);
    // The ribbon's height depends on the visible group, so its size is computed again after the
    // switch.
    Gruppi->adjustSize();
}

// The window must outlive a running operation, whose code and cleanup objects still use its
// members, so closing is refused until OperazioneInCorso is false.
void TTrascoForm::closeEvent(QCloseEvent* event)
{
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject without a close event, so the same test is needed here
// as well.
void TTrascoForm::reject()
{
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    QDialog::reject();
}

// Stops nothing by itself: it sets FInterrompi, and the running loops notice it at their next
// check. A running operation goes on unless the user confirms with yes.
void TTrascoForm::InterrompiClick()
{
    if (OperazioneInCorso &&
        ViewQueryMessaggio(QStringLiteral("Interrompere l'operazione corrente?"), QString(), MSG_KIND_ATTENZIONE,
                           {BTN_SI, BTN_NO}, BTN_SI) != MR_YES)
        return;
    FInterrompi = true;
}

// ---------------------------------------------------------------- fiscal porting

bool TTrascoForm::porting(const QString& Nome, bool ConInfo, const std::function<bool()>& Passi)
{
    // Frame for the fiscal commands: it refuses a second operation, takes the lock, runs Passi and
    // reports how it went. Passi returns false to mean interrupted, and that result is both
    // returned and shown in the closing message.
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    // The lock comes before the cleanup object below. If it cannot be had, the method leaves
    // without running a cleanup that would release a lock it does not hold.
    if (!StartLockOperazione(LOCK_TRASCO, QStringLiteral("Trascodifica dati in corso..."), true))
        return false;
    OperazioneInCorso = true;
    bool ok = false;
    // Runs on each way out from here, including an exception in Passi. It holds a reference to ok,
    // so it sees the final result; after an exception ok is still false and the message says
    // "interrotta".
    struct TFine {
        TTrascoForm* f;
        const QString& nome;
        bool con;
        bool& ok;
        ~TFine()
        {
            EndLockOperazione(LOCK_TRASCO);
            f->FInterrompi = false;
            if (con)
                f->InfoFiscali->setText(QStringLiteral("Porting fiscali"));
            f->Comando(QStringLiteral("Interrompi"))->setEnabled(false);
            f->pompa();
            ViewMessaggioTesto(QStringLiteral("Porting \"") + nome +
                                   (ok ? QStringLiteral("\" completata") : QStringLiteral("\" interrotta")),
                               QString(), MSG_KIND_INFORMAZIONE);
            // Cleared last: pompa and the message above let events through, and a command arriving
            // then must still be refused.
            f->OperazioneInCorso = false;
        }
    } fine{this, Nome, ConInfo, ok};
    ListaFiscali->setRowCount(0);
    ListaFiscali->setFocus();
    ListaFiscali->repaint();
    if (ConInfo)
        InfoFiscali->setText(QStringLiteral("Porting fiscali"));
    // A request left over from before must not stop the new run at its first check, so the flag is
    // reset before "Interrompi" is enabled and events are handled.
    FInterrompi = false;
    Comando(QStringLiteral("Interrompi"))->setEnabled(true);
    pompa();
    ok = Passi();
    return ok;
}

// Finds the installation folder for an import and shows it after the given text, for example
// "Porting fiscali su drive: /mnt/zr/". An empty result and the word "Errore" both mean that there
// is no usable folder; the label then stays as it was and the caller ends its steps.
bool TTrascoForm::drive(QString& Drive, const QString& PrefissoInfo)
{
    Importatore.GetDriveInstallazione(Drive);
    if (Drive.isEmpty() || Drive == QLatin1String("Errore"))
        return false;
    InfoFiscali->setText(PrefissoInfo + Drive);
    return true;
}

// Runs the earlier programs one after another and stops at the first failure; what the previous
// ones wrote is not removed. The index passed on ties each program to its entry in
// TelematiciPrecedenti.
bool TTrascoForm::esportaTelematici()
{
    const auto& t = TelematiciPrecedenti();
    for (int i = 0; i < t.size(); ++i)
        if (!Importatore.GeneraTelematicoProgramma(conBarra(PrgConf.Dirs.App) + QString::fromLatin1(t[i].Programma),
                                                   QString(), i))
            return false;
    return true;
}

// Goes through the same list with the same indexes as esportaTelematici, so each file is imported
// with the type of its own entry. It ends at the first failure, without undoing the imports
// already done.
bool TTrascoForm::importaTelematici(const QString& Drive)
{
    const auto& t = TelematiciPrecedenti();
    for (int i = 0; i < t.size(); ++i)
        if (!Importatore.ImportaTelematicoDaDLL(Drive, i, QString::fromLatin1(t[i].TipoImportazione)))
            return false;
    return true;
}

// Mode 0 exports, 1 imports and 2 does both; another value runs no step and counts as completed.
// In mode 2 the export comes first because the import reads the file it writes, and a failed
// export keeps an older file from being imported.
bool TTrascoForm::PortingAnagrafica(int Modo)
{
    return porting(QStringLiteral("Anagrafica"), true, [this, Modo] {
        if (Modo < 0 || Modo > 2)
            return true;
        if ((Modo == 0 || Modo == 2) && !EsportaTrascoAnagraficaZRToFile(*this))
            return false;
        if (Modo == 1 || Modo == 2) {
            // The folder is looked up only when an import is due, so a plain export works without
            // an installation. In mode 2 a missing folder ends the run, but the exported file
            // remains.
            QString d;
            if (!drive(d, QStringLiteral("Porting fiscali su drive: ")))
                return false;
            return Importatore.ImportaAnagraficaDaDLL(d);
        }
        return true;
    });
}

// The modes are those of PortingAnagrafica. In mode 2 the whole set is exported before the first
// import, so one program that fails leaves nothing imported by this run.
bool TTrascoForm::PortingTelematici(int Modo)
{
    return porting(QStringLiteral("Telematici"), true, [this, Modo] {
        if (Modo < 0 || Modo > 2)
            return true;
        if ((Modo == 0 || Modo == 2) && !esportaTelematici())
            return false;
        if (Modo == 1 || Modo == 2) {
            QString d;
            if (!drive(d, QStringLiteral("Porting fiscali su drive: ")))
                return false;
            return importaTelematici(d);
        }
        return true;
    });
}

// Only modes 0 and 2 have a step, the export. ConInfo is false, so porting() leaves the label
// above the list alone.
bool TTrascoForm::PortingF24(int Modo)
{
    return porting(QStringLiteral("Crediti F24"), false, [this, Modo] {
        if (Modo == 0 || Modo == 2)
            return EsportaTrascoF24ZRToFile(*this);
        return true;
    });
}

bool TTrascoForm::PortingImmobili(int Modo)
{
    return porting(QStringLiteral("Immobili"), true, [this, Modo] {
        // Shows the text without a folder during the export; drive() completes it when the import
        // begins.
        InfoFiscali->setText(QStringLiteral("Porting fiscali su drive: "));
        if (Modo < 0 || Modo > 2)
            return true;
        if ((Modo == 0 || Modo == 2) && !EsportaTrascoImmobiliZRToFile(*this))
            return false;
        if (Modo == 1 || Modo == 2) {
            QString d;
            if (!drive(d, QStringLiteral("Porting fiscali su drive: ")))
                return false;
            return Importatore.ImportaImmobiliDaDLL(d);
        }
        return true;
    });
}

// Both exports are finished before the installation folder is looked up or anything is imported,
// so a failure in the first half leaves the target untouched by this run. The registry is imported
// before the telematic files, and only if that succeeds are they imported.
bool TTrascoForm::PortingAnagraficaTelematici()
{
    return porting(QStringLiteral("Anagrafica e Telematici"), true, [this] {
        InfoFiscali->setText(QStringLiteral("Esportazione anagrafiche in corso..."));
        if (!EsportaTrascoAnagraficaZRToFile(*this))
            return false;
        InfoFiscali->setText(QStringLiteral("Esportazione telematici in corso..."));
        if (!esportaTelematici())
            return false;
        QString d;
        if (!drive(d, QStringLiteral("Porting fiscali in corso... su drive: ")))
            return false;
        if (!Importatore.ImportaAnagraficaDaDLL(d))
            return false;
        // The folder found above serves both imports, so they go to the same installation.
        return importaTelematici(d);
    });
}

// ---------------------------------------------------------------- installation

void TTrascoForm::MappaUnita()
{
    ScriviInfoXSetupZR();
    const QString attuale = LeggiDriveUnivoco();
    const QString c = GetSelDirectory(attuale, QStringLiteral("Selezione cartella di installazione condivisa"));
    // An empty choice changes neither the shared setting nor this window's folder.
    if (c.isEmpty())
        return;
    // Stored with the trailing slash because later code appends directly: "/mnt/zr/" plus
    // "Tazo-Std/" gives "/mnt/zr/Tazo-Std/". The shared setting and the window's copy are changed
    // together so that they agree.
    ScriviDriveUnivoco(conBarra(c));
    DriveInstallazione = conBarra(c);
    LabelUnita->setText(QStringLiteral("Unità di installazione: ") + DriveInstallazione +
                        (IsDiscoLocale(DriveInstallazione) ? QStringLiteral(" - Disco locale")
                                                           : QStringLiteral(" - Disco di rete")));
}

// Empties the shared setting, which the other workstations read too, and then this window's copy.
// The folder and its contents are not touched here.
void TTrascoForm::ResetUnita()
{
    ScriviDriveUnivoco(QString());
    LabelUnita->setText(QStringLiteral("Unità di installazione:"));
    DriveInstallazione.clear();
}

void TTrascoForm::Avvia()
{
    // The test looks at this window's copy, not at the shared setting. Toggling the check box
    // empties that copy, so a folder has to be picked again before the installation can start.
    if (DriveInstallazione.isEmpty()) {
        ViewMessaggio({QStringLiteral("Unità di installazione non assegnata."),
                       QStringLiteral("Prima di avviare l'installazione è necessario mappare l'unità")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    OperazioneInCorso = true;
    InstallazioneZR(DriveInstallazione);
    OperazioneInCorso = false;
    // Drops a stop request made during the installation, so that it does not reach the next
    // operation.
    FInterrompi = false;
}

// Reports the folder when one is found; for an empty result or "Errore" it shows no message of its
// own.
void TTrascoForm::VerificaPrerequisiti()
{
    QString d;
    Importatore.GetDriveInstallazione(d);
    if (!d.isEmpty() && d != QLatin1String("Errore"))
        ViewMessaggioTesto(QStringLiteral("Unità di installazione Morindo - Trevul: ") + d, QString(), MSG_KIND_INFORMAZIONE);
}

// ---------------------------------------------------------------- accounting porting

void TTrascoForm::SelezionaArchivi(bool Valore)
{
    if (ListaAziende->rowCount() == 0)
        return;
    // Drawing is suspended while the rows change, so a long list is painted once at the end and
    // not row by row.
    ListaAziende->setUpdatesEnabled(false);
    for (int r = 0; r < ListaAziende->rowCount(); ++r)
        ListaAziende->item(r, 0)->setCheckState(Valore ? Qt::Checked : Qt::Unchecked);
    ListaAziende->setUpdatesEnabled(true);
}

// Adds an unchecked row, so an archive is exported only after the user selects it. The four texts
// and the empty result go one column to the right of their position in the list, after the check
// box: Archivio is at index 3 and lands in column 4.
void TTrascoForm::aggiungiAzienda(const TAziendaGestionale& a)
{
    const int r = ListaAziende->rowCount();
    ListaAziende->insertRow(r);
    auto* sel = new QTableWidgetItem;
    sel->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    sel->setCheckState(Qt::Unchecked);
    ListaAziende->setItem(r, 0, sel);
    const QStringList valori{a.Codice, a.Azienda, a.Modulo, a.Archivio, QString()};
    for (int c = 0; c < valori.size(); ++c) {
        auto* it = new QTableWidgetItem(valori[c]);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ListaAziende->setItem(r, c + 1, it);
    }
    // The full path is kept out of sight on the archive's item, because the name alone does not
    // tell which folder it came from. The export reads it back with the same role.
    ListaAziende->item(r, 4)->setData(RUOLO_PERCORSO, a.Percorso);
}

// Fills the list in one of two ways. The company list in the common data is tried first; if that
// cannot be read, the user picks a folder and its archives are opened one by one to see which hold
// registries.
void TTrascoForm::CaricaArchiviGestionale()
{
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    ImpostaPannello(0, QStringLiteral("Totale aziende: 0"));
    // Trimmed and closed with a slash here, since the export later appends archive names to this
    // text.
    PercorsoDati->setText(conBarra(PercorsoDati->text().trimmed()));
    ListaAziende->setRowCount(0);
    ListaAziende->setFocus();
    ListaAziende->repaint();
    pompa();
    OperazioneInCorso = true;
    // Runs also on the early return and after an exception, so the connection is closed and the
    // window accepts commands again in those cases too.
    struct TFine {
        TTrascoForm* f;
        ~TFine()
        {
            f->FFirebird.Disconnetti();
            f->ImpostaPannello(1, QString());
            f->OperazioneInCorso = false;
        }
    } fine{this};
    try {
        const QString server = NomeServer->text().trimmed();
        QVector<TAziendaGestionale> aziende;
        if (LeggiAziendeDatiComuni(FFirebird, server, PercorsoDati->text(), aziende, false)) {
            for (const auto& a : aziende)
                aggiungiAzienda(a);
            ImpostaPannello(0, QStringLiteral("Totale aziende: ") + IntToStr(aziende.size()));
        } else {
            pompa();
            const QString cartella =
                GetSelDirectory(PercorsoDati->text(), QStringLiteral("Selezione percorso dati archivi gestionale"));
            if (cartella.isEmpty())
                return;
            QStringList file = QDir(cartella).entryList({QStringLiteral("*.gdb"), QStringLiteral("*.GDB")}, QDir::Files,
                                                        QDir::Name | QDir::IgnoreCase);
            // A file that both patterns return would otherwise be opened and listed twice.
            file.removeDuplicates();
            ImpostaPannello(1, QStringLiteral("Caricamento aziende in corso..."));
            for (int i = 0; i < file.size(); ++i) {
                ImpostaPannello(1, QStringLiteral("Caricamento aziende in corso...") + IntToStr(i + 1) +
                                       QStringLiteral(" di ") + IntToStr(file.size()) + QStringLiteral(" - ") + file[i]);
                Ridisegna();
                // each archive is opened where it was found
                const QString percorso = conBarra(cartella) + file[i];
                // For an archive that does not open, yes ends the search and keeps the rows found
                // so far, while no skips just this file.
                if (!FFirebird.Connetti(server, percorso)) {
                    if (ViewQueryMessaggio(QStringLiteral("Interrompere l'operazione corrente?"), QString(),
                                           MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_SI) == MR_YES)
                        break;
                    continue;
                }
                // An archive is listed only if it has both registry tables; one that lacks either
                // is passed over without a message.
                const bool registri = FFirebird.EsisteTabella(QStringLiteral("anagraficasocieta"), true) &&
                                      FFirebird.EsisteTabella(QStringLiteral("anagrafica"), true);
                // The same connection object serves the next file, so it is closed before the
                // result is judged and on both paths.
                FFirebird.Disconnetti();
                if (!registri)
                    continue;
                pompa();
                if (FInterrompi)
                    break;
                // Only the file is known on this path: its name stands in for the company, and
                // code and module stay empty. The path must be stored because the chosen folder
                // can differ from the one in PercorsoDati.
                TAziendaGestionale a;
                a.Azienda = file[i];
                a.Archivio = file[i];
                a.Percorso = percorso;
                aggiungiAzienda(a);
            }
            ImpostaPannello(0, QStringLiteral("Totale aziende: ") + IntToStr(file.size()));
        }
        ListaAziende->setFocus();
        if (ListaAziende->rowCount() > 0)
            ListaAziende->setCurrentCell(0, 0);
    } catch (...) {
        LogEccezione(QStringLiteral("CaricaArchiviGestionale"));
    }
}

// Collects the registries of the checked archives in a virtual table, copies it to the temporary
// table "#OMN_ANA" and exports that to the Excel file. Values that were shortened and registries
// left out are listed in a PDF report.
void TTrascoForm::AvviaEsportazione()
{
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (ListaAziende->rowCount() == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun archivio presente"), QString(), MSG_KIND_ATTENZIONE);
        return;
    }
    // Declared before the cleanup object, which refers to them: it sees the values they have on
    // leaving, and they outlive it.
    TVirtualTable* tabella = nullptr;
    bool tabellaTemp = false;
    FileReport.clear();
    struct TFine {
        TTrascoForm* f;
        TVirtualTable*& t;
        bool& temp;
        ~TFine()
        {
            f->FFirebird.Disconnetti();
            UnlockTabella(t);
            f->Report.clear();
            // The temporary table is dropped only if this run created it, and only here, after the
            // Excel export has finished with it.
            if (temp)
                EliminaTabella(QString::fromLatin1(TABELLA_OMN_ANA));
            f->InfoGestionale->setText(QStringLiteral("Porting gestionale"));
            for (int i = 1; i < 4; ++i)
                f->ImpostaPannello(i, QString());
            f->GruppoSelezione->setEnabled(true);
            f->OperazioneInCorso = false;
            f->FInterrompi = false;
        }
    } fine{this, tabella, tabellaTemp};
    try {
        ListaAziende->setSelectionMode(QAbstractItemView::NoSelection);
        pompa();
        OperazioneInCorso = true;
        InfoGestionale->setText(QStringLiteral("Esportazione anagrafica gestionale in corso..."));
        GruppoSelezione->setEnabled(false);
        // One definition serves the virtual and the temporary table, so the copy between them
        // finds the same columns and widths.
        const TListaCampiDef campi = CreaListaCampi(CampiTracciatoAnagrafica());
        tabella = CreaTabellaVirtuale(campi);
        if (!tabella)
            return;
        ListaAziende->setFocus();
        pompa();
        Report.clear();
        TLettoreGestionale lettore(FFirebird, *this);
        const QString server = NomeServer->text().trimmed();
        const int righe = ListaAziende->rowCount();
        // A stop request is looked at between archives. It ends the reading, but the rows already
        // collected still go on to the report and the export steps below.
        for (int r = 0; r < righe && !FInterrompi; ++r) {
            ListaAziende->setCurrentCell(r, 0);
            ListaAziende->scrollToItem(ListaAziende->item(r, 0));
            if (ListaAziende->item(r, 0)->checkState() != Qt::Checked)
                continue;
            const QString archivio = ListaAziende->item(r, 4)->text();
            QString percorso = ListaAziende->item(r, 4)->data(RUOLO_PERCORSO).toString();
            // Rows without a stored path fall back to the data folder: "/dati/" and "A01.gdb" give
            // "/dati/A01.gdb".
            if (percorso.isEmpty())
                percorso = conBarra(PercorsoDati->text()) + archivio;
            ImpostaPannello(1, QStringLiteral("Azienda: ") + IntToStr(r + 1) + QStringLiteral(" di ") + IntToStr(righe) +
                                   QStringLiteral(" - ") + archivio);
            Ridisegna();
            pompa();
            const int letti = lettore.ElaboraAzienda(tabella, server, percorso, archivio);
            // A negative count means the archive gave no result, so the last column stays as it
            // is; zero is a valid count and is shown.
            if (letti >= 0)
                ListaAziende->item(r, 5)->setText(QStringLiteral("Anagrafiche: ") + IntToStr(letti));
            // The virtual table keeps growing over the archives, so this is the running total and
            // not the count of the last one.
            ImpostaPannello(3, QStringLiteral("Totale anagrafiche: ") + IntToStr(tabella->RecordCount()));
        }
        Report = lettore.Report;
        // Taken once, so the time in the report's file name and the one in its heading agree.
        const QDateTime ora = QDateTime::currentDateTime();
        const QString nomeReport = CartellaPorting() + QStringLiteral("ReportGestionale_") + GetStringaDataOra(false, ora) +
                                   QStringLiteral(".pdf");
        // A report is made when registries were left out or values were shortened; with neither
        // there is no PDF, and FileReport stays empty from the reset at the start.
        if (!Report.isEmpty() || !lettore.Troncati.isEmpty()) {
            QStringList righeReport;
            if (!Report.isEmpty())
                righeReport << QStringLiteral("Le seguenti anagrafiche non verranno riportate: ") +
                                   ora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                            << QString() << Report;
            if (!lettore.Troncati.isEmpty())
                righeReport << QString() << QStringLiteral("Valori ridotti alla larghezza del campo:") << lettore.Troncati;
            QDir().mkpath(CartellaPorting());
            CreaFileDiReport(righeReport, nomeReport);
            // Checked on disk, so that the end of the export opens a report only if it was really
            // written.
            if (QFileInfo::exists(nomeReport))
                FileReport = nomeReport;
        }
        if (CreaTabellaTemp(QString::fromLatin1(TABELLA_OMN_ANA), campi)) {
            // Set right after the creation, before the copy: if a later step throws, the cleanup
            // still drops the table.
            tabellaTemp = true;
            ImpostaPannello(1, QStringLiteral("Creazione tabella temporanea in corso..."));
            ImpostaPannello(2, QString());
            Ridisegna();
            CopiaTabella(tabella, QString::fromLatin1(TABELLA_OMN_ANA), batAppend);
            QDir().mkpath(CartellaPorting());
            EsportaTrascoAnagraficaZRToExcel(*this);
            // The stop request changes the closing message and keeps the report from being opened;
            // a report already written stays in the porting folder.
            if (FInterrompi) {
                ViewMessaggioTesto(QStringLiteral("Operazione di esportazione interrotta dall'utente"), QString(),
                                   MSG_KIND_INFORMAZIONE);
            } else {
                ViewMessaggioTesto(QStringLiteral("Operazione di esportazione completata"), QString(), MSG_KIND_INFORMAZIONE);
                if (!FileReport.isEmpty())
                    RunShellOpen(FileReport);
            }
        }
    } catch (...) {
        LogEccezione(QStringLiteral("Avvia esportazione"));
    }
    ListaAziende->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Takes the Excel file back into the text file for the import program and then starts that program
// on the installation folder. Each step needs the one before it, so the method leaves at the first
// that gives nothing usable.
void TTrascoForm::AvviaImportazione()
{
    if (OperazioneInCorso) {
        ViewMessaggioTesto(ATTENDERE, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // Restores the window on the early returns as well as after an exception: the panels are
    // emptied, the selection group is enabled and the operation flags are cleared.
    struct TFine {
        TTrascoForm* f;
        ~TFine()
        {
            for (int i = 1; i < 4; ++i)
                f->ImpostaPannello(i, QString());
            f->GruppoSelezione->setEnabled(true);
            f->OperazioneInCorso = false;
            f->FInterrompi = false;
        }
    } fine{this};
    try {
        pompa();
        OperazioneInCorso = true;
        GruppoSelezione->setEnabled(false);
        pompa();
        // Success of the conversion is not enough on its own: the text file must also be there,
        // since the import would have nothing to read without it.
        if (!ExcelToAnagraficaGestionaleZR(*this) || !QFileInfo::exists(NomeFileTrasco(QString::fromLatin1(TABELLA_OMN_ANA))))
            return;
        QString d;
        Importatore.GetDriveInstallazione(d);
        if (d.isEmpty() || d == QLatin1String("Errore"))
            return;
        // Creates the missing parent folders too and accepts a folder that already exists. The
        // drive text ends with a slash, so the parts can simply be joined.
        QDir().mkpath(d + QString::fromLatin1(CARTELLA_INSTALLAZIONE) + QStringLiteral("Trevul_cmd/"));
        InfoGestionale->setText(QStringLiteral("Importazione anagrafica gestionale su drive: ") + d + QStringLiteral(" in corso..."));
        pompa();
        Importatore.ImportaAnagraficaDaDLL(d);
    } catch (...) {
        LogEccezione(QStringLiteral("Avvia importazione"));
    }
}

void TrascoForm()
{
    try {
        // The form can live on the stack because exec returns only when the dialog is closed.
        // Without a main window it gets no parent, and showEvent then skips the positioning.
        TTrascoForm form(FinestraPrincipale ? FinestraPrincipale->Widget() : nullptr);
        form.UtilizzaUnita->setChecked(false);
        form.UnitaDisponibili->setEnabled(false);
        Ui().exec(form);
    } catch (...) {
        ViewMessaggioTesto(QStringLiteral("TrascoForm"), QString(), MSG_KIND_INFORMAZIONE);
    }
}
