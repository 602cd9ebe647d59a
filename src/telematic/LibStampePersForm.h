#pragma once
// The custom prints wizard: declarants, sections and fields on the first page, the
// layout on the second, the grid and its exports on the third; and the window of the
// "Personalizzata" export. The grid and the files are built by LibStampePersGriglia
// and LibStampePersEsporta; these windows show and collect.

#include "telematic/LibStampePersEsporta.h"
#include "telematic/LibStampePersGriglia.h"

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TStampePersForm : public QDialog {
    Q_OBJECT
public:
    explicit TStampePersForm(QWidget* parent = nullptr);
    ~TStampePersForm() override;

    bool AbortElaborazione = false;
    bool ElaborazioneInCorso = false;

    QStackedWidget* JvWizard1 = nullptr;
    QLabel* LabelTitoloPagina = nullptr;
    QPushButton* ButtonIndietro = nullptr;
    QPushButton* ButtonAvanti = nullptr;
    QPushButton* ButtonFine = nullptr;
    QPushButton* ButtonAnnulla = nullptr;
    // page 1
    QTableWidget* BandedTableView = nullptr;
    QPushButton* ButtonSelDich = nullptr;
    QPushButton* ButtonDeselDich = nullptr;
    QTreeWidget* cxTreeListQuadri = nullptr;
    QPushButton* ButtonSelQuadro = nullptr;
    QPushButton* ButtonDeselQuadro = nullptr;
    QTreeWidget* cxTreeListCampi = nullptr;
    QPushButton* ButtonSelCampo = nullptr;
    QPushButton* ButtonDeselCampo = nullptr;
    // page 2
    QGroupBox* RadioGroupFormato = nullptr;
    QRadioButton* RadioVerticale = nullptr;
    QRadioButton* RadioOrizzontale = nullptr;
    // page 3
    QTableWidget* AdvStringGridEsporta = nullptr;
    QPushButton* ButtonEsporta = nullptr;
    QPushButton* ButtonExcel = nullptr;
    QStatusBar* StatusBar = nullptr;

    void LoadDichiaranti();
    void SelDeselDich(bool Seleziona);
    void SelDeselQuadri(bool Seleziona);
    void SelDeselCampi(bool Seleziona);
    void JvWizard1SelectNextPage();
    void JvWizard1SelectPriorPage();
    void ButtonEsportaClick();
    void ButtonExcelClick();

    // The ticked declarants' codes in grid order.
    QStringList DichiarantiSelezionati() const;
    const std::vector<std::unique_ptr<TQuadro>>& Quadri() const { return m_quadri; }
    const TGrigliaStampePers& Griglia() const { return m_griglia; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MakeColumns();
    void LoadQuadri();
    void ViewCampi();
    void ViewEsporta(bool Orizzontale);
    void MostraGriglia(bool Orizzontale);
    void AggiornaPagina();
    void QuadroCambiato(QTreeWidgetItem* item);
    void CampoCambiato(QTreeWidgetItem* item);
    TQuadro* QuadroCorrente() const;
    void Stato(const QString& testo);
    // False, after saying what is missing, while no declarant or no field is ticked.
    bool SelezioneCompleta();

    std::vector<std::unique_ptr<TQuadro>> m_quadri;
    TDichiarantiStampePers m_dichiaranti;
    TGrigliaStampePers m_griglia;
    bool m_caricato = false;
    bool m_aggiornando = false;
};

// Opens the wizard modally; true when it closed with "Fine".
bool OpenStampePersForm();

// The "Personalizzata" export: the format and the file, then the export of the grid.
class TEsportazionePersForm : public QDialog {
    Q_OBJECT
public:
    TEsportazionePersForm(const TGrigliaStampePers& Griglia, QWidget* parent = nullptr);

    QListWidget* ListaFormati = nullptr;
    QLineEdit* EditNomeFile = nullptr;
    QPushButton* ButtonSfoglia = nullptr;
    QCheckBox* CheckApri = nullptr;
    QPushButton* ButtonEsegui = nullptr;
    QPushButton* ButtonAnnulla = nullptr;

    TFormatoStampePers Formato() const;
    void ImpostaFormato(TFormatoStampePers Formato);
    void ButtonSfogliaClick();
    // Exports and closes when the file was written.
    void ButtonEseguiClick();

private:
    void ApplicaEstensione();

    const TGrigliaStampePers& m_griglia;
};
