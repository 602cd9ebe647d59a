#pragma once
// The databases of the office's server: listed, added, duplicated, deleted, and the
// running program switched to another one, filled with the system tables of the
// default database.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

extern const QString NomeDatabasePredefinito; // "Rivoroz"

// The message that refuses a new database name (empty: the name is acceptable). The
// list is the names already in the window.
QStringList ControllaNomeNuovoDatabase(const QString& Nome, const QStringList& NomiInLista);

// Copies a whole table between two databases of the server (either may be the
// connected one), creating the destination from the source's columns when missing.
bool CopiaTabellaTraDatabase(const QString& DatabaseSource, const QString& Tabella, const QString& DatabaseDest);

class TCambiaDatabaseForm : public QDialog {
public:
    explicit TCambiaDatabaseForm(QWidget* parent = nullptr);

    void CaricaListaDatabase();
    bool ApplicaDatabase(const QString& NomeDatabase);
    bool CopiaTabelleDiSistema(const QString& NomeDatabase);
    // Source and destination as "<database>.dbo.<table>".
    bool CopiaAnagrafica(const QString& NomeTabellaSource, const QString& NomeTabellaDest);
    void FormattaCaptionMainForm(const QString& NomeDatabase);
    void VisualizzaDatabaseAttivo(const QString& NomeDatabase);
    void WriteStatusBar(const QString& S1, const QString& S2);

    void ButtonAddClick();
    void ButtonDelClick();
    void ButtonDuplicaClick();
    void ButtonApplicaClick();

    QAction* ButtonAdd = nullptr;
    QAction* ButtonDel = nullptr;
    QAction* ButtonApplica = nullptr;
    QAction* ButtonDuplica = nullptr;
    QCheckBox* CheckBoxAU = nullptr;
    QLabel* LabelHeaderSelezione = nullptr;
    QLabel* LabelDatabaseCorrente = nullptr;
    QTreeWidget* cxTreeList1 = nullptr;
    QLabel* StatusBar1 = nullptr;
    QLabel* StatusBar2 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void cxTreeList1FocusedNodeChanged();
    bool nomeNuovoAccettato(const QString& testo, QString& nome);
    QTreeWidgetItem* riga(const QString& nome) const;
    bool riconnetti(const QString& NomeDatabase);
};

// Shows the window unless a declarant is open.
void CambiaDatabase();
// Writes the progress of the table creation into the open window's status bar.
int ProgressoCambiaDatabase(const QString& Descr, int Position, int Max);
