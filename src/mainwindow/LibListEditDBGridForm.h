#pragma once
// "Manutenzione tabelle": the technician's window over the database behind the program.
// The list of the database's tables (all, those of the program's definitions, or those
// of the application year, with the dates each was made and last changed in structure
// and an optional row count) and the commands on the
// selected table or on the whole database: view, edit, empty, indexes, backups and
// restores, element checks, server information, a table's rows and structure to and
// from XML, workbooks and dBase files, and the tax-code operations over all tables.
//
// A free statement and the drop of a table are kept for administrator accounts: the
// operator logs in with one from the window, and until then both stay disabled with
// the reason shown beside them.

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// Filter of the table list, in the order of its radio group.
enum : int { FILTRO_TUTTE = 0, FILTRO_PROGRAMMA = 1, FILTRO_ANNO = 2 };

// Whether a table passes the list's filter: with FILTRO_PROGRAMMA it must be one of
// TabelleProgramma (compared without regard to case), with FILTRO_ANNO its name must
// hold the application year; a non-empty Testo must be part of the name, as typed.
bool TabellaNelFiltro(const QString& NomeTabella, int Filtro, const QStringList& TabelleProgramma,
                      const QString& Testo);

class TListEditDBGridForm : public QDialog {
    Q_OBJECT
public:
    explicit TListEditDBGridForm(QWidget* parent = nullptr);

    void BuildModificaTabelle();
    void AggiornaNodoTabella(QTreeWidgetItem* Nodo);
    // The focused table's name; empty without one.
    QString TabellaSelezionata() const;
    // Focuses the node of that name; false when it is not listed.
    bool SelezionaTabella(const QString& NomeTabella);

    // Logs in with an account and, for an administrator, enables the free statement and
    // the drop of a table.
    void ButtonAccessoAmministratoreClick();
    // The account in use for the reserved commands (empty: none); a name that is not an
    // administrator's leaves them disabled.
    void ImpostaAccountAmministratore(const QString& NomeAccount);
    QString AccountAmministratore() const { return m_amministratore; }

    void ButtonAggiornaTabellaClick();
    void ButtonVisualizzaTabellaClick();
    void ButtonModificaTabellaClick();
    void ButtonSvuotaTabellaClick();
    void ButtonEliminaTabellaClick();
    void ButtonRicreaIndiceClick();
    void ButtonRebuildIndiceClick();
    void ButtonEseguiBackupClick();
    void ButtonBackupInXMLClick();
    void ButtonRestoreInXMLClick();
    void ButtonImportaDatabaseClick();
    void ButtonCtrlElementiClick();
    void ButtonEliminaElementiClick();
    void ButtonEliminaCodFiscClick();
    void ButtonRenameCodFiscClick();
    void ButtonCloneCodFiscClick();
    void ButtonCercaTestoClick();
    void ButtonExpXMLClick();
    void ButtonImpXMLClick();
    void ButtonCreaTabellaDaXMLClick();
    void ButtonStrutturaTabellaClick();
    void ButtonEsportaStrutturaTabellaXLSClick();
    void ButtonEsportaStrutturaTabellaXLSDatiClick();
    void ButtonEsportaStrutturaTabellaXMLClick();
    void ButtonImportaDBFClick();
    void ButtonCreaTabellaDaResClick();
    void ButtonHistoryBackupClick();
    // The restores the program ran, recorded in the backup folder, newest first.
    void ButtonHistoryRestoreClick();
    // A dBase file the operator picks, its rows shown read-only.
    void ButtonApriDBFClick();
    // The program's definition files and the table definitions in use.
    void ButtonElencoResUtilizzateClick();
    void ButtonVerificaVincoliClick();
    void ButtonVerificaIndiciClick();
    void ButtonRebuildIndiciClick();
    void ButtonLogErroriClick();
    void ButtonCompattaDatabaseClick();
    void ButtonEseguiQueryClick();
    void ButtonSQLServerInfoClick();
    void ButtonAggiornaDaImportaDatiClick();
    // Declarations from the spreadsheets of a folder the operator picks.
    void ButtonPortingDaXLSClick();

    QButtonGroup* RadioGroupFiltro = nullptr;
    QLineEdit* EditTesto = nullptr;
    QCheckBox* CheckBoxNumeroRecord = nullptr;
    QCheckBox* CheckBoxSQLDebug = nullptr;
    QTreeWidget* TreeListTabelle = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;

    QToolButton* ButtonAggiornaTabella = nullptr;
    QToolButton* ButtonVisualizzaTabella = nullptr;
    QToolButton* ButtonModificaTabella = nullptr;
    QToolButton* ButtonSvuotaTabella = nullptr;
    QToolButton* ButtonEliminaTabella = nullptr;
    QToolButton* ButtonRicreaIndice = nullptr;
    QToolButton* ButtonRebuildIndice = nullptr;
    QToolButton* ButtonEseguiBackup = nullptr;
    QToolButton* ButtonBackupInXML = nullptr;
    QToolButton* ButtonRestoreInXML = nullptr;
    QToolButton* ButtonImportaDatabase = nullptr;
    QToolButton* ButtonCtrlElementi = nullptr;
    QToolButton* ButtonEliminaElementi = nullptr;
    QToolButton* ButtonEliminaCodFisc = nullptr;
    QToolButton* ButtonRenameCodFisc = nullptr;
    QToolButton* ButtonCloneCodFisc = nullptr;
    QToolButton* ButtonCercaTesto = nullptr;
    QToolButton* ButtonExpXML = nullptr;
    QToolButton* ButtonImpXML = nullptr;
    QToolButton* ButtonCreaTabellaDaXML = nullptr;
    QToolButton* ButtonStrutturaTabella = nullptr;
    QToolButton* ButtonEsportaStrutturaTabellaXLS = nullptr;
    QToolButton* ButtonEsportaStrutturaTabellaXLSDati = nullptr;
    QToolButton* ButtonEsportaStrutturaTabellaXML = nullptr;
    QToolButton* ButtonImportaDBF = nullptr;
    QToolButton* ButtonCreaTabellaDaRes = nullptr;
    QToolButton* ButtonHistoryBackup = nullptr;
    QToolButton* ButtonHistoryRestore = nullptr;
    QToolButton* ButtonApriDBF = nullptr;
    QToolButton* ButtonElencoResUtilizzate = nullptr;
    QToolButton* ButtonVerificaVincoli = nullptr;
    QToolButton* ButtonVerificaIndici = nullptr;
    QToolButton* ButtonRebuildIndici = nullptr;
    QToolButton* ButtonLogErrori = nullptr;
    QToolButton* ButtonCompattaDatabase = nullptr;
    QToolButton* ButtonSQLServerInfo = nullptr;
    QToolButton* ButtonAggiornaDaImportaDati = nullptr;
    QToolButton* ButtonPortingDaXLS = nullptr;

    // The administrators' part.
    QLabel* LabelAmministratore = nullptr;
    QToolButton* ButtonAccessoAmministratore = nullptr;
    QPlainTextEdit* EditQuery = nullptr;
    QToolButton* ButtonEseguiQuery = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* pulsante(const QString& testo, const QString& routine, void (TListEditDBGridForm::*azione)());
    QTreeWidgetItem* nodoSelezionato(bool Importa = false);
    void aggiornaDiritti();
    void esportaStrutturaXLS(bool ConDati);
    QString cartellaEsportazione();
    bool m_avviato = false;
    QString m_amministratore;
};

// Creates the window, shows it modally and frees it.
void ViewModificaTabelle();
