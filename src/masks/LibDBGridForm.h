#pragma once
// The generic pick list: the operator chooses one row of a data set or of a select,
// sorting by a column title, searching by prefix, filtering on the status flags and
// exporting the rows. With it the find-next dialog over one column and the dialog
// that asks how a grid is exported.

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include "database/engine/LibDB.h"
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TDataSet;
class TDataSetModel;

// Status-flag column: exactly a letter among C, E, G, R, S, V and two underscores.
bool IsColonnaFlagStato(const QString& nomeCampo);
// The caption a grid shows for a column: "key1" -> "Codice", "key2" -> "Elemento",
// then a name or a caption all in one case gets its first letter upper case, the rest
// lower case, underscores as blanks; a text in mixed case stays as written.
QString DidascaliaColonna(const QString& testo);

// Captions, sort order and centred columns over the data-set model.
class TGrigliaProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void ImpostaDidascalia(int colonna, const QString& testo);
    void ImpostaCentrata(int colonna, bool centrata);
    // How the source rows stand by a column, as a sort by it compares them: in its order
    // (equal neighbours fit either), and how often the value changes from row to row.
    struct TOrdineColonna {
        Qt::SortOrder Ordine = Qt::AscendingOrder;
        int Cambi = 0;
    };
    // None when the rows follow neither order, or the column holds one value only.
    std::optional<TOrdineColonna> OrdineRighe(int colonna) const;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QHash<int, QString> m_didascalie;
    QSet<int> m_centrate;
};

class TDBGridForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBGridForm(QWidget* parent = nullptr);
    ~TDBGridForm() override;

    // Positions the data set on the row whose field holds the value (ignoring case).
    void LocateValue(const QString& CampoChiave, const QString& ValoreChiave);
    void ElaboraRicerca();
    void ElaboraFiltro();
    // Runs the find dialog on the focused column.
    void Cerca();
    void EsportaInXML();
    void EsportaExcel();
    void NuovaAU();

    TDataSet* DataSet() const { return m_dataSet; }
    TDataSetModel* Modello() const { return m_modello; }
    TGrigliaProxy* Proxy() const { return m_proxy; }
    QString NuovoCodiceFiscale() const { return m_nuovoCodiceFiscale; }
    // The field shown in a column of the grid (model column), empty when none.
    QString NomeCampoColonna(int colonna) const;
    // The column showing a field, -1 when none.
    int ColonnaCampo(const QString& nomeCampo) const;
    // The caption of a column.
    QString DidascaliaColonnaGriglia(int colonna) const;

    QLabel* LabelHeader;
    QLabel* LabelSubHeader;
    QLabel* LabelHint;
    QLabel* LabelElementi;
    QLabel* LabelVuoto; // "Nessun dato da visualizzare" when no row passes
    QTableView* TableView;
    // Navigator: "Primo", "Pagina precedente", "Precedente", "Successivo", "Pagina successiva", "Ultimo".
    QList<QPushButton*> Navigatore;
    QPushButton* ButtonOk;
    QPushButton* ButtonAnnulla;
    QGroupBox* BarAnagUnica;
    QPushButton* ButtonNuovaAU;
    QGroupBox* BarRicerca;
    QComboBox* EditColonna;
    QLineEdit* EditTesto;
    QPushButton* ButtonCerca;
    QGroupBox* BarEsporta;
    QPushButton* ButtonEsportaExcel;
    QPushButton* ButtonEsportaInXML;
    QGroupBox* BarFiltro;
    QCheckBox* CheckBoxR;
    QCheckBox* CheckBoxC;
    QCheckBox* CheckBoxV;
    QCheckBox* CheckBoxS;
    QCheckBox* CheckBoxG;
    QCheckBox* CheckBoxE;

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend TDBGridForm* CreateDBGridForm(TDataSet*, const QStringList&, const QString&, const QString&, bool,
                                         const QString&, const QString&, int, const QString&, const QString&,
                                         const QString&, const QList<int>&, const QStringList&);
    void Imposta(TDataSet* dataSet);
    void AggiornaTotale();
    // The heading's arrow on the order the rows came in, without moving one.
    void FrecciaOrdineRighe();
    // The grid's current row on the data set's.
    void SeguiDataSet();
    void RipristinaFiltro();
    QCheckBox* CheckBoxFlag(QChar lettera) const;

    TDataSet* m_dataSet = nullptr;
    TDataSetModel* m_modello = nullptr;
    TGrigliaProxy* m_proxy = nullptr;
    QString m_nuovoCodiceFiscale;
    // The caller's filter, put back when the dialog closes.
    QString m_filter;
    bool m_filtered = false;
    int m_filterOptions = 0;
    bool m_filtroCambiato = false;
    bool m_ripristinato = false;
    QHash<QChar, QString> m_campiFlag; // flag letter -> field name
};

