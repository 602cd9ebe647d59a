#pragma once
// The frame's reach into the layers above it. The frame is the bottom of the
// program: the database, the settings store, the main window, the ribbon and the
// telematic layer are built on it, so it calls them through the hooks below, which
// those layers install when the program starts. A step whose hook is not installed
// is skipped (a check answers "passed").

#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibInfoCodiceFiscale.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// What the frame needs of the main window (the window itself lives above the frame).
class TFinestraPrincipale {
public:
    virtual ~TFinestraPrincipale();

    virtual QWidget* Widget() = 0;
    // The window calls this for each of its events after its own handling.
    virtual void SetHandleEvent(THandleEventCallBack handler) = 0;
    virtual void SetCaption(const QString& caption) = 0;
    // Maximum length of the declarant box; 0 when it has none.
    virtual int MaxLengthDichiarante() const = 0;
    virtual void SetEditDichiarante(const QString& valore) = 0;
    virtual void SetEditGruppo(const QString& valore) = 0;
    virtual void NascondiButtonSelezionaDichiarante() = 0;
    // Selects the declarant written in the declarant box (the window's own message).
    virtual void SelezionaDichiarante() = 0;
    virtual void SetPrintScreenAttivo(bool attivo) = 0;
    // Shows the window, repaints it, brings it to the front and gives it the focus.
    virtual void MostraInPrimoPiano() = 0;

    // Called when the operator closes the window (the frame ends the message loop).
    std::function<void()> OnChiusa;
};

// Null before CreateMainForm and after FreeMainForm.
extern TFinestraPrincipale* FinestraPrincipale;

// A ribbon tab described as data: the frame builds its menus this way and the
// ribbon installs AggiungiSchedaRibbon to turn them into widgets.
struct TVoceRibbon {
    enum Tipo { Pulsante, SottoMenu };
    Tipo tipo = Pulsante;
    QString caption;
    int id = 0;            // command id passed with MSG_ON_MENU
    bool grande = true;    // large or small button
    QString hint;
    QString descrizione;   // video items keep their link here
    QList<TVoceRibbon> voci; // items of a drop-down
};

struct TGruppoRibbon {
    QString caption;
    QList<TVoceRibbon> voci;
};

struct TSchedaRibbon {
    QString caption;
    bool soloSeEsiste = false; // add the groups only when the tab is already there
    QList<TGruppoRibbon> gruppi;
};

struct TFrameHooks {
    // ---- start-up
    std::function<void()> AttivaDBMonitor;
    std::function<QStringList()> CercaServerSQL;              // servers announced on the network
    std::function<bool(const TDBParams&)> VerificaConnessioneSQLServer;
    std::function<bool(TDBParams&)> LoginSQLServer;           // true when confirmed
    std::function<bool()> CreaConnessioneSQLServer;           // false when no database object exists
    std::function<bool()> VerificaVersioneSQLServer;
    std::function<bool(const QString& database)> InitLocks;
    std::function<bool(const QString& database)> EsisteDatabase;
    std::function<bool(const QString& database)> CreaDatabase;
    std::function<bool(const QString& database)> ConnettiDatabase;
    // After a connection step failed: the server refused the login a right (the operator
    // was told which), a failure another login may mend. Missing: never.
    std::function<bool()> LoginSenzaDiritti;
    std::function<bool()> CreaTabellaImpostazioni;
    std::function<bool()> CaricaImpostazioni;
    std::function<bool()> SalvaImpostazioni;
    std::function<QString()> GetDirectoryBackup;
    std::function<bool(int modo)> EseguiBackupGiornaliero;
    std::function<bool()> CreaTabellaVersioneApplicazione;
    std::function<bool()> VerificaVersioneApplicazione;
    std::function<bool()> AggiornaTabelleDiSistema;
    std::function<bool(const QString& nomeFileRes)> CreaResInfoList;
    std::function<bool()> CreaTabelleDiServizio;
    std::function<bool()> CreaTabellaInfoPC;
    std::function<bool()> CreaTabelleDiPartenza;
    std::function<void()> AggiornaAnagraficaUnicaDaDBF;
    std::function<void()> AggiornaTabelleDaImportaDati;
    std::function<void()> AggiornaTabellaLookupAnagraficaUnica;

