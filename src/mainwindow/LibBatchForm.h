#pragma once
// The batch runner: the rows of one table whose key lies between two bounds, ticked
// by the operator, handed one key at a time to the caller's routine in the grid's order
// at "Elabora", with a progress bar, an optional lock per key, and a way to pause or stop.

#include <QDialog>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class TDataSet;
class TDataSetModel;
class TVirtualTable;

using TArrayOfPointer = std::vector<void*>;

struct TParamsEventBatchForm {
    QString Key;
    bool Checked = false;
    bool DocuWare = false;
    TDataSet* DataSet = nullptr; // the runner's rows, set when a run starts
    TArrayOfPointer Data;        // the caller's, never read by the runner
};

// Per key: -1 stops the run, any other value goes on.
using TBatchEventCallBack = std::function<int(const QString& Key, bool Checked, bool DocuWare)>;
using TBatchEventParamsCallBack = std::function<int(TParamsEventBatchForm& Params)>;
// The keys of a run, in the order it will take them, told once before the first: a caller
// that reads ahead reads in that order.
using TBatchChiaviCallBack = std::function<void(const QStringList& Chiavi)>;

// The grid's view of the rows: the selection column as a check box, the other
// columns read-only, sortable.
class TBatchProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    int ColonnaSelezione = -1;
    bool SelezioneBloccata = false;
    QHash<int, QString> Didascalie;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

class TBatchForm : public QDialog {
    Q_OBJECT
public:
    explicit TBatchForm(QWidget* parent = nullptr);
    ~TBatchForm() override;

    // The deferred start: the range from the table's lowest to highest key; an
    // unattended export ticks every row, runs and closes.
    void AvvioForm();
    void AssegnaMinMax(bool selezionaTutti = false);
    void CreateBatchQuery(bool selezionaTutti);
    void SelDeselTutti(bool seleziona);
    void BtnElaboraClick();
    void EsportaGriglia();
    void EditStartButtonClick();
    void EditEndButtonClick();

    TVirtualTable* TV() const { return m_tv; }
    TBatchProxy* Proxy() const { return m_proxy; }
    bool InEsecuzione() const { return m_inEsecuzione; }
    bool InterrompiElabora() const { return m_interrompi; }
    // The key of a grid row (its first field), and whether it is ticked.
    QString ChiaveRiga(int rigaGriglia) const;
    bool RigaSelezionata(int rigaGriglia) const;
    void SelezionaRiga(int rigaGriglia, bool seleziona);

    QTableView* Grid;
    QGroupBox* BarSelezione;
    QPushButton* ButtonSelTutti;
    QPushButton* ButtonDeselTutti;
    QGroupBox* BarImpLimiti;
    QLineEdit* EditStart;
    QLineEdit* EditEnd;
    QPushButton* ButtonEditStart;
    QPushButton* ButtonEditEnd;
    QPushButton* ButtonReimpLimiti;
    QGroupBox* BarEsporta;
    QPushButton* EsportaExcel;
    QGroupBox* BarComando;
    QPushButton* ButtonElabora;
    QGroupBox* BarOpzioni;
    QCheckBox* CheckBoxMain;
    QCheckBox* CheckBoxDocumentale;
    QCheckBox* CheckBoxEntratel;
    QCheckBox* CheckBoxDefinitiva;
    QLabel* StatusTesto;
    QProgressBar* ProgressBar;

    // Closing the window while a run lasts asks, as "Interrompi" does.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend bool ExecuteBatchFormParams(const TBatchEventCallBack&, const TBatchEventParamsCallBack&,
                                       const TArrayOfPointer&, bool, bool, bool, const QString&, const QString&, bool,
                                       const QString&, const QString&, const QStringList&, bool,
                                       const TBatchChiaviCallBack&);
    // A ticked row of the run: its row in the data set and its key.
    struct TRigaElaborata {
        int Riga;
        QString Chiave;
    };
    // The ticked rows in the grid's order.
    QVector<TRigaElaborata> RigheDaElaborare() const;
    QString TabellaLetta() const;
    // The range statement over the bounds asked for, their values in parametri.
    QString IstruzioneRange(bool conInizio, bool conFine, QVariantList& parametri) const;
    QVariant ValoreLimite(const QString& testo) const;
    void CreaColonne();
    QString DescrizioneColonna(const QString& nome) const;
    void PrendiLimite(bool inizio);
    int ChiamaCallback(const QString& key);
    // Makes the grid row of that data set's row current, on the current column.
    void mostraRiga(int rigaDati);
    void Mostra();

    TVirtualTable* m_tv = nullptr;
    TDataSetModel* m_modello = nullptr;
    TBatchProxy* m_proxy = nullptr;
    TParamsEventBatchForm m_params;
    QStringList m_nomeColonna; // up to 8 captions from the caller
    TBatchEventCallBack m_batchEvent;
    TBatchEventParamsCallBack m_batchEventParams;
    TBatchChiaviCallBack m_chiaviElaborazione;
    QString m_nomeTabella;
    QString m_nomeCampo;
    QString m_titolo;
    bool m_enableLock = false;
    bool m_key1IsCodFisc = false;
    bool m_tipoCampoInteger = false;
    bool m_interrompi = false;
    bool m_inEsecuzione = false;
    bool m_avviato = false;
    bool m_editStartModified = false;
    bool m_editEndModified = false;
};

// The rows the operator ticked, counted from a step's parameters (0 without rows).
int RigheSelezionateBatch(const TParamsEventBatchForm& Params);

// True when a run went through to its end (the window closed with OK).
bool ExecuteBatchFormParams(const TBatchEventCallBack& BatchEvent, const TBatchEventParamsCallBack& BatchEventParams,
                            const TArrayOfPointer& Data, bool EnableLock, bool MostraDefinitiva, bool MostraEntratel,
                            const QString& CaptionMain, const QString& Titolo, bool TipoCampoInteger,
                            const QString& NomeCampo, const QString& NomeTabella, const QStringList& NomiColonne,
                            bool Key1IsCodFisc, const TBatchChiaviCallBack& ChiaviElaborazione = {});
bool ExecuteBatchForm(const TBatchEventCallBack& BatchEvent, bool Key1IsCodFisc, const QStringList& NomiColonne,
                      bool EnableLock, bool MostraDefinitiva, bool MostraEntratel, const QString& CaptionMain,
                      const QString& Titolo, bool TipoCampoInteger, const QString& NomeCampo,
                      const QString& NomeTabella, const TBatchChiaviCallBack& ChiaviElaborazione = {});
