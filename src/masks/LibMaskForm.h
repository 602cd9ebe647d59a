#pragma once
// The mask form: the modal window of one section of the current declarant. It holds
// the pages the builder lays out, the field objects, the selection box, the
// information list, the command buttons and their bars; it loads, saves and deletes
// the section's row (LibMaskFormRecord.cpp), talks to the section handler through the
// mask events, and carries the navigation, list and duplicate commands
// (LibMaskFormStrumenti.cpp). With its recalculation flag it runs with no window.

#include "frame/LibHandleEvent.h"
#include "masks/LibMaskObjs.h"

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QCloseEvent;
class QStatusBar;
class TDataSet;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QScrollArea;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TProgressForm;
struct TLockPerso;

enum TTipoQuadro { tqSingolo, tqElementi, tqFuoriSQ };
enum TEditMode { emInserimento, emModifica };

// The PDF pages and models linked to a mask page.
class TInfoSezione {
public:
    QString NomeFilePDF;
    int PaginaPDF = 1;
    QString NomeFilePDFModello;
    int PaginaPDFModello = 1;
};

// One page of the mask: a caption with its expand button (and the instructions
// button when the page has a model), over the panel that holds the page's labels and
// fields.
class TGroupSezione : public QFrame {
    Q_OBJECT
public:
    TGroupSezione(int pagina, QWidget* parent);

    int Pagina() const { return m_pagina; }
    QWidget* PanelSezione() const { return m_panel; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Collapsed() const;
    void SetCollapsed(bool collapsed);
    bool CaptionVisible() const;
    void SetCaptionVisible(bool visibile);
    // The button "Istruzioni modello"; null until added.
    QToolButton* AggiungiBottoneIstruzioni(const QIcon& icona);
    QToolButton* BottoneIstruzioni() const { return m_istruzioni; }
    QToolButton* BottoneEspandi() const { return m_espandi; }

    std::unique_ptr<TInfoSezione> Data;
    // Where each layout row of the page begins (its first at 0): the builder's rows
    // grow with their fonts, so labels placed by row follow them.
    QVector<int> TopRighe;

signals:
    void Chiuso();
    void Aperto();
    void IstruzioniCliccato(int pagina);

private:
    int m_pagina;
    QWidget* m_testata;
    QToolButton* m_espandi;
    QLabel* m_caption;
    QToolButton* m_istruzioni = nullptr;
    QWidget* m_panel;
};

// Command-button kinds of the mask form.
enum TBottoneMenu : int {
    bmNuovo = 0, bmElenco, bmPrecedente, bmSuccessivo, bmSalva, bmSalvaEdEsci, bmCancella, bmDuplica,
    bmIstruzioni, bmStampa, bmCalcolatrice, bmElencoVariazioni, bmCreaCodFisc
};
inline constexpr int NUMERO_BOTTONI_MENU = 13;

// Private messages of the mask window.
inline constexpr unsigned WM_MASKFORM_CHIUSA = WM_USER_MASCHERE + 101;
inline constexpr unsigned WM_RIPRESA_MASKFORM = WM_USER_MASCHERE + 102;
inline constexpr unsigned WM_APPLICA_SKIN = WM_USER_MASCHERE + 110;
inline constexpr unsigned WM_CLICK_BOTTONE_MENU = WM_USER_MASCHERE + 152;

// The table-maintenance window, opened by Ctrl+Shift+F12 from a mask; the main window
// installs it (without it the key does nothing).
void SetApriManutenzioneTabelle(std::function<void()> apri);

// How a save ended: written, given up by the section handler or a read-only quadro,
// or failed.
enum class TEsitoSalva { Salvato, Rinunciato, Fallito };

class TMaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TMaskForm(QWidget* parent = nullptr);
    ~TMaskForm() override;

    // ---- pages
    QScrollArea* ScrollBoxSezioni = nullptr;
    QWidget* LayoutSezioni = nullptr;
    QVBoxLayout* LayoutSezioniLayout = nullptr;
    QList<TGroupSezione*> Sezioni;
    // The width of a page's panel (labels end 8 pixels before it).
    int LarghezzaPagina() const;

    // ---- fields and rows
    QList<TMaskObj*> MaskObjList;               // owned
    QList<QList<TMaskLabel*>> MaskLabelList;    // rows of labels during a build
    void FreeMaskObjs();

