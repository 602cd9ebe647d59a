#pragma once
// Maintenance of the numbered elements of the sections (rows of one declarant told
// apart by key2): renumbering chosen declarants' elements 1, 2, 3 ... over chosen
// tables, and deleting chosen elements of one declarant. Both runs can be paused and
// stopped; every change of a declarant's rows is whole.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A table holding numbered elements.
struct TQuadroElementi {
    int IdRes = 0;
    QString Titolo;
    QString NomeTabella;
};
// Every element table of the definitions, in table-id order (the first three ids are
// never element tables).
QList<TQuadroElementi> ElencoQuadriAdElementi();

// "Controllo elementi": renumbers the elements of the ticked declarants in the ticked tables.
class TCtrlElemForm : public QDialog {
    Q_OBJECT
public:
    explicit TCtrlElemForm(QWidget* parent = nullptr);
    ~TCtrlElemForm() override;

    void BuildListView();
    void Elabora();
    bool InterrompiOperazione() const { return m_interrompi; }
    void reject() override;

    QTreeWidget* TreeListDich;
    QTreeWidget* TreeListElem;
    QLabel* LabelDich;
    QLabel* LabelElem;
    QPushButton* ButtonSelDich;
    QPushButton* ButtonDeselDich;
    QPushButton* ButtonSelElem;
    QPushButton* ButtonDeselElem;
    QPushButton* ButtonElabora;
    QLabel* PanelCF;
    QLabel* PanelTabella;
    QProgressBar* ProgressBar;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ImpostaInEsecuzione(bool inEsecuzione);

    bool m_interrompi = false;
    bool m_inEsecuzione = false;
    bool m_avviato = false;
};

// "Cancella elementi": the element tables holding rows of one code, the elements of
// the chosen table, the ticked ones deleted and the rest renumbered.
class TDeleteElemForm : public QDialog {
    Q_OBJECT
public:
    explicit TDeleteElemForm(QWidget* parent = nullptr);
    ~TDeleteElemForm() override;

    void BuildListQuadri();
    void BuildListElem();
    void Elenco();
    void Elimina();
    void SelezionaTutti(bool seleziona);
    int Selezionati() const;
    QString CurrNomeTabella() const { return m_currNomeTabella; }
    bool InterrompiOperazione() const { return m_interrompi; }
    void reject() override;

    QLineEdit* EditCF;
    QPushButton* ButtonElenco;
    QPushButton* ButtonSelTutti;
    QPushButton* ButtonDeselTutti;
    QPushButton* ButtonElimina;
    QTreeWidget* cxTreeListQuadri;
    QTreeWidget* cxTreeListElem;
    QLabel* PanelStato;
    QProgressBar* ProgressBar;

private:
    void AggiornaSelezione();
    void ImpostaInEsecuzione(bool inEsecuzione);
    void QuadroCorrenteCambiato();

    QString m_currNomeTabella;
    QString m_codiceElenco; // the code the element list was built for
    bool m_interrompi = false;
    bool m_inEsecuzione = false;
    bool m_aggiornando = false;
};

// Opens "Controllo elementi", after a warning when asked.
void ControlloElementi(bool ChiediPrima);
void CancellaElementi();
