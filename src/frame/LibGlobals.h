#pragma once
// The one configuration record of the process and the run's global flags.
// Folders are kept with a trailing "/", so that a file name is simply appended.

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

enum TWindowsVersion : int {
    wvUnknown = 0, wvWin95, wvWin95OSR2, wvWin98, wvWin98SE, wvWinME, wvWinNT31, wvWinNT35, wvWinNT351,
    wvWinNT4, wvWin2000, wvWinXP, wvWin2003, wvWinXP64, wvWin2003R2, wvWinVista, wvWinServer2008, wvWin7,
    wvWinServer2008R2, wvWin8, wvWin8RT, wvWinServer2012, wvWin81, wvWin81RT, wvWinServer2012R2, wvWin10,
    wvWinServer2016
};

enum TFiltroCF : int { tlNone = 0, tlAll = 1, tlPersonaFisica = 2, tlSocieta = 3 };

struct TPrgConfAppInfo {
    QString RootDrive;
    QString RootInst;
    QString RootBase;
    QString RootApp;
    QString Sigla;
    int IdApplicazione = 0;
    int IdApplicazioneCaf = 0;
    QString Titolo;
    QString UserName;
    QString SiglaTel;
    int ResRicevute = 0;
    QString Build;
    QString UltimaModifica;
    TWindowsVersion WinWinVer = wvUnknown;
    QString WinWinVerStr;
    QString NomeComputer;
    QString ExeName;
    bool Windows64 = false;
    qint64 ProcessId = 0;
};

struct TPrgConfigsPaths {
    QString Configs;
    QString AppConfig;
    QString UserConfig;
};

struct TPrgConfPathsEDoc {
    QString EDoc;
    QString Telematici;
    QString Ricevute;
};

struct TPrgConfPathsDocumentale {
    QString Documentale;
    TPrgConfPathsEDoc EDoc;
};

struct TPrgConfDirs {
    QString Base;
    QString App;
    QString Extra;
    QString PdfManuali;
    QString Help;
    QString Documenti;
    QString DocumentiImmobili;
    QString ImpExpDich;
    QString Telematici;
    QString TelematiciTemp;
    QString Aggiornamenti;
    QString Pormedix;
    QString Vorstane;
    QString Vidivo;
    TPrgConfigsPaths Configs;
    TPrgConfPathsDocumentale Documentale;
    QString Mervaso;
    QString ImportaDati;
    // The definition files delivered through ImportaDati, kept after they are stored so
    // that any database the program is pointed at later can be filled from them.
    QString Definizioni;
    QString Porting;
    QString ControlliTelematici;
    QString ISA;
    QString Temp;
};

struct TPrgConfOldDirs {
    QString Dati;
    QString Info;
};

struct TPrgConfSelGruppoView {
    QString ListaNomeCampi;
};

struct TPrgConfSelGruppo {
    int IdRes = 0;
    QString LabelCaption;
    QString EditTextValue;
    QString NomeCampoLinkFRD;
    QString HintEditButton;
    QString CaptionButton;
    bool Visibile = false;
    TPrgConfSelGruppoView View;
};

// Elements of TPrgConfSelDichView::Filtro, one bit each.
enum TFiltroVista : std::uint8_t {
    fvStatoSQ = 0, fvRelazSQ = 1, fvKey20 = 2, fvKey98 = 3, fvKey97 = 4, fvKey99 = 5
};

struct TPrgConfSelDichView {
    QString ListaNomeCampi;
    QString NomeCampoIndice;
    std::uint8_t Filtro = 0; // set of TFiltroVista
    bool hasFiltro(TFiltroVista e) const { return (Filtro >> e) & 1u; }
};

struct TPrgConfSelDich {
    int IdRes = 0;
    QString LabelCaption;
    QString EditTextValue;
    QString HintEditButton;
    QString CaptionButton;
    TFiltroCF FiltroCF = tlNone;
    TPrgConfSelDichView View;
    bool DisabilitaListaCampi = false;
};

