#pragma once
// The multi-select window: the operator ticks rows of any data set (declarants,
// tables, elements). It works on an in-memory copy with the flag column
// "camposelezione", which it hands to the caller on confirmation.

#include "database/engine/VirtualTable.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TSelectModel;

inline constexpr const char* CAMPO_SELEZIONE = "camposelezione";

class TSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectForm(QWidget* parent = nullptr);
    ~TSelectForm() override;

    // Set by the caller before the window is shown.
    TDataSet* DataSet = nullptr;
    QStringList ColumnText;
    bool ShowAllFields = false;
    QList<bool> Preselected;
    QString LocateKeyField;
    QString LocateKeyValue;
    QString SelectionCaption;

    // The working copy; the window frees it unless it was handed over.
    TVirtualTable* VT = nullptr;

    void LoadDataSet();
    void ElaboraPreselezione();
    void AggiornaStatusBar();
    void SelDeselTutti(bool Valore);
    void ElaboraRicerca();
    void LocateValue(const QString& KeyField, const QString& KeyValue);
    QString GetEditText(QWidget* Item) const;
    // The grid's columns after the selection column: field names and captions.
    const QStringList& NomiCampiColonne() const { return m_campi; }
    QStringList CaptionColonne() const;
    // Hands VT to the caller (the window no longer frees it).
    TVirtualTable* ConsegnaVT();

    QToolButton* ButtonSelezionaTutti = nullptr;
    QToolButton* ButtonDeselezionaTutti = nullptr;
    QToolButton* ButtonConferma = nullptr;
    QToolButton* ButtonAnnulla = nullptr;
    QComboBox* EditColonna = nullptr;
    QLineEdit* EditTesto = nullptr;
    QGroupBox* GroupHeader = nullptr;
    QLabel* LabelHeader = nullptr;
    QLabel* LabelSubHeader = nullptr;
    QTableView* Grid = nullptr;
    QLabel* LabelNessunDato = nullptr;
    QLabel* StatusBar[3] = {nullptr, nullptr, nullptr};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void liberaVT();
    TSelectModel* m_modello = nullptr;
    QStringList m_campi;
    QStringList m_caption;
    bool m_caricato = false;
};

// Confirmed: the window's table (the flag column marks the chosen rows, the last search
// still applied as its filter), which the caller frees with UnlockTabella. Cancelled
// or failed: nullptr.
TVirtualTable* ViewSelectForm(const QString& Caption, const QString& Header, const QString& SelectionCaption,
                              const QStringList& ColumnText, TDataSet* DataSet, const QList<bool>& Preselected,
                              bool ShowAllFields, const QString& SubHeader = QString(),
                              const QString& LocateKeyField = QString(), const QString& LocateKeyValue = QString());
