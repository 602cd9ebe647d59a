#pragma once
// The table editor of the maintenance tools: every row of one table in a grid beside a
// record panel, with a navigator to add, change and delete rows. The table stays
// locked from opening to closing.

#include "database/engine/UniDataSet.h"

#include <QDialog>
#include <QStringList>
#include <exception>
#include <functional>

class QAbstractTableModel;
class QCheckBox;
class QLabel;
class QSplitter;
class QTableView;
class QToolButton;
class TEditGridModel;
class TPannelloRecordModel;

// The find window of the masks, which stand above this layer: they install it at
// start-up (InstallaServiziMaschere). Until then "Cerca" does nothing.
using TExecuteFindDBForm = std::function<void(TDataSet* DataSet, const QString& NomeCampo, const QString& Didascalia)>;
void SetExecuteFindDBFormHook(TExecuteFindDBForm hook);

class TEditDbGridForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditDbGridForm(QWidget* parent = nullptr);
    ~TEditDbGridForm() override;

    // Binds grid and panel to the table: one column and one panel row per field.
    void CollegaTabella(TUniTable* tabella);
    void ImpostaFiltroEditDbGrid(const QString& NomeCampo, const QString& Valore);
    // The editor's handler of what its own actions raise (see the .cpp).
    void AppException(std::exception_ptr e);
    void AggiornaStatusBar();

    // Navigator actions; each reports its own failure.
    void Primo();
    void Precedente();
    void Successivo();
    void Ultimo();
    void Aggiungi();
    void Rimuovi();
    void Modifica();
    void Salva();
    void Annulla();
    void Aggiorna();
    void ButtonCercaClick();
    void ImpostaCelleAutodimensionate(bool attive);

    TUniTable* Tabella = nullptr;
    QTableView* Grid = nullptr;
    QTableView* PannelloRecord = nullptr;
    QSplitter* Splitter = nullptr;
    QLabel* StatusBar = nullptr;
    QToolButton* ButtonPrimo = nullptr;
    QToolButton* ButtonPrecedente = nullptr;
    QToolButton* ButtonSuccessivo = nullptr;
    QToolButton* ButtonUltimo = nullptr;
    QToolButton* ButtonAggiungi = nullptr;
    QToolButton* ButtonRimuovi = nullptr;
    QToolButton* ButtonModifica = nullptr;
    QToolButton* ButtonSalva = nullptr;
    QToolButton* ButtonAnnulla = nullptr;
    QToolButton* ButtonAggiorna = nullptr;
    QToolButton* ButtonCerca = nullptr;
    QToolButton* ButtonOK = nullptr;
    QToolButton* ButtonChiudi = nullptr;
    QCheckBox* CheckCelleAutodimensionate = nullptr;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void azione(const QString& routine, const std::function<void()>& f);
    void aggiornaStato();
    void controllaChiave(TDataSet& ds);

    TEditGridModel* m_modelloGriglia = nullptr;
    TPannelloRecordModel* m_modelloPannello = nullptr;
    QString m_valoreFiltro;
    int m_campoFiltro = -1;
};

// Shows the table editor; true when it was closed with "OK". IdRes -1: no labels from
// the ".res" definition; an empty Caption gives the default one; empty filter
// arguments mean no filter.
bool ViewEditDBGridForm(const QString& NomeTabella, const QStringList& Captions, int IdRes, const QString& Caption,
                        bool CheckExists, const QString& NomeCampoFiltro = QString(),
                        const QString& ValoreFiltro = QString());
