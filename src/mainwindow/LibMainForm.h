#pragma once
// The application's main window: declarant and group selection, the ribbon, the
// status bar; one instance for the run, created and freed by the frame.

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "database/schema/LibStatoQuadri.h"
#include "platform/Ribbon.h"

#include <QEvent>
#include <QModelIndex>
#include <functional>

#include <QList>

#include <QMainWindow>

class QCheckBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QStandardItemModel;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TUniQuery;
class TVirtualTable;

class TMainForm : public QMainWindow, public TFinestraPrincipale, public TMainFormFrame {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The window calls it for each of its events after its own handling.
    THandleEventCallBack HandleEvent;

    // The selection panel ("Compilazione"): group, declarant, verified mark, notes and
    // the tree of the return's sections.
    QWidget* PanelSQ = nullptr;
    TRibbonTab* RibbonTabStatoQuadri = nullptr; // "Compilazione": choosing it shows the panel
    QLabel* LabelCaptionDichiarante = nullptr; // "Dichiarante"
    QLineEdit* EditDichiarante = nullptr;      // code or name, completed from the lookup
    QLabel* LabelDichiarante = nullptr;        // the denomination of the code in the box
    QPushButton* ButtonSelezionaDichiarante = nullptr;
    QPushButton* ButtonNuovoDichiarante = nullptr;
    QPushButton* ButtonCreaCodiceFiscale = nullptr;
    QPushButton* ButtonDichiarantiRecenti = nullptr;
    QLabel* LabelGruppo = nullptr;
    QLineEdit* EditGruppo = nullptr;
    QPushButton* ButtonSelezionaGruppo = nullptr;
    QCheckBox* CheckBoxVerificata = nullptr;
    QLabel* LabelVerificataDa = nullptr;
    QLabel* LabelAppunti = nullptr; // "Appunti": opens the notes window
    QPlainTextEdit* MemoDich = nullptr;
    QTreeWidget* TreeListQuadri = nullptr;
    QLabel* LayoutLabelVuoti = nullptr;
    QLabel* LayoutLabelCompilati = nullptr;
    QLabel* LayoutLabelDaRivedere = nullptr;
    QLabel* LayoutLabelDaRicalcolare = nullptr;
    QLabel* LayoutLabelAnnoPrecedente = nullptr;
    // The completion list under the declarant box, at most 20 rows.
    QCompleter* CompleterDichiarante = nullptr;
    // Recent declarants: key1, cognome, nome, lastaccess.
    TVirtualTable* VirtualTableDich = nullptr;
    QLabel* LabelHeader = nullptr;
    // The ribbon: tabs of groups of commands, filled by the ribbon helpers.
    TRibbon* RibbonMainForm = nullptr;
    // Owner of the command items (each a QAction whose data is its command id).
    TBarManager* BarManagerMainForm = nullptr;
    // The toolbar "Avanzate", shown in its own strip at the window's left.
    TBar* BarAvanzate = nullptr;
    QStatusBar* StatusBarMain = nullptr;
    // Owner of the program's look; the skins attach to it.
    QObject* SkinControllerGlbMainForm = nullptr;
    // The print-screen key, active only while the user's setting allows it.
    QShortcut* JvApplicationHotKey1 = nullptr;

    // Passes a menu command on, as the ribbon's items do when clicked.
    void EseguiComando(int id);
    // A message sent to the window by the layers below it (WM_STATO_QUADRI); handled
    // before the call returns.
    void MessaggioRicevuto(unsigned Msg, int wParam, int lParam);
    void SetMaxLengthDichiarante(int lunghezza);