    // ---- the left side
    QLineEdit* EditInfoKey1 = nullptr;
    QLabel* LabelInfoKey1 = nullptr;
    QLineEdit* EditSelezione = nullptr;
    QLabel* LabelSelezione = nullptr;
    QLabel* LayoutLabelElementi = nullptr;
    QCheckBox* CheckBoxDaRivedere = nullptr;
    QCheckBox* CheckBoxDisabilitaControlli = nullptr;
    QWidget* LayoutCheckBox = nullptr;
    QTreeWidget* TreeListInfo = nullptr;
    QLabel* LabelHeader = nullptr;
    QStatusBar* StatusBarMaskForm = nullptr;
    // Status panels 0 to 5.
    std::array<QLabel*, 6> PannelliStatus{};
    QString TestoPannello(int indice) const;

    // ---- command buttons and bars
    QToolBar* BarComandi = nullptr;
    QToolBar* BarOperazioni = nullptr;
    QToolBar* BarAvanzate = nullptr;
    QToolBar* BarNavigatore = nullptr;
    // The property lookup ("Nuova richiesta", "Aggiorna", "Aggiungi"): shown on the land
    // and building sections only (PrgConf.RintraccioImmobili), never read-only.
    QToolBar* BarRintraccioImmobili = nullptr;
    QLabel* LabelRintraccioImmobili = nullptr; // the bar's caption, in front of its buttons
    QAction* ButtonNuovaRichiestaRintraccio = nullptr;
    QAction* ButtonAggiornaElemDaRintraccioImmobili = nullptr;
    QAction* ButtonCreaElementoDaRintraccioImmobili = nullptr;
    std::array<QAction*, NUMERO_BOTTONI_MENU> BottoniMenu{};
    QAction* Bottone(int kind) const;
    // The item "Quadro da rivedere" of the left side.
    QAction* ItemDaRivedere = nullptr;

    // ---- state
    TProgressForm* ProgressForm = nullptr;
    bool FRicalcolo = false;
    TTipoQuadro FTipoQuadro = tqSingolo;
    TEditMode EditMode = emInserimento;
    int CurrIdRes = -1;
    QString CurrNomeTabella;
    QString CurrKey1;
    int CurrKey2 = 0;
    int MaxInputElemento = 1;
    QPointer<TMaskObj> CurrMaskObj;
    QPointer<TMaskObj> PrevMaskObj;
    QStringList NomeCampiAUExt;
    QList<int> IdMaskDestAUExt;
    // The real code whose registry row filled the IdMaskDestAUExt fields at the last
    // load; empty when none did (the save then writes only what the fields hold).
    QString CodiceAULetto;
    QString NomeFileIstruzioni;
    QString NomeFileModello;
    QList<int> RelazioniDipendenze;
    THandleEventCallBack HandleEvent;
    QString VersioneQuadro;
    bool ShowButtonCreaCodFisc = false;
    bool FCompattaElementi = false;
    bool FChangeTextColor = false;
    bool FFlagCtrlF2 = false;
    bool StartInizializzata = false;
    bool ExitInProgress = false;
    int ExitResult = 0;
    // How the last save ended.
    TEsitoSalva EsitoUltimoSalva = TEsitoSalva::Rinunciato;
    // Posted WM_AGGIORNA_SEZIONI handled so far.
    int AggiornamentiSezioniRicevuti = 0;

    TTipoQuadro TipoQuadro() const { return FTipoQuadro; }
    bool QuadroDaRivedere() const { return FQuadroDaRivedere; }
    void SetQuadroDaRivedere(bool v);
    bool QuadroModificato() const { return FQuadroModificato; }
    void SetQuadroModificato(bool v);
    bool CalcoloManuale() const { return FCalcoloManuale; }
    void SetCalcoloManuale(bool v);
    bool QuadroSolaConsultazione() const { return FQuadroSolaConsultazione; }
    void SetQuadroSolaConsultazione(bool v);
    // The declarant (or code) the form shows was taken by another workstation while this
    // one's lock session was lost: as after a refused lock, nothing more of it is saved
    // from here; the form stays to be read and closed, and a save says why.
    void ChiavePersa(const QList<TLockPerso>& Persi);
    void SetEditMode(TEditMode v);
    bool Ricalcolo() const { return FRicalcolo; }
    bool CompattaElementi() const { return FCompattaElementi; }

    // ---- window
    void Start(const QString& ValoreSelezione, bool QuadroDiSolaConsultazione);
    int DoHandleEvent(unsigned Msg, int wParam = 0, int lParam = 0);
    void EseguiNuovo();
    bool LeggiSelezione();
    void Esci(int risultato);
    void CreaRelazioniDipendenze(const QList<int>& RD, int AIdRes);
    // The lines that describe the form in an exception report.
    QStringList GetStatusInfo(unsigned Msg, int wParam, int lParam) const;

