#pragma once
// The application's main window: declarant and group selection, the ribbon, the
// status bar; one instance for the run, created and freed by the frame.

#include "frame/LibForms.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibHooks.h"
#include "platform/Ribbon.h"

#include <QList>

#include <QMainWindow>

class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QStatusBar;
class QToolBar;

class TMainForm : public QMainWindow, public TFinestraPrincipale, public TMainFormFrame {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The window calls it for each of its events after its own handling.
    THandleEventCallBack HandleEvent;

    QWidget* PanelSQ = nullptr;
    QLabel* LabelDichiarante = nullptr;
    QLineEdit* EditDichiarante = nullptr;
    QPushButton* ButtonSelezionaDichiarante = nullptr;
    QLabel* LabelGruppo = nullptr;
    QLineEdit* EditGruppo = nullptr;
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int InviaEvento(unsigned Msg, int wParam, int lParam);
    QLabel* PannelloStatusBar(int indice);
    int m_maxLengthDichiarante = 0;
    QList<QLabel*> m_pannelli;
    QList<int> m_immaginiPannelli;
};

// The window of the run; null before CreateMainForm and after FreeMainForm.
extern TMainForm* MainForm;

void CreateMainForm();
void FreeMainForm();
// Installs the two above into the frame.
void InstallaMainForm();