    // ---- declarant selection
    bool ConvalidaDichiarante(bool Silenzioso, bool ChiediConferma);
    bool ConvalidaGruppo(bool Silenzioso);
    void ChiudiDichiarante();
    // After a command: a declarant the panel shows that is no longer on file (deleted,
    // renamed) is no longer selected.
    void VerificaDichiaranteMostrato();
    // The database's rows were put back from a backup: the lookup, the recent names, the
    // section tree and the open declarant are read again.
    void DatiRipristinati();
    // For a full lock of this program: the declarant open on the panel ended (Libera),
    // or, once that lock is over, opened again as the database has it now. A declarant
    // with a section or its registry card open over the panel stays open.
    void LiberaDichiarante(bool Libera);
    // The lock session found these keys taken by another workstation: a declarant among
    // them is no longer the panel's, as when its lock is refused (its code stays in the
    // box); with a section or registry card open over the panel, once the panel shows again.
    void DichiarantePerso(const QStringList& Identificativi);
    // Before a command: the panel's declarant still held in the current lock session. One
    // lost meanwhile is let go now, told in one message, and the command does not run
    // (false).
    bool DichiaranteTenuto();
    // Enter in the declarant box, or in its completion list on the row given.
    void InvioDichiarante(const QModelIndex& Scelta);
    // Tab (Avanti) or Shift+Tab out of the declarant box or its completion list: what the
    // box holds is opened as Enter opens it, then the focus moves on.
    void TabDichiarante(const QModelIndex& Scelta, bool Avanti);
    void ApriDichiarante();      // the declarants' list (F8)
    void ApriElencoAnagrafica(); // the registry list (F7)
    void ApriElencoGruppi();
    void ApriDichiarantiRecenti();
    void ApriCreaCodiceFiscale();
    // Shows the panel; coming back to it, the declarant ended on leaving is opened again.
    void ApriStatoQuadri();
    bool PanelSQVisibile() const;
    // Leaving the panel (another tab, closing): remembers the boxes, ends the declarant.
    void NascondiPanelSQ();
    QString ConvDenomToCodFisc(const QString& Denom);
    QString ConvCodFiscToDenom(const QString& CodFisc);
    void AggiornaLookupAnagraficaDichiarante();
    // The lookup rows matching the text (code or name, literally), as the completion shows them.
    void FiltraLookupDichiarante(const QString& Testo);
    bool CheckQuadriDaRivedere();
    void InitDichiarantiRecenti();
    void AggiornaDichiarantiRecenti();
    void AddDichiarantiRecenti(const QString& CodFisc, const QString& Cognome, const QString& Nome);
    void DoneDichiarantiRecenti();
    // Notes of the current declarant (table 498, "descriz").
    void SalvaNote();
    void CaricaNote();
    // The notes stored for the real code; false when they could not be read.
    bool LeggiNote(const QString& CodFiscReale, QString& Testo);
    bool ScriviNote(const QString& CodFiscReale, const QString& Testo);
    void AggiornaHeader();

    // ---- section tree
    void CaricaAlberoQuadri();
    void AggiornaInfoSQ();
    void ApriMaskForm(int CodiceMaschera, int IdRes, const QString& CodFisc, bool ConvalidaPrima,
                      bool NuovoDichiarante);
    void ApriMaskFormByNode(QTreeWidgetItem* Node);
    void ApriMaskFormByNodeElementi(QTreeWidgetItem* Node);
    // A mask form has closed (its table id, its recalculation flag).
    void MaskFormChiusa(int IdRes, int Ricalcolo);
    // The section asked on the command line ("/QUADRO=").
    void ApriQuadroDaRigaComando();

    // The frame's view of the window.
    QWidget* Widget() override { return this; }
    void SetHandleEvent(THandleEventCallBack handler) override { HandleEvent = std::move(handler); }
    void SetCaption(const QString& caption) override;
    int MaxLengthDichiarante() const override;
    void SetEditDichiarante(const QString& valore) override;
    void SetEditGruppo(const QString& valore) override;
    void NascondiButtonSelezionaDichiarante() override;
    void SelezionaDichiarante() override;
    void SetPrintScreenAttivo(bool attivo) override;
    void MostraInPrimoPiano() override;

    // The helpers' view of the window (status bar, header, ribbon height).
    QWidget* Finestra() override { return this; }
    int AltezzaRibbon() override;
    bool StatusBarVisibile() override;
    int AltezzaStatusBar() override;
    int NumeroPannelli() override;
    TPannelloStatusBar Pannello(int indice) override;
    void ImpostaPannello(int indice, const TPannelloStatusBar& pannello) override;
    QFont FontStatusBar() override;
    void RidisegnaStatusBar() override;
    QString TestoHeader() override;

    // ---- commands, window messages, keys and bars (LibMainFormComandi.cpp)
    // Every event of the window passes here on its way to HandleEvent; -1 after an exception.
    int DoHandleEvent(unsigned Msg, int wParam, THandleEventParams& Params, int lParam);
    void BarManagerMainFormClickItem(TBarItem* Item);
    // The window's own messages (WM_USER + n); also posted to itself as TEventoFinestra.
    void MessaggioFinestra(unsigned Msg, int wParam, int lParam);
    // The window of the suite's program that started this one ("/RUNHANDLE=") is iconified.
    void MinimizzaProgrammaChiamante();
    // Keys the window sees before its controls; true when consumed.
    bool TastoAnteprima(int Key, Qt::KeyboardModifiers Modificatori);
    void ComandoNascosto();
    void PrintScreen();
    void AggiornaProceduteInstallate();
    void RunProceduraInstallata(TBarItem* Item);
    void MostraVersione();
    // The caption "Appunti" above the notes memo.
    void LabelAppuntiClick();
    void ImpostaGeometria();
    void SalvaGeometria();
    // Keys and hints of every control of the window, seen before the controls (an
    // application-wide filter, kept apart from the panel's own filter).
    bool FiltroApplicazione(QObject* watched, QEvent* e);

