#pragma once
// "Impostazioni": the options of the four scopes of the settings table, the backup
// options with a backup on demand and the restore of the database, the connection
// parameters and the operator's folders. The window edits PrgConf and stores it only
// with "Salva ed esci"; the F24 limit choice, "Esegui backup ora" and the
// replacement of an invalid F24 date change PrgConf at once.

#include "frame/LibImpostazioni.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

// The header shown over a scope's pages.
QString HeaderAmbitoConfig(TAmbitoImpostazione Ambito);
// A backup file the restore accepts: its name holds the database's name and the
// instance name the backups of this server are written with (ignoring case).
bool NomeFileBackupValido(const QString& File, const QString& Database, const QString& Istanza);
// Puts a valid date into the F24 limit date when it holds none: today plus the limit days.
void CorreggiDataDaConsiderare();
// True when other programs are connected to the database and the operator does not
// want the restore to go on.
bool AltreConnessioniEsistenti();
// The restore of the connected database from a backup file, with its questions.
bool RestoreDatabaseDaFile(const QString& File);
// The connection parameters for the next start, through the server window.
void ModificaParametriConnessione();

class TConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget* parent = nullptr);

    // 1: the backup page; anything else: the general page.
    int FComando = 0;

    // Loads PrgConf into the controls and shows the asked page (the window's start).
    void Avvia();
    void MostraAmbito(TAmbitoImpostazione Ambito);
    TAmbitoImpostazione AmbitoCorrente() const { return m_ambito; }
    // The captions of the pages now visible, in order.
    QStringList PagineVisibili() const;

    void SalvaEdEsci();
    void BackupOra();
    void RestoreBackup();

    QPushButton* ButtonGenerale = nullptr;
    QPushButton* ButtonUtente = nullptr;
    QPushButton* ButtonApplicazione = nullptr;
    QPushButton* ButtonUtenteApplicazione = nullptr;
    QPushButton* ButtonEsci = nullptr;
    QLabel* LabelHeader = nullptr;
    QTabWidget* PageControlImpostazioni = nullptr;
    QWidget* TabSheetGenerale = nullptr;
    QWidget* TabSheetBackup = nullptr;
    QWidget* TabSheetConnDatabase = nullptr;
    QWidget* TabSheetUtente = nullptr;
    QWidget* TabSheetApplicazione = nullptr;
    QWidget* TabSheetF24 = nullptr;
    QWidget* TabSheetUtenteApplicazione = nullptr;

    // Generale
    QCheckBox* CheckBoxControlloTelematico = nullptr;
    QCheckBox* CheckBoxViewFlagDisabilitaControlli = nullptr;
    QCheckBox* CheckBoxDisabilitaControlloLimiti = nullptr;
    QCheckBox* CheckBoxDatasuModelli = nullptr;
    QCheckBox* CheckBoxDisabilitaSegnalazione = nullptr;
    QCheckBox* CheckBoxCheckUpgradeOnStart = nullptr;
    // The update address in use and the scheme given to addresses that name none.
    QLabel* LabelIndirizzoAggiornamenti = nullptr;
    // Backup/Restore
    QCheckBox* CheckBoxEseguiBackup = nullptr;
    QSpinBox* EditGiorniBackup = nullptr;
    QLabel* LabelGiorniBackup = nullptr;
    QLabel* LabelGiorni = nullptr;
    QCheckBox* CheckBoxBackupUscita = nullptr;
    QRadioButton* RadioButtonBackupTutti = nullptr;
    QRadioButton* RadioButtonBackupPredefinito = nullptr;
    QLabel* LabelPathBackup = nullptr;
    std::array<QLineEdit*, 5> EdiPathBackupSupp{};      // 1 to 4
    std::array<QCheckBox*, 5> CheckBoxBackupSupp{};     // 1 to 4
    std::array<QSpinBox*, 5> EditGiorniBackupSupp{};    // 1 to 4
    QPushButton* ButtonBackupOra = nullptr;
    QPushButton* ButtonRestoreBackup = nullptr;
    // Connessione database
    QLabel* LabelServer = nullptr;
    QLabel* LabelDatabase = nullptr;
    QPushButton* ButtonLoginSQL = nullptr;
    // Utente
    QCheckBox* CheckBoxPrintScreen = nullptr;
    QCheckBox* CheckBoxBoldInput = nullptr;
    QCheckBox* CheckBoxVisualizzaNews = nullptr;
    QPlainTextEdit* TestoEMail = nullptr;
    // Applicazione - Utente
    QCheckBox* CheckBoxChiediConfermaExitMaskForm = nullptr;
    QLineEdit* EditPathDocumenti = nullptr;
    QPushButton* ButtonModificaPathDocumenti = nullptr;
    QPushButton* ButtonPercorsoPathDocumenti = nullptr;
    QLineEdit* EditPathTelematici = nullptr;
    QPushButton* ButtonModificaPathTelematici = nullptr;
    QPushButton* ButtonPercorsoPathTelematici = nullptr;
    // F24
    QCheckBox* CheckBoxF24AbilitaLog = nullptr;
    QCheckBox* CheckBoxF24DisabilitaINPS = nullptr;
    QRadioButton* RadioButtonGiorniDaConsiderare = nullptr;
    QLabel* LabelGiorniDaConsiderare = nullptr;
    QSpinBox* SpinEditF24GiorniDaConsiderare = nullptr;
    QRadioButton* RadioButtonDataDaConsiderare = nullptr;
    QLabel* LabelDataDaConsiderare = nullptr;
    QDateEdit* EditF24DataDaConsiderare = nullptr;
    QCheckBox* CheckBoxF24GenerazioneAutomatizzataMassiva = nullptr;
    QCheckBox* CheckBoxF24GenerazioneAutomatizzataSQ = nullptr;
    QCheckBox* CheckBoxF24DisabilitaAutoCompensazione = nullptr;

private:
    void CreaControlli();
    void CaricaControlli();
    void AbilitaBackupGiornaliero();
    void AbilitaLimiteF24();
    // The further-folder rows into PrgConf.
    void CopiaPercorsiSupplementari();
    void ModificaCartella(QLineEdit* Edit, const QString& Attuale);

    TAmbitoImpostazione m_ambito = aiGlobale;
};

void OpenConfigForm(int Pagina);
// Puts the window behind the frame's settings hook (the command and the start-up offer).
void InstallaConfigForm();
