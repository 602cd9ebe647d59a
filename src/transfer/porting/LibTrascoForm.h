#pragma once
// The porting window "Porting": prepares the target installation (a shared folder
// here), carries the fiscal porting tables and the earlier programs' telematic files
// into it through the import program, and carries the other vendor's registry
// records over through a reviewable spreadsheet.

#include "transfer/porting/LibArchiviGestionale.h"
#include "transfer/porting/LibImportazioneZR.h"

#include <QDialog>
#include <functional>
#include <QMap>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QCheckBox;
class QComboBox;
class QWidget;
class QGroupBox;

class TTrascoForm : public QDialog, public TFinestraImportazione {
public:
    explicit TTrascoForm(QWidget* parent = nullptr);
    ~TTrascoForm() override;

    // TStatoTrasco / TFinestraImportazione
    void ImpostaPannello(int Pannello, const QString& Testo) override;
    bool Interrompi() const override { return FInterrompi; }
    void Ridisegna() override;
    int AggiungiRiga(const QString& Descrizione) override;
    void ImpostaNote(int Riga, const QString& Note) override;
    QWidget* Finestra() override { return this; }

    // Mode 0 export only, 1 import only, 2 both.
    bool PortingAnagrafica(int Modo);
    bool PortingTelematici(int Modo);
    bool PortingF24(int Modo);
    bool PortingImmobili(int Modo);
    bool PortingAnagraficaTelematici();

    void SelezionaArchivi(bool Valore);
    void CaricaArchiviGestionale();
    void AvviaEsportazione();
    void AvviaImportazione();
    void InterrompiClick();
    void MappaUnita();
    void ResetUnita();
    void Avvia();
    void VerificaPrerequisiti();
    // The ribbon tab (0 "Installazione" ... 3 "Altro") and its page.
    void AttivaScheda(int Indice);

    // The command of a ribbon item by its caption ("Avvia esportazione", ...).
    QAction* Comando(const QString& Caption) const;

    QString DriveInstallazione;
    bool OperazioneInCorso = false;
    QStringList Report;
    // The file the last export wrote its report into (empty when none).
    QString FileReport;

    TImportatoreZR Importatore{*this};

    QTabBar* Schede = nullptr;
    QStackedWidget* Gruppi = nullptr;
    QStackedWidget* Pagine = nullptr;
    QLabel* LabelUnita = nullptr;
    QPlainTextEdit* MemoInstallazione = nullptr;
    QLabel* InfoFiscali = nullptr;
    QTableWidget* ListaFiscali = nullptr;
    QLabel* InfoGestionale = nullptr;
    QTableWidget* ListaAziende = nullptr;
    QLineEdit* NomeServer = nullptr;
    QLineEdit* PercorsoDati = nullptr;
    QCheckBox* UtilizzaUnita = nullptr;
    QComboBox* UnitaDisponibili = nullptr;
    QGroupBox* GruppoSelezione = nullptr;
    QLabel* Pannelli[4] = {};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct TPasso;
    bool porting(const QString& Nome, bool ConInfo, const std::function<bool()>& Passi);
    bool drive(QString& Drive, const QString& PrefissoInfo);
    bool esportaTelematici();
    bool importaTelematici(const QString& Drive);
    void aggiungiAzienda(const TAziendaGestionale& a);
    QAction* azione(const QString& Caption, const QString& Hint, const std::function<void()>& Gestore);
    void pompa();

    bool FInterrompi = false;
    bool FMostrato = false;
    QMap<QString, QAction*> FComandi;
    TFirebird FFirebird;
};

// Opens the porting window modally and frees it (the main window's command 50104).
void TrascoForm();
