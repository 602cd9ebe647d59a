#pragma once
// "Dati Società": corporate data of a company of the single registry (R.E.A., companies
// register, type and shares, administrators, auditors), kept not in the database but in
// one INI file per company in the extra folder, "<name>.soc".

#include <QDialog>
#include <QString>

class IniFile;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTabWidget;
class QTableWidget;
class QToolButton;

// The file's name for a company name: the dots removed (companies whose names differ
// only by dots share one file), and every character that could lead out of the folder
// or that a file name cannot hold ("/", "\", control characters, ":") made "_".
// Empty when nothing is left.
QString NomeBaseFileSocieta(const QString& Denominazione);
// The extra folder + NomeBaseFileSocieta + ".soc"; empty when the base name is.
QString NomeFileSocieta(const QString& Denominazione);
// "C" + column + "*R" + row + "*".
QString ChiaveCella(int Colonna, int Riga);

// Company types and administration and control kinds, in the order of their radio groups.
enum : int { SOC_SPA = 0, SOC_SRL = 1, SOC_SAS = 2, SOC_SNC = 3 };
enum : int { AMM_UNICO = 0, AMM_CDA = 1, AMM_LIQUIDATORE = 2 };
enum : int { CONTROLLO_COLLEGIO = 0, CONTROLLO_SOCIETA_REVISIONE = 1, CONTROLLO_REVISORE = 2 };

class TFormInfoSocieta : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfoSocieta(QWidget* parent = nullptr);

    void VerificaSocieta();
    void LeggiFileSocieta(const QString& File);
    // False when the file could not be written (the operator was told).
    bool SalvaFileSocieta();
    void CalcolaAzioniQuote();
    void AggiornaLayoutSocieta();
    void AggiornaNominativi();
    void ScriviNominativo(QTableWidget* Griglia, int Riga);

    // Choosers: the registry subject for the code, the card of the code, a ".soc" file,
    // the province of the R.E.A. office, the register office and a person of a grid.
    void EditCFPropertiesButtonClick(int Bottone);
    void EditSedeReaPropertiesButtonClick();
    void EditRegImpresePropertiesButtonClick();
    void AdvColumnGridPresidenteEllipsClick(QTableWidget* Griglia, int Riga);
    void ButtonSalvaClick();

    int TipoSocieta() const;
    int TipoAmministrazione() const;
    int ControlloContabile() const; // -1 when none is chosen

    // The file read or written last.
    QString NomeFile;
    bool FileIniInLettura = false;

    QLineEdit* EditCF = nullptr;
    QToolButton* ButtonSceltaCF = nullptr;
    QToolButton* ButtonSchedaCF = nullptr;
    QToolButton* ButtonApriFile = nullptr;
    QLineEdit* EditDenominazione = nullptr;
    QLineEdit* EditSedeLegale = nullptr;
    QTabWidget* PageControl = nullptr;
    QLineEdit* EditSedeRea = nullptr;
    QLineEdit* EditNumeroRea = nullptr;
    QLineEdit* EditRegImprese = nullptr;
    QLineEdit* EditRegImpreseNumero = nullptr;
    QCheckBox* CheckBoxUnipersonale = nullptr;
    QLineEdit* LMDCalendarEditGovernance = nullptr;
    QButtonGroup* RadioGroupSottoTipoSocieta = nullptr;
    QGroupBox* GroupBoxAzioniQuote = nullptr;
    QTableWidget* AdvGridAzioniQuote = nullptr;
    QButtonGroup* RadioGroupTipoAmministrazione = nullptr;
    QLineEdit* LMDCalendarEditScadenzaAmministrazione = nullptr;
    QGroupBox* GroupAmm1 = nullptr;
    QGroupBox* GroupAmm2 = nullptr;
    QGroupBox* GroupAmm3 = nullptr;
    QTableWidget* AdvColumnGridPresidente = nullptr;
    QTableWidget* AdvColumnGridDelegato = nullptr;
    QTableWidget* AdvColumnGridConsiglieri = nullptr;
    QLineEdit* LMDCalendarEditScadenzaCollegio = nullptr;
    QButtonGroup* RadioGroupControlloContabile = nullptr;
    QTableWidget* AdvColumnGridPresidenteCS = nullptr;
    QTableWidget* AdvColumnGridSindaciEffettivi = nullptr;
    QTableWidget* AdvColumnGridSindaciSupplenti = nullptr;
    QGroupBox* GroupBoxControlloContabile = nullptr;
    QTableWidget* AdvColumnGridControlloContabile = nullptr;
    QLineEdit* LMDCalendarEditScadenzaControlloContabile = nullptr;
    QPushButton* ButtonSalva = nullptr;

private:
    struct TGrigliaPersone {
        QString Sezione;
        QTableWidget* Griglia;
    };
    QList<TGrigliaPersone> grigliePersone() const;
    void LeggiGrigliaPersone(const IniFile& Ini, const QString& Sezione, QTableWidget* Griglia);
    void ScriviGrigliaPersone(IniFile& Ini, const QString& Sezione, QTableWidget* Griglia) const;
    void impostaRighe(QTableWidget* Griglia, int Righe);
    QTableWidget* nuovaGrigliaPersone();
    bool m_calcolando = false;
};

// Shows the window modally.
void OpenFormInfoSocieta();