    TBar* BarAU = nullptr;
    TBar* BarGruppo = nullptr;
    TBar* BarStatoQuadri = nullptr;
    TBar* BarAltro = nullptr;
    TBarButton* ButtonStatoCompilazione = nullptr;
    TBarButton* ButtonRimuoviFlagDaRivedere = nullptr;
    TBarButton* ButtonEspandiLista = nullptr;
    TBarButton* ButtonApriAnagraficaUnicaDichiarante = nullptr;
    TBarButton* ButtonApriAnagraficaUnicaAltroDichiarante = nullptr;
    TBarButton* ButtonApriAnagraficaUnicaGruppo = nullptr;
    TBarButton* ButtonApriAnagraficaUnicaAltroGruppo = nullptr;
    TBarButton* ButtonNuovaAU = nullptr;
    TBarButton* ButtonElencoAU = nullptr;
    TBarButton* ButtonQATSito = nullptr;
    TBarButton* ButtonQATAssistenzaOnline = nullptr;
    // "Rintraccio immobili": hidden unless the product names a land or a building
    // section (PrgConf.RintraccioImmobili); each kind's buttons only for its section.
    TBar* BarRintraccioImmobili = nullptr;
    TBarButton* ButtonNuovaRichiestaRintraccio = nullptr;
    TBarButton* ButtonElencoRintraccioTerreni = nullptr;
    TBarButton* ButtonElencoRintraccioFabbricati = nullptr;
    TBarButton* ButtonAggiungiRintraccioTerreni = nullptr;
    TBarButton* ButtonAggiungiRintraccioFabbricati = nullptr;
    // Shows the property-lookup bar as the product's section ids allow (at the first show).
    void ImpostaBarRintraccioImmobili();
    TBarButton* ButtonGuida = nullptr;
    // The ribbon's application menu and its exit item.
    TBarPopupMenu* MenuApplicazione = nullptr;
    TBarButton* ButtonAppBarExit = nullptr;
    TBarSubItem* GalleryProgrammiInstallati = nullptr;
    // The validation the commands ask for; empty: ConvalidaDichiarante.
    std::function<bool(bool Silenzioso, bool ChiediConferma)> ConvalidaComando;
    // The code a program of the suite asked to open (message +112).
    QString FCFAutoOpenSQ;
    QString UltimoCF;
    QString UltimoGruppo;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* e) override;
    // The panel's own controls (declarant and group boxes, notes, tree) and the first show.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreaComandi();
    // The property commands after the declarant's validation; false when nothing was done.
    bool ComandoRintraccio(int Comando);
    bool Convalida(bool Silenzioso, bool ChiediConferma);
    int InviaEvento(unsigned Msg, int wParam, int lParam);
    void CreaPanelSQ(QWidget* parent);
    void ImpostaPanelSQ();
    void MostraPanelSQ();
    void LeggiDichiarazioneVerificata();
    void MostraVerificaSenzaDichiarante();
    void CheckBoxVerificataClick();
    // On the way back to the panel: the declarant ended when it was left, opened again
    // with its stored state; failing that the panel shows no declarant.
    void RiapriDichiarante();
    void ImpostaLegenda(bool visibili);
    void AggiornaCompletamento();
    // The row of the completion list that Enter or Tab takes into the box, if any.
    void PrendiRigaCompletamento(const QModelIndex& Scelta);
    // The box left with a code that opens nothing shows the declarant open on the panel.
    void RimettiDichiaranteAperto();
    // A panel button's window closed without a declarant: the box left for the button
    // shows again the declarant open.
    void DichiaranteNonScelto();
    // A click outside the open completion list; true when it was handled here.
    bool ClicFuoriCompletamento(QMouseEvent* Clic);
    // The completion list sized to show its header, rows and columns whole.
    bool DimensionaCompletamento();
    bool m_dimensionandoCompletamento = false;

    TUniQuery* FQLookupDich = nullptr;
    QStandardItemModel* m_modelloLookup = nullptr;
    QString m_filtroLookup;
    TPrgConfCurrDich FOldCurrDich;
    // The declarant that was open when the panel was left.
    QString m_dichiaranteDaRiaprire;
    // The declarant ended for a full lock of this program.
    QString m_dichiaranteLiberato;
    // The declarant another workstation took while a section was open over the panel.
    QString m_dichiarantePerso;
    int m_ascoltoLockPersi = 0;
    bool FConvalidaDichiaranteInCorso = false;
    bool FOldShowTabGroups = true;
    bool FSkipEventEditDich = false;
    bool FOldCurrDichAttivo = false;
    bool m_panelVisibile = false;
    QToolBar* m_strisciaAvanzate = nullptr;
    void AggiornaStrisciaAvanzate();
    bool m_pannelloImpostato = false;
    bool m_primoShow = true;
    QLabel* PannelloStatusBar(int indice);
    int m_maxLengthDichiarante = 0;
    QList<QLabel*> m_pannelli;
    QList<int> m_immaginiPannelli;
};