// Nil when the data set is missing, closed or empty (the empty text is shown) or on
// failure. Not shown.
TDBGridForm* CreateDBGridForm(TDataSet* DataSet, const QStringList& NomiCampi, const QString& SottoTitolo,
                              const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                              const QString& MessaggioVuoto, int IdRes, const QString& ValoreChiave,
                              const QString& CampoChiave, const QString& Titolo, const QList<int>& Larghezze,
                              const QStringList& Didascalie);

// True when closed with OK: the data set then stands on the chosen row, with its own filter.
bool ViewDBGridForm(TDataSet* DataSet, const QStringList& NomiCampi, const QString& SottoTitolo,
                    const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                    const QString& MessaggioVuoto, int IdRes, const QString& ValoreChiave, const QString& CampoChiave,
                    const QString& Titolo, const QList<int>& Larghezze, const QStringList& Didascalie);
bool ViewDBGridForm(TDataSet* DataSet, const QStringList& NomiCampi, const QString& SottoTitolo,
                    const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                    const QString& MessaggioVuoto, int IdRes, const QString& ValoreChiave, const QString& CampoChiave,
                    const QString& Titolo, const QStringList& Didascalie = QStringList());

// Runs the select and lets the operator pick a row: Valore receives its CampoValore
// (or the code of a registry subject created with "Nuova").
bool ViewDBGridFormBySQL(const QString& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QList<int>& Larghezze, const QStringList& Didascalie);
bool ViewDBGridFormBySQL(const QString& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QStringList& Didascalie = QStringList());

// The same over a select whose values are bound.
bool ViewDBGridFormBySQL(const TIstruzioneSQL& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QList<int>& Larghezze, const QStringList& Didascalie);
bool ViewDBGridFormBySQL(const TIstruzioneSQL& SQL, const QStringList& NomiCampi, const QString& SottoTitolo,
                         const QString& Intestazione, bool Esporta, const QString& CampoGruppo,
                         const QString& MessaggioVuoto, QVariant& Valore, const QString& CampoValore, int IdRes,
                         const QString& ValoreChiave, const QString& CampoChiave, const QString& Titolo,
                         const QStringList& Didascalie = QStringList());

// The code lists of coded fields (F8) and the control tables of fields, shown in this
// pick list: installed into the masks' hooks by InstallaServiziMaschere.
void InstallaGriglieMaschere();

// The registry mask for a new subject, opened by "Nuova" of a list over the registry.
// The registry's mask handlers install it; without it the button does nothing.
using TApriAnagraficaUnicaNuova = std::function<void()>;
TApriAnagraficaUnicaNuova SetApriAnagraficaUnicaNuova(TApriAnagraficaUnicaNuova apri);
// Runs that service for a subject not yet in the registry: the code the operator saved
// there, empty when none (no service, cancelled).
QString NuovaAnagraficaUnica();

// ---- find next over one column

class TFindDBForm : public QDialog {
    Q_OBJECT
public:
    explicit TFindDBForm(QWidget* parent = nullptr);

    TDataSet* DataSet = nullptr;
    QString FieldName;

    // One "Trova successivo": true when a row matched (the data set stands on it).
    bool TrovaSuccessivo();

    QGroupBox* GroupBoxTesto;
    QLineEdit* EditFind;
    QRadioButton* RadioUguale;
    QRadioButton* RadioContiene;
    QRadioButton* RadioIniziaPer;
    QRadioButton* RadioFiniscePer;
    QRadioButton* RadioSu;
    QRadioButton* RadioGiu;
    QPushButton* ButtonTrova;
    QPushButton* ButtonAnnulla;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool m_primaRicerca = true;
};

void ExecuteFindDBForm(TDataSet* DataSet, const QString& NomeCampo, const QString& Didascalia);

// ---- options of a grid export

class TGridExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TGridExportForm(QWidget* parent = nullptr);
    QRadioButton* RadioTutto;
    QRadioButton* RadioSelezionato;
    QRadioButton* RadioEspandiSi;
    QRadioButton* RadioEspandiNo;
    QPushButton* ButtonOk;
    QPushButton* ButtonAnnulla;
};

// Both options true first; false when cancelled.
bool ExecuteGridExportForm(bool& EspandiTutto, bool& EsportaTutto);
