#pragma once
// The window of the elements of a land or building section that other elements
// continue (column "idcontinua"): the elements above, the continuations of the
// focused one below; the operator picks one and the caller moves to it.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QSplitter;
class QTableView;
class TDataSetModel;
class TUniQuery;

class TElencoVariazioniImmobiliForm : public QDialog {
public:
    explicit TElencoVariazioniImmobiliForm(QWidget* parent = nullptr);
    ~TElencoVariazioniImmobiliForm() override;

    QLabel* LabelMaster = nullptr;
    QTableView* TableViewMaster = nullptr;
    QSplitter* Splitter = nullptr;
    QLabel* LabelDetail = nullptr;
    QTableView* TableViewDetail = nullptr;
    QPushButton* ButtonEsportaInExcel = nullptr;
    QPushButton* ButtonConferma = nullptr;
    QPushButton* ButtonAnnulla = nullptr;

    QTableView* CurrTableView = nullptr;
    TUniQuery* QMaster = nullptr;
    TUniQuery* QDetail = nullptr;
    QString CodFisc;
    QString IdImmobile;
    QString NomeTabella;
    QString ListaNomeCampi;
    QString ListaNomeCampiDetail;
    int IdRes = -1;
    int Key2Result = 0;
    bool LoadTreeListMasterInProgress = false;

    void LocateValue(const QString& KeyField, const QString& KeyValue);
    void LoadTreeListMaster();
    void AggiornaTreeListDetail();
    void ButtonConfermaClick();
    void ButtonEsportaInExcelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool terreni() const;
    void impostaColonne(QTableView* vista, TUniQuery* query);
    void scelta(QTableView* vista, int riga);

    TDataSetModel* m_modelloMaster = nullptr;
    TDataSetModel* m_modelloDetail = nullptr;
    bool m_avviato = false;
};

// Shows the window for the declarant's elements of the section; true with the chosen
// element in Key2 when confirmed, Key2 unchanged otherwise.
bool OpenElencoVariazioniImmobiliForm(const QString& CodFisc, const QString& IdImmobile, const QString& NomeTabella,
                                      int IdRes, int& Key2);