// The state images of the section tree (indexes of the shared image list).
inline constexpr int IMMAGINE_VUOTO = 86;
inline constexpr int IMMAGINE_COMPILATO = 88;
inline constexpr int IMMAGINE_DA_RIVEDERE = 90;
inline constexpr int IMMAGINE_DA_RICALCOLARE = 89;
inline constexpr int IMMAGINE_ANNO_PRECEDENTE = 222;
// The state image a node of the section tree shows; -1 without a node.
int ImmagineNodoQuadro(const QTreeWidgetItem* Nodo);

// The window of the run; null before CreateMainForm and after FreeMainForm.
extern TMainForm* MainForm;

void CreateMainForm();
void FreeMainForm();
// Installs the two above into the frame.
void InstallaMainForm();

// ---- commands of the main window (LibMainFormComandi.cpp)
inline constexpr int MENU_DESKTOP_CONTROL = 50017;
inline constexpr int MENU_ELENCO_DICHIARANTI = 50053;
inline constexpr int MENU_ELENCO_ANAGRAFICA_CENTRALE = 50054;
inline constexpr int MENU_AGGIORNA_STATI = 50055;
inline constexpr int MENU_RIMUOVI_DA_RIVEDERE = 50056;
inline constexpr int MENU_ESPANDI_LISTA = 50057;
inline constexpr int MENU_AU_DICHIARANTE = 50061;
inline constexpr int MENU_AU_ALTRI_DATI_DICHIARANTE = 50062;
inline constexpr int MENU_AU_GRUPPO = 50063;
inline constexpr int MENU_AU_ALTRI_DATI_GRUPPO = 50064;
inline constexpr int MENU_PORTING = 50104;
// The property lookup of the declarant (the bar "Rintraccio immobili") and the remote assistance.
inline constexpr int MENU_RINTRACCIO_NUOVA_RICHIESTA = 50070;
inline constexpr int MENU_RINTRACCIO_ELENCO_TERRENI = 50071;
inline constexpr int MENU_RINTRACCIO_ELENCO_FABBRICATI = 50072;
inline constexpr int MENU_RINTRACCIO_AGGIUNGI_TERRENI = 50073;
inline constexpr int MENU_RINTRACCIO_AGGIUNGI_FABBRICATI = 50074;
inline constexpr int MENU_ASSISTENZA_ONLINE = 50075;
// The application menu's exit: the window closes as from its frame.
inline constexpr int MENU_ESCI = 50076;

// Window messages of the main window (WM_USER plus an offset).
inline constexpr unsigned WM_MODIFICA_AU = WM_USER_BASE + 103;
inline constexpr unsigned WM_AVVIO_FORM = WM_USER_BASE + 106;
inline constexpr unsigned WM_CHIUDI_FORM = WM_USER_BASE + 109;
inline constexpr unsigned WM_APRI_SQ_AUTOMATICO = WM_USER_BASE + 112;
inline constexpr unsigned WM_SELEZIONA_DICHIARANTE = WM_USER_BASE + 115;
inline constexpr unsigned WM_APRI_QUADRO_RIGA_COMANDO = WM_USER_BASE + 116;

// A window message posted to the main window.
class TEventoFinestra : public QEvent {
public:
    TEventoFinestra(unsigned msg, int wParam, int lParam) : QEvent(Tipo()), Msg(msg), WParam(wParam), LParam(lParam) {}
    static QEvent::Type Tipo();
    unsigned Msg;
    int WParam;
    int LParam;
};
void PostaMessaggioMainForm(unsigned Msg, int wParam = 0, int lParam = 0);

// Shows the notes window with the text; Risultato receives the edited text. False when
// the window was cancelled or failed.
bool ApriAppunti(const QString& Testo, QString& Risultato);

// The programs of the suite listed by its menu file, one group per "*" section.
struct TProgrammaInstallato {
    QString Codice;
    QString Descrizione;
    QString Eseguibile; // full path
};
struct TGruppoProgrammi {
    QString Caption;
    QList<TProgrammaInstallato> Programmi;
};
QList<TGruppoProgrammi> LeggiMenuProgrammi(const QString& NomeFile, const QString& CartellaApp);

// The screenshot turned into a one-page PDF; the layer that writes PDF files installs it.
using TImmagineInPdf = std::function<bool(const QString& FileImmagine, const QString& FilePdf)>;
void SetImmagineInPdf(TImmagineInPdf f);
// The last screenshot file written (PDF), for whoever shows it.
QString UltimoPrintScreen();

// The freedesktop icon of a ribbon command, by its id or caption; null when none.
QIcon IconaComando(int Id, const QString& Caption);
// Chooses an installed freedesktop icon theme when the desktop set none.
void ImpostaTemaIcone();