    // ---- run
    std::function<void()> CreateMainForm; // sets FinestraPrincipale
    std::function<void()> FreeMainForm;   // clears it
    std::function<void(int indice)> SetSkinGlb;
    std::function<void()> CheckSkinMenuItem;
    std::function<void(const TSchedaRibbon&)> AggiungiSchedaRibbon;
    std::function<void()> CheckAggiornamentoControlliTelematici;

    // ---- the frame's menu commands
    std::function<void(int pagina)> OpenConfigForm;
    std::function<void(bool manuale)> CheckUpgrade;
    // The "Versione" of a definition file kept in the database's file tables.
    std::function<QString(const QString& nomeFile)> VersioneFileTabella;
    std::function<void(int modo)> CreaResponsabilitaForm;
    std::function<void()> ApriSuggerimenti;
    // In place of the desktop's opener and of the internet test (tests).
    std::function<bool(const QString& percorso)> RunShellOpen;
    std::function<bool(const QString& url)> CheckConnessioneInternet;

    // ---- codici fiscali (the masks) and the registry (the main window)
    // The general check of a codice fiscale or partita IVA, with its messages unless
    // silenzioso; missing: every code passes.
    std::function<bool(const QString& codice, bool silenzioso)> ControllaCodiceFiscale;
    // "Crea codice fiscale" on the data given; true with the code built. Missing: false.
    std::function<bool(TInfoCodiceFiscale& info)> CreaCodFiscForm;
    // Opens the registry for PrgConf.Temp.CFModificaAU (the main window's registry command).
    std::function<void()> ModificaAnagrafica;

    // ---- shutdown
    std::function<bool()> IsDBAssegnato;
    std::function<int()> GetNumeroUtentiConnessi;
    std::function<void()> FreeResInfoList;
    std::function<void()> DoneLocks;
    std::function<void()> ChiudiConnessioneSQLServer;
    std::function<void()> FreeDBMonitor;

    // ---- commands served by the transfer tools (installed by InstallaServiziTrasferimento)
    std::function<void()> ApriFormAscii; // common command 9600 "Importazione da file esterno"
    std::function<void()> ApriTrascoForm; // the main window's command 50104, the porting window
    // last year's tables (the product at its start, the registry masks)
    std::function<bool(const QString& tabellaOld, const QString& tabellaNew, const QString& fileTrasferimento,
                       bool conStato, bool forza)> TrascoFiles;
    std::function<bool(const QString& tabellaOld, const QString& tabellaNew)> Trascofileaggiungendouncampo;
    // unattended take-over of accounting exports: the file ("Tipo" 2 marks it) and its registry files
    std::function<bool(const QString& file, int tipo)> RipresaDaAscii;
    std::function<bool(const QString& file, int idRes)> RipresaDaAsciiPerAU;
    // declarations from the companion program's spreadsheets in a folder ("Porting da XLS")
    std::function<bool(const QString& cartella)> ImportazioneDaTelematico;

    // ---- the property lookup (installed by InstallaServiziTrasferimento): the commands of
    // the land and building sections' masks and of the main window. Missing: the commands
    // say the lookup is not available.
    // "Nuova richiesta": the service asked for the code's properties, the answer stored.
    std::function<bool(const QString& codiceFiscale)> AggiornaElencoImmobili;
    // "Elenco terreni" / "Elenco fabbricati": the stored list shown, nothing chosen.
    std::function<void(const QString& codiceFiscale, bool terreni)> MostraElencoImmobili;
    // "Aggiorna": the open mask's element filled from the property chosen; true when chosen.
    std::function<bool(const QString& codiceFiscale, int elemento, int idRes, bool terreni)> AggiornaElementoDaImmobili;
    // "Aggiungi": the chosen properties written as elements of the section (those that
    // match an element update it); true when some were written, elementoAggiornato when
    // the element given was among them.
    std::function<bool(const QString& codiceFiscale, int elemento, int idRes, bool terreni, bool& elementoAggiornato)>
        AggiungiElementiDaImmobili;
    // "Elenco continuazioni": true with the element chosen in key2.
    std::function<bool(const QString& codiceFiscale, const QString& idImmobile, const QString& nomeTabella, int idRes,
                       int& key2)>
        ElencoContinuazioniImmobili;
};

// The message of a property command whose hook is missing.
QString MessaggioRintraccioNonDisponibile();

TFrameHooks& FrameHooks();
// Uninstalls every hook (tests).
void ResetFrameHooks();
