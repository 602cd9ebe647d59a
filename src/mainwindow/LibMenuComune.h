#pragma once
// The ribbon tabs every tax-return program of the suite shares, "Stampe", "Telematico"
// and "Archivi", and EseguiMenuComune, which runs their commands. The product builds
// its ribbon with the three builders (adding its own bars to TabCorrente/BarCorrente
// after each) and passes every menu command it does not serve to EseguiMenuComune.
//
// A command runs its window when the window exists in this build. The windows of the
// layers above this one (telematic tools, transfer tools) and the ones still to come
// are entries installed by id (InstallaComandoComune); until its entry is there a
// command is disabled, with the reason as the item's hint, and running it by id says
// why instead of doing nothing.

#include "frame/LibRibbon.h"

#include <QList>
#include <QString>
#include <functional>

// ---- command ids
inline constexpr int MENU_TABELLA_ADDIZIONALI_2013 = 9009;
inline constexpr int MENU_ELENCO_DICHIARANTI_COGNOME = 9100;
inline constexpr int MENU_ELENCO_DICHIARANTI_CODICE = 9102;
inline constexpr int MENU_CONTROLLO_ELEMENTI = 9204;
inline constexpr int MENU_RINOMINA_DICHIARANTE = 9205;
inline constexpr int MENU_CAMBIA_DATABASE = 9206;
// The table maintenance window, otherwise reached only by key: an id of this program's own.
inline constexpr int MENU_MANUTENZIONE_TABELLE = 9210;
inline constexpr int MENU_ANAGRAFICA_UNICA = 9300;
inline constexpr int MENU_ANAGRAFICA_ALTRI_DATI = 9301;
inline constexpr int MENU_INFO_SOCIETA = 9302;
inline constexpr int MENU_ELIMINA_DICHIARANTI = 9303;
inline constexpr int MENU_ELIMINA_ANAGRAFICA = 9304;
inline constexpr int MENU_RICOSTRUISCI_STATI = 9307;
inline constexpr int MENU_TABELLA_ADDIZIONALI_2014 = 9350;
inline constexpr int MENU_ESPORTA_DICHIARANTI = 9406;
inline constexpr int MENU_IMPORTA_DICHIARANTI = 9407;
inline constexpr int MENU_NOTE_RETE = 9503;
inline constexpr int MENU_SUPPORTO_CLIENTI = 9504;
inline constexpr int MENU_NOTE_SISTEMA_OPERATIVO = 9505;
inline constexpr int MENU_RIPRESA_ASCII = 9600;
inline constexpr int MENU_INTERMEDIARIO_INFO = 9700;
inline constexpr int MENU_INTERMEDIARIO_ATTIVA = 9701;
inline constexpr int MENU_REGISTRO_TELEMATICO = 9702;
inline constexpr int MENU_VISUALIZZATORE_TELEMATICO = 9703;
inline constexpr int MENU_CARTELLA_TELEMATICI = 9706;
inline constexpr int MENU_CARTELLA_TELEMATICI_TEMP = 9707;
inline constexpr int MENU_FIRMA_DICHIARAZIONE = 9709;
inline constexpr int MENU_LETTERA_IMPEGNO = 9710;
inline constexpr int MENU_STAMPA_FILE_TELEMATICO = 9711;
inline constexpr int MENU_STATO_INVII = 9712;
inline constexpr int MENU_ACQUISISCI_RICEVUTE = 9715;
inline constexpr int MENU_RICEVUTE_CARNELIS = 9728;
inline constexpr int MENU_LOGIN_CARNELIS = 9729;
inline constexpr int MENU_AVVIA_CARNELIS = 9730;
inline constexpr int MENU_AGGIORNA_CONTROLLI = 9740;
inline constexpr int MENU_DESKTOP_TELEMATICO = 9745;
inline constexpr int MENU_UNIONE_TELEMATICI = 9878;
inline constexpr int MENU_STAMPE_PERSONALIZZATE = 19906;
inline constexpr int MENU_CARTELLA_DOCUMENTI = 19907;

// The two general lookup tables of 9009 and 9350.
inline const QString TABELLA_ADDIZIONALI_2013 = QStringLiteral("tbgen_2014_addizionali2013");
inline const QString TABELLA_ADDIZIONALI_2014 = QStringLiteral("tbgen_2014_addizionali2014");

// The tab and the bar a builder created or found last.
extern TBarRef TabCorrente;
extern TBarRef BarCorrente;
extern TBarRef SubItemCorrente;

// Each needs the main window's ribbon (MainFormBars); without it they add nothing.
void CreaMenuStampe();
void CreaMenuTelematico();
void CreaMenuArchivi();

// Runs a common command; an id outside the table does nothing.
void EseguiMenuComune(int Comando);

// The declarants on file, read-only: Ordine 1 by surname, 3 by code, otherwise unordered.
void ElencoDichiaranti(int Ordine);

// ---- entries of the commands served elsewhere
using TComandoComune = std::function<void()>;
// Installs (or, with an empty entry, removes) the entry of a command and refreshes the
// ribbon item's state.
void InstallaComandoComune(int Comando, TComandoComune Entry);
// The installation folder of the outside sender program (empty: not installed); the
// telematic layer installs it. Its bar shows only when the folder is known.
void InstallaGetPathCarnelis(std::function<QString()> GetPath);
// Removes every installed entry (tests).
void ResetComandiComuni();

// Every id EseguiMenuComune serves, in table order.
QList<int> ComandiMenuComune();
// Why the command cannot run in this build; empty when it can.
QString MotivoComandoNonDisponibile(int Comando);
// Enables each common item of the main window's ribbon whose command can run and
// disables the others, with the reason as their hint.
void AggiornaStatoMenuComune();