struct TPrgConfCurrDich {
    QString CodFiscReale;
    QString CodFiscEsteso;
    QString CodFiscConiuge;
    QString Cognome;
    QString Nome;
    QString NomeCampoCognome;
    QString NomeCampoNome;
    int Elemento = 0;
};

struct TPrgConfCurrGruppo {
    QString Gruppo;
    QString Cognome;
};

struct TPrgConfImpostazioniGlobale {
    bool CheckUpgradeOnStart = false;
    bool DisabilitaSchedaAC = false;
    bool ControlloTelematico = false;
    bool StampaDataSuPdf = false;
    int GiorniBackup = 0;
    bool BackupUscita = false;
    bool BackupDiTuttiIDatabase = false;
    std::array<QString, 5> PathBackupSupp;       // indexed 1 to 4
    std::array<bool, 5> AbilitaGiorniBackupSupp{}; // indexed 1 to 4
    std::array<int, 5> GiorniBackupSupp{};        // indexed 1 to 4
    // The day the backup reminder was last shown in the office: once a day at most.
    QDate DataInfoBackup;
};

struct TPrgConfImpostazioniUtente {
    bool PrintScreen = false;
    bool BoldInput = false;
    bool VisualizzaNews = false;
    QString TestoEMail;
    int CurrentSkin = 0;
    QString CurrentSkinName;
    bool RicordaPathBackupSupplementare = false;
};

struct TPrgConfImpostazioniF24 {
    bool DisabilitaINPS = false;
    bool AbilitaLog = false;
    bool ConsideraGiorni = false;
    int GiorniDaConsiderare = 0;
    QString DataDaConsiderare;
    bool GenerazioneAutomatizzataMassiva = false;
    bool GenerazioneAutomatizzataSQ = false;
    bool DisabilitaAutoCompensazione = false;
};

struct TPrgConfImpostazioniApplicazione {
    TPrgConfImpostazioniF24 F24;
};

struct TPrgConfImpostazioniApplicazioneUtente {
    QString UltimoCF;
    QString UltimoGruppo;
    bool ChiediConfermaExitMaskForm = false;
    bool RicordaInfoBackup = false;
    QStringList DocumentiRecenti;
    QString NomeAccount;
};

struct TPrgConfImpostazioniSuDisco {
    bool EseguiBackup = false;
    QString PathDesktopTelematico;
    // The day the backup reminder was last shown by this installation, whatever its
    // database (another database has no day of its own yet).
    QDate DataInfoBackup;
};

struct TPrgConfImpostazioni {
    QString NomeFileSuDisco;
    QString NomeFileSuDiscoAnnoPrecedente;
    TPrgConfImpostazioniGlobale Globale;
    TPrgConfImpostazioniUtente Utente;
    TPrgConfImpostazioniApplicazione Applicazione;
    TPrgConfImpostazioniApplicazioneUtente ApplicazioneUtente;
    TPrgConfImpostazioniSuDisco SuDisco;
    bool VisualizzaFlagDisabilitaControlli = false;
    bool DisabilitaControlloLimiti = false;
};

struct TPrgConfFileName {
    QString FileName;
};

struct TPrgConfUpgradeInfo {
    bool Disabled = false;
    QString Build;
    QString UrlFileIni;
    QString UrlFileTab;
};

struct TPrgConfCopyright {
    QString CompanyName;
    QString Azienda;
    QString Indirizzo;
    QString Citta;
    QString Telefono;
    QString Email;
    QString Sito;
    // The maker's remote-assistance page ("Assistenza online").
    QString AssistenzaOnline;
};

struct TPrgConfTemp {
    QString CFModificaAU;
};

struct TPrgConfSupport {
    QString URLTicket;
};

struct TPrgConfLookupAU {
    QString NomeTabella;
};

struct TPrgConfCustomKey {
    QString Value;
};

struct TPrgConfApps {
    QString FileName;
    QString FileNameMenu;
};

struct TPrgConfWeb {
    QString UrlNews;
};

