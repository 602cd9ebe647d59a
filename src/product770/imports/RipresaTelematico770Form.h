#pragma once
// The window of "Importazione da file telematico": the file, the sections to read, the
// decimal-comma option and the log of the import.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFRipresaTelematico : public QDialog {
public:
    explicit TFRipresaTelematico(QWidget* parent = nullptr);

    QLineEdit* LMDFileOpenEdit1;
    QToolButton* Sfoglia;
    QPushButton* SpeedButton1;
    QCheckBox* CheckBoxst;
    QCheckBox* CheckBoxSV;
    QCheckBox* CheckBoxsx;
    QCheckBox* CheckBoxSY;
    QCheckBox* CheckBox1;
    QPlainTextEdit* Memo1;
    QProgressBar* Avanzamento;
    QPushButton* Button4;

    void LMDFileOpenEdit1PropertiesButtonClick();
    void LMDButton2Click();
};

// The window last opened by the command.
extern TFRipresaTelematico* FRipresaTelematico;
