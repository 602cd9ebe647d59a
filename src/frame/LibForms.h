#pragma once
// Helpers on the program's own windows: finding and placing forms, the main
// window's status-bar panels, pickers, the hourglass, a stopwatch, colour names,
// manual names, Italian captions of the platform's built-in texts, named
// operation locks, and a few helpers on declarant records.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QStyle>
#include <Qt>

class QImage;
class QWidget;

// ---------------------------------------------------------------- main window
// What the frame uses of the main window. The main window installs it when it is
// created and removes it when it is freed; without one the helpers do nothing.

struct TPannelloStatusBar {
    QString Testo;
    int Larghezza = 0;
    bool Visibile = true;
    int IndiceImmagine = -1;
};

class TMainFormFrame {
public:
    virtual ~TMainFormFrame();
    virtual QWidget* Finestra() = 0;
    virtual int AltezzaRibbon() = 0;
    virtual bool StatusBarVisibile() = 0;
    virtual int AltezzaStatusBar() = 0;
    virtual int NumeroPannelli() = 0;
    virtual TPannelloStatusBar Pannello(int indice) = 0;
    virtual void ImpostaPannello(int indice, const TPannelloStatusBar& pannello) = 0;
    virtual QFont FontStatusBar() = 0;
    virtual void RidisegnaStatusBar() = 0;
    virtual QString TestoHeader() = 0;
};

// Installs the main window's access (nullptr removes it); returns the previous one.
TMainFormFrame* SetMainFormFrame(TMainFormFrame* mainForm);
TMainFormFrame* MainFormFrame();

// ---------------------------------------------------------------- forms and screen

// The form whose name equals the given one ignoring case; with an empty name the
// first unnamed form, else the active one; nullptr when none.
QWidget* GetFormByName(const QString& nome);
// A large captioned button of a window's action bar, appended to the bar's layout.
class QToolButton;
QToolButton* CreaPulsanteBarra(QWidget* barra, const QString& nome, const QString& testo,
                               QStyle::StandardPixmap icona);
// The form is still one of the application's windows (the pointer is not followed).
bool EsisteForm(const QWidget* form);
// Sizes and places a window before it shows: at least as large as its content (or as
// the operator last left it: the size is kept under the window's name), as wide as the
// main window and/or as tall as the room below its ribbon when asked, centred on the
// main window otherwise, and always inside the screen. A child of the main window
// fills the room below the ribbon as asked.
void PosizionaForm(QWidget* form, bool adattaAltezza, bool adattaLarghezza);
// Every column of the header at least as wide as its caption (columns the header
// stretches or sizes by itself are left to it).
class QHeaderView;
void IntestazioniIntere(QHeaderView* header);
// The selection column of a grid ticks and unticks with one click anywhere in its cell,
// the drawn box included, and with the space bar: every grid where rows are chosen
// behaves alike.
class QAbstractItemView;
void SpuntaSuTuttaLaCella(QAbstractItemView* vista, int colonna);
// The window's rectangle moved, and shrunk if it must, into the screen's area; cornice
// is the room the window manager's frame takes.
class QRect;
class QSize;
QRect DentroLoSchermo(const QRect& finestra, const QRect& area, const QSize& cornice);
// Panel text of the main window's status bar; width 0 fits the text; empty text hides it.
void SetTextStatusBar(int indice, const QString& testo, int larghezza = 0, int indiceImmagine = -1);
// Drops keyboard / mouse input that arrived during long work.
void SvuotaCodaTastiera();
void SvuotaCodaMouse();
// Copies the whole screen into the image (24-bit); nothing with nullptr.
void CatturaSchermo(QImage* immagine);

// Hourglass: the first call sets the cursor, nested ones do nothing; the first
// restore ends it.
void ImpostaCursore(Qt::CursorShape cursore = Qt::WaitCursor);
void RipristinaCursore();

void AvviaCronometro();
// Time since AvviaCronometro as "nn:ss.zzz" (hours are not shown).
QString TempoTrascorso();
QString FormatoTempoTrascorso(qint64 millisecondi);

// Colour of a mask definition: "$00BBGGRR" or a colour name ("clRed",
// "clBtnFace"...); -1 when empty or unknown. A "$" text that is not
// hexadecimal raises.
int GetColoreDaStringa(const QString& testo);
// The Qt colour of such a value (system colours from the palette); invalid for -1.
QColor ColoreQt(int colore);

// From now on the platform shows nuovoTesto wherever it would show its built-in
// text testoPiattaforma ("&Yes", "Cancel"...).
void SostituisciResourceString(const QString& testoPiattaforma, const QString& nuovoTesto);

// ---------------------------------------------------------------- pickers

// A folder with a trailing "/" ; empty when cancelled or the folder does not exist.
QString GetSelDirectory(const QString& cartellaIniziale, const QString& titolo);
// An existing file; empty when cancelled or missing.
QString GetSelFile(const QString& titolo);
// Why a file box names no file to read, as lines for the operator: an empty name, or a
// folder (a box that starts with a folder still holds it when no file was chosen). Empty
// for any other name, present or missing: "not found" is the caller's to say. Quale names
// the box after the first line's words ("come file finale").
QStringList NessunFileScelto(const QString& Nome, const QString& Quale = QString());
// filter: pairs "description|mask|description|mask".
QString GetSelFileFilter(const QString& filtro, const QString& titolo, const QString& cartellaIniziale);
// A pipe-separated filter ("description|mask|...") as a Qt filter text.
QString FiltroQt(const QString& filtro);

// ---------------------------------------------------------------- manuals

inline constexpr int NUMERO_MANUALI_ISTRUZIONI = 35;
QString GetNomeFileIstruzioni(int indice);
QString GetNomeFileModello(int indice);

// ---------------------------------------------------------------- operation locks
// Named locks that let one workstation at a time run a maintenance operation. The
// lock manager installs its implementation; until then every lock is granted.

class TLockOperazioni {
public:
    virtual ~TLockOperazioni();
    virtual bool StartLock(const QString& nome, const QString& info, bool attendi) = 0;
    virtual bool EndLock(const QString& nome) = 0;
};
TLockOperazioni* SetLockOperazioni(TLockOperazioni* locks);

bool StartLockOperazione(const QString& nomeLock, const QString& info, bool attendi);
bool EndLockOperazione(const QString& nomeLock);

// ---------------------------------------------------------------- declarant records

// The code before the first "_" of an extended declarant code.
QString GetCodFiscReale(const QString& codice);