struct TPrgConfCommandLine {
    bool StartConBarraCF = false;
    bool ShowBoxPDF = false;
    int ApriQuadro = 0;
    quintptr RunHandle = 0;
    bool ExpoZR = false;
    QString UserName; // "/USERNAME=": recognised, kept for the accounts
    QString Password; // "/PASSWORD=": the hexadecimal text decoded (still scrambled)
};

struct TPrgConfDesktopControl {
    QString FileName;
};

struct TPrgConfProtocolloEntratel {
    bool StampaProtocollo = false;
};

struct TPrgConfDefinitiva {
    bool Valore = false;
};

struct TDBParams {
    QString Istanza;
    QString Server;
    QString Database;
    bool LoginModificato = false;
    int Authentication = 0;
    QString Username;
    QString Password;
    bool SalvaPassword = false;
};

struct TPrgConfFileSemaforo {
    QString NomeFile;
    int HandleFile = -1; // open descriptor while held, -1 otherwise
};

struct TPrgConfIdResImmobili {
    int IdResTerreni = -1;
    int IdResFabbricati = -1;
};

struct TPrgConf {
    TPrgConfAppInfo AppInfo;
    TPrgConfDirs Dirs;
    TPrgConfOldDirs OldDirs;
    TPrgConfSelGruppo SelGruppo;
    TPrgConfSelDich SelDich;
    TPrgConfCurrDich CurrDich;
    TPrgConfCurrGruppo CurrGruppo;
    TPrgConfImpostazioni Impostazioni;
    TPrgConfFileName AppOptions;
    TPrgConfFileName UserOptions;
    TPrgConfUpgradeInfo UpgradeInfo;
    TPrgConfCopyright Copyright;
    TPrgConfTemp Temp;
    TPrgConfSupport Support;
    TPrgConfLookupAU LookupAU;
    TPrgConfFileName Suggerimenti;
    TPrgConfCustomKey CustomKey;
    TPrgConfApps Apps;
    TPrgConfWeb Web;
    TPrgConfCommandLine CommandLine;
    TPrgConfDesktopControl DesktopControl;
    TPrgConfProtocolloEntratel ProtocolloEntratel;
    TPrgConfDefinitiva Definitiva;
    TDBParams DBParams;
    TPrgConfFileSemaforo FileSemaforo;
    TPrgConfIdResImmobili ElencoVariazioniImmobili;
    TPrgConfIdResImmobili RintraccioImmobili;
    QString NomeFileRes;
    QString NomeFileSQ;
    QString NomeFileHelp;
    QString LastCommandBeforeExit;
    QString NomeFileEsterni;
    QString NomeFileLogEccezioni;
    bool GestioneVerificata = false;
    bool CheckCFInStatoQuadri = false;
    bool ShowSplashForm = false;
    int DPI = 0;
    bool DisableCheckOldOS = false;
    QString NomeTabellaAUPerDotCom;
    QString LastCodFiscMaskForm;
    bool ShowProgressMaskForm = false;
    bool Disturba = false;
    QString Key1Duplica;
};

extern TPrgConf PrgConf;

// The run's flags.
extern bool InterfacciaAttiva;      // the program's own windows may be used
extern bool ChiusuraInCorso;        // the program is closing
extern bool ApplicazioneTerminata;  // forced stop

// The hint being shown: the hint controller copies its caption and text here, asks the
// control (WM_HINT_CAMPO) and shows what the record then holds.
struct TUserHintInfo {
    QString HintStr;
    int HideTimeout = 2500;
};
struct TUserHint {
    QString Caption;
    int HintIconType = 0;
    TUserHintInfo HintInfo;
};
extern TUserHint UserHint;

// Clears the record: texts empty, numbers 0, flags false (also the few numeric
// defaults the struct carries, such as the -1 table ids).
void ClearPrgConf();

// Puts every global of the frame back to its load-time state, hooks uninstalled (tests).
void ResetFrameGlobals();

// The return's year and the year of its payments.
inline constexpr int ANNO_DICHIARAZIONE = 2025;
inline constexpr int ANNO_PRECEDENTE = 2024;
