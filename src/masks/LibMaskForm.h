#pragma once
// The mask form: the window of one section. This unit holds what the builder and the
// mask API work on: the pages (layout groups holding a panel each), the field objects,
// the selection box, the information list, the command buttons and their bars, and
// the record state the API reads. Loading, saving and the section handler's events
// build on it.

#include "masks/LibMaskObjs.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <array>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QScrollArea;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class TProgressForm;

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
    QLineEdit* EditSelezione = nullptr;
    QTreeWidget* TreeListInfo = nullptr;

    // ---- command buttons and bars
    QToolBar* BarComandi = nullptr;
    QToolBar* BarOperazioni = nullptr;
    QToolBar* BarAvanzate = nullptr;
    QToolBar* BarNavigatore = nullptr;
    std::array<QAction*, NUMERO_BOTTONI_MENU> BottoniMenu{};
    QAction* Bottone(int kind) const;

    // ---- state
    TProgressForm* ProgressForm = nullptr;
    bool FRicalcolo = false;
    TTipoQuadro FTipoQuadro = tqSingolo;
    TEditMode EditMode = emInserimento;
    int CurrIdRes = -1;
    QString CurrNomeTabella;
    QString CurrKey1;
    int CurrKey2 = 0;
    QPointer<TMaskObj> CurrMaskObj;
    QStringList NomeCampiAUExt;
    QList<int> IdMaskDestAUExt;
    // Posted WM_AGGIORNA_SEZIONI not yet handled (the window's handling reads it).
    int AggiornamentiSezioniRicevuti = 0;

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

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// The mask form that is open; null when none.
extern TMaskForm* CurrMaskForm;
