#pragma once
// The register window: the telematic files of the running program with their control
// state, dates, protocol and outcome, corrected by the operator and saved back,
// exported to a spreadsheet, or handed to the outside sender program.

#include "telematic/RegistroTelematici.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;

// Installed by the link to the outside sender program: its installation folder (empty
// when it is not installed), and the hand-over of one file (login, import, register
// row marked exported). Without them the window offers no export to it.
extern std::function<QString()> GetPathCarnelisHook;
extern std::function<bool(const QString& NomeFile)> EsportaFileInCarnelisHook;

// The earliest send or receipt date the window accepts.
QDate DataMinimaRegistro();

class TRegTelForm : public QDialog {
    Q_OBJECT
public:
    enum Colonna : int {
        colSelezione = 0, colNomeFile, colIntermediario, colDataCreazione, colStatoControllo, colDataInvio,
        colDataRicevuta, colKey1, colKey2, colProtocollo, colEsito, NUM_COLONNE
    };

    explicit TRegTelForm(QWidget* parent = nullptr);
    ~TRegTelForm() override;

    // Reads the register into the list (the deferred start of the window).
    void Carica();
    void SelezionaTutti(bool seleziona);
    void Salva();
    void EsportaTutto();
    void EsportaInCarnelis();

    // The rows as the list shows them now.
    QVector<TRigaRegistro> Righe() const;
    bool CarnelisInstallato() const { return m_carnelis; }

    QTreeWidget* TreeListReg = nullptr;
    QGroupBox* BarSelezione = nullptr;
    QPushButton* ButtonSelTutti = nullptr;
    QPushButton* ButtonDeselTutti = nullptr;
    QPushButton* ButtonSalva = nullptr;
    QPushButton* ButtonEsporta = nullptr;
    QPushButton* ButtonEsportaCarnelis = nullptr;
    QLabel* TestoStato = nullptr;
    QProgressBar* cxProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AggiornaBottoneCarnelis();
    void ConcludiModifica();
    QStringList m_statiControllo;
    QVector<TRigaRegistro> m_caricate;
    bool m_carnelis = false;
    bool m_avviata = false;
};

// Opens the register window modally; true once it was shown.
bool RegistroTelematico();
