#pragma once
// The windows of the telematic-file tools: the viewer of a file's records, the dialog
// naming the files of a merge, and the commands that open them.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The system's open-file dialog; the chosen full name (also left in NomeFile), empty
// when cancelled.
QString ScegliFile(const QString& CartellaIniziale, const QString& Titolo, const QString& Filtro, QString& NomeFile,
                   const QString& NomeDefault = QString());

class TDisplayTelematicoForm : public QDialog {
    Q_OBJECT
public:
    explicit TDisplayTelematicoForm(QWidget* parent = nullptr);
    // Reads and shows the file; false (with the message shown) when it was refused.
    bool Visualizza(const QString& NomeFile);

    QPushButton* ButtonSeleziona = nullptr;
    QLabel* LabelInfo = nullptr;
    QTabWidget* PageControl = nullptr;
    QTableWidget* RecordTipoB = nullptr;
    QTableWidget* Record_C = nullptr;
    QTableWidget* Record_z = nullptr;
    QString NomeComodo;

private:
    void Seleziona();
};

class TaduniscifilesForm : public QDialog {
    Q_OBJECT
public:
    explicit TaduniscifilesForm(QWidget* parent = nullptr);
    void AggiornaOk();
    // The boxes as wide as the longest path they hold, with a file name's room after
    // the folder, within the screen: the operator reads a path from its start.
    void AdattaCaselle();

    QLineEdit* LMDFileOpenEdit1 = nullptr;
    QLineEdit* LMDFileOpenEdit2 = nullptr;
    QLineEdit* LMDFileOpenEdit3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

void OpenDisplayTelematicoForm();
void StampaFileTelematico();
// The three names, all empty when cancelled.
void ScegliFilesDaUnire(QString& Primo, QString& Secondo, QString& Risultato);
void UnisciFilesTelematici();