    // ---- record
    bool CaricaQuadro(bool EseguiRipresa);
    bool SalvaQuadro();
    bool LeggiRecordQuadro();
    bool ScriviRecordQuadro();
    bool CancellaRecordQuadro();
    bool ConfermaCancellazione();
    bool EseguiSalva(bool Chiudi, bool Ricarica);
    bool EseguiCancella();
    void LeggiAnagrUnica();
    bool ScriviAnagrUnica();
    void HandleIdMaskToAnagrUnica(TMaskObj* campo, bool forzato);
    void HandleIdMaskTabellaAnagrUnica(TMaskObj* campo);
    bool CaricaCampiDaDataSet(TDataSet* DataSet);
    bool ScriviCampiSuDataSet(TDataSet* DataSet);
    bool ControllaCampiObbligatori();
    // A field holding what leaving it would refuse (a text ill-formed for its kind, a
    // value out of its limits or outside its list) stops every command that would write
    // the record or move off it: the one message names the field, what it holds stays
    // and the focus goes there (for a calculated field, to a field it comes from). With
    // the limit checks turned off a value out of its limits may be let through with
    // "Continua"; a value outside the field's list never is.
    bool ControllaValoriCampi();
    // The calculation under way: each field it writes comes from the fields it read
    // since its previous write.
    void TracciaLettura(TMaskObj* o);
    void TracciaScrittura(TMaskObj* o);
    bool EsisteCampoCompilato() const;
    // The key value of the row: the real tax code for the registry tables.
    QString ChiaveRecord() const;

    // ---- tools
    void ImpostaBottoni();
    void Naviga(bool avanti);
    void ApriElenco();
    void ElencoCodici();
    void ElencoElementi(bool soloDaRivedere);
    void Duplica();
    void AspettoSolaConsultazione();
    // The section's name: the window's title without the read-only state it may carry.
    QString TitoloQuadro() const;
    void EseguiCalcolatrice();
    void EseguiCreaCodFisc();
    // The property lookup's commands and "Elenco continuazioni", through the hooks the
    // transfer tools install (FrameHooks()).
    void ButtonNuovaRichiestaRintraccioClick();
    void ButtonAggiornaElemDaRintraccioImmobiliClick();
    void ButtonCreaElementoDaRintraccioImmobiliClick();
    void ButtonElencoVariazioniClick();

    // ---- documents and information (LibMaskFormStampa.cpp)
    void PrintQuadro();
    void ApriIstruzioni();
    void ApriModello(int pagina);
    void CreaFileDiHelp();
    void MostraInfoCampo();
    void FillMaskObjs();
    // The command of a button index, when the button is enabled and visible.
    void PremiBottone(int indice);
    // Handles a key the form previews; true when consumed.
    bool GestisciTasto(int key, Qt::KeyboardModifiers modificatori, QWidget* destinatario);
    void SetStatoBottoneMenu(int IdMenu, bool Visibile, bool Abilitato);
    void UpdateScrollBoxSezioni();
    // A field control without a hint of its own asks its field for one (WM_HINT_CAMPO)
    // and shows it; true when the request was a field's.
    bool GestisciHint(QWidget* w, const QPoint& pos);

    // ---- handlers the builder wires
    virtual void LayoutSelezioneButtonClick(int pagina);
    virtual void ScrollBoxSezioniMinimize(TGroupSezione* gruppo);
    virtual void ScrollBoxSezioniMaximize(TGroupSezione* gruppo);
    virtual void PanelMouseDown(QWidget* sender, QMouseEvent* e);
    virtual void PanelMouseMove(QWidget* sender, QMouseEvent* e);
    virtual void PanelMouseUp(QWidget* sender, QMouseEvent* e);
    virtual void SetFocusEditSelezione();
    // WM_AGGIORNA_SEZIONI: the pages' visibility changed.
    virtual void AggiornaSezioni();

    // Routes the mouse of page panels and labels to the Panel handlers.
    void CollegaMouse(QWidget* w);

