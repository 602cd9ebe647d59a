#pragma once
// "Esportazione dichiaranti" and "Importazione": chosen declarants, with their rows in
// every table, written to a folder of XML files and read back in, in this or another
// installation. The folder is shared by both windows and kept in the settings.

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TDichiarantiXMLForm : public QDialog {
    Q_OBJECT
public:
    QTreeWidget* cxTreeList1 = nullptr;
    QLabel* LabelPercorso = nullptr;
    QPushButton* ButtonSelTutti = nullptr;
    QPushButton* ButtonDeselTutti = nullptr;
    QPushButton* ButtonPercorso = nullptr;
    QPushButton* ButtonAzione = nullptr;
    QLabel* PanelTotale = nullptr;
    QLabel* PanelSelezionati = nullptr;
    QLabel* PanelTabella = nullptr;
    QProgressBar* ProgressBar = nullptr;

    virtual void LoadDichiaranti() = 0;
    void SelezionaTutti(bool seleziona);
    // The ticked codes, in list order.
    QStringList Selezionati() const;
    void SelezionaPercorso();
    // Ticks the row of a code; false when it is not listed.
    bool Spunta(const QString& codice);
    void reject() override;

protected:
    TDichiarantiXMLForm(const QString& titolo, const QString& intestazione, const QStringList& colonne,
                        const QString& azione, QWidget* parent);
    void showEvent(QShowEvent* e) override;
    // The folder checks of "Esporta" / "Importa"; the folder with "/" or empty.
    QString CartellaValida();
    void AggiornaSelezione();
    void InEsecuzione(bool si);
    // Asked by the action button while a run is going.
    bool ChiediInterruzione();
    void Traccia(const QString& chiave);
    virtual QString TitoloPercorso() const = 0;

    QHBoxLayout* m_barra = nullptr;
    QHBoxLayout* m_stato = nullptr;
    bool m_interrompi = false;
    bool m_inEsecuzione = false;
    bool m_avviato = false;
};

class TEsportaDichForm : public TDichiarantiXMLForm {
    Q_OBJECT
public:
    explicit TEsportaDichForm(QWidget* parent = nullptr);
    void LoadDichiaranti() override;
    void Esporta();

protected:
    QString TitoloPercorso() const override { return QStringLiteral("Selezione percorso di Esportazione dichiarante"); }
};

class TImportDichForm : public TDichiarantiXMLForm {
    Q_OBJECT
public:
    explicit TImportDichForm(QWidget* parent = nullptr);
    void LoadDichiaranti() override;
    void ImportaDichiaranti();

    QCheckBox* CheckBoxModCF = nullptr;
    QCheckBox* CheckBoxEraseDich = nullptr;
    QPushButton* ButtonExcel = nullptr;
    QLabel* PanelCF = nullptr;

protected:
    QString TitoloPercorso() const override { return QStringLiteral("Selezione percorso di importazione dichiarante"); }
};

// Create the window, show it modally and free it; false when it failed.
bool Esportazione();
bool Importazione();