    // Mask forms alive in the process.
    static int NumeroMaskForm();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void CollegaEventiCampi();
    void CampoEnter(TMaskObj* o);
    void CampoExit(TMaskObj* o);
    // A field the calculation after an exit changed and left where its own exit would
    // refuse it: the exit that produced it is refused, naming it and where it comes from.
    void ControllaCalcolati(TMaskObj* uscito, const QHash<TMaskObj*, QString>& prima);
    // The lines that name a field in a message: the field, or the calculated field and the
    // fields it comes from.
    QStringList RigheCampo(TMaskObj* o) const;
    // The fields a calculated field comes from that hold a value.
    QList<TMaskObj*> OriginiCompilate(TMaskObj* o) const;
    void CampoChange(TMaskObj* o);
    void CampoEditButton(TMaskObj* o, int indice);
    void SelezioneEnter();
    void SelezioneExit();
    void CaricaRecord(TDataSet* DataSet);
    bool ScriviRecord(TDataSet* DataSet);
    bool SpostaFocus(QWidget* w);
    void FocusSuccessivo();
    void AggiornaNavigazione();
    bool PuoChiudere();
    void AllaChiusura();
    TEsitoSalva Salva();
    bool CancellaElementi(const QString& chiave, bool& evento);
    // A changed quadro offered for saving before a command moves or rewrites it; false
    // when the operator cancels or the save fails.
    bool SalvaPrimaDiContinuare();
    // The land (true) or building section of the property lookup.
    bool SezioneTerreni() const;
    // The identifiers whose locks the form works under: its own code (a registry card)
    // and, for a section, the declarant's.
    QStringList ChiaviLock() const;
    // Before the form writes: its locks held in the current lock session (Conferma: asked
    // of the lock session; otherwise as the last use of the list found them). False after
    // the one message that says why, headed by PrimaRiga; a lock lost leaves the form
    // read-only with what it holds.
    bool LockDelQuadro(bool Conferma, const QString& PrimaRiga);
    // The section's row as this window last read or wrote it: the columns a save
    // writes, or none when there was no row. A save that finds the row otherwise
    // (another session saved it meanwhile) does not overwrite it unseen.
    struct TRigaLetta {
        bool Nota = false;
        QString Key1;
        int Key2 = 0;
        bool Presente = false;
        QVector<QVariant> Valori;
    };
    QVector<QVariant> ValoriDaConfrontare(TDataSet* DataSet) const;
    void RicordaRiga(TDataSet* DataSet);
    bool RigaCambiataDaAltri(TDataSet* DataSet);
    TRigaLetta FRigaLetta;

    bool FQuadroDaRivedere = false;
    bool FQuadroModificato = false;
    bool FCalcoloManuale = false;
    bool FQuadroSolaConsultazione = false;
    int m_ascoltoLockPersi = 0;
    // the locks lost that left the form read-only, as the operator is told them
    QStringList FLockPersi;
    bool FInSalva = false;
    // a save is checking and moving the focus: the exits it runs leave their warnings to it
    bool FSalvataggio = false;
    bool FInCalcolo = false;
    QList<TMaskObj*> FLettiNelCalcolo;
    bool FInCaricamento = false;
    bool FChiudiSenzaDomanda = false;
    bool FInStampa = false;
    int YMouseMove = 0;
    QPointer<TMaskObj> FCampoInfo;
};

// The one entry that opens (or, with Ricalcolo, recalculates without a window) the
// quadro of a table id for PrgConf.CurrDich.CodFiscEsteso. False when refused or failed.
bool CreateMaskForm(int AIdRes, const QList<int>& Elementi, const QString& VersioneQuadro,
                    const THandleEventCallBack& HandleEvent, const QList<int>& RD, int IndiceIstruzioni,
                    bool Riservato, bool CompattaElementi, bool Ricalcolo, const QString& ValoreSelezione,
                    bool QuadroDiSolaConsultazione, int IndiceModello);
bool RicalcoloMaskForm(TTipoQuadro TipoQuadro, int AIdRes, const QString& VersioneQuadro,
                       const THandleEventCallBack& HandleEvent, const QList<int>& RD, int IndiceIstruzioni,
                       bool Riservato, bool CompattaElementi, const QString& ValoreSelezione,
                       bool QuadroDiSolaConsultazione, int IndiceModello);
bool RicalcoloQuadroAdElementi(TTipoQuadro TipoQuadro, int AIdRes, const QList<int>& Elementi,
                               const QString& VersioneQuadro, const THandleEventCallBack& HandleEvent,
                               const QList<int>& RD, int IndiceIstruzioni, bool Riservato, bool CompattaElementi,
                               const QString& ValoreSelezione, bool QuadroDiSolaConsultazione, int IndiceModello);

// The mask form that is open; null when none.
extern TMaskForm* CurrMaskForm;
