/*
 * Implements one field of a data-entry mask: it builds the Qt control for the input type, converts
 * values to and from its text, and reacts to focus, keys, edits and buttons. CreateControl must
 * run before the setters that need a control, and CompleteSetup once the control has its place,
 * since buttons and description label are laid out from its geometry. The As... setters write
 * through ScriviTesto. Events arrive through eventFilter and the signals joined in
 * CollegaControllo, then pass to the HandleOn... methods, which call the mask's own callbacks. On
 * exit, Rifiuto judges the text, and a refused field takes the focus back. The file-level
 * s_campoInUscita keeps other fields from running their exit meanwhile.
 */
#include "masks/LibMaskObjs.h"

#include "frame/LibContenitore.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibMaskLookup.h"
#include "platform/Cp1252.h"
#include "platform/EventGuard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The constants are written blue-green-red, so 0x0000FF is pure red and 0x8080FF is red 255, green
// 128, blue 128. A value copied from a web colour must have its first and last byte swapped.
const QColor COLORE_ROSSO = ColoreBGR(0x0000FF);
const QColor COLORE_OBBLIGATORIO = ColoreBGR(0x8080FF);
const QColor SFONDO_EDITABILE = ColoreBGR(0xFFFFFF);
const QColor SFONDO_EDITABILE_FOCUS = ColoreBGR(0xC4FFE1);
const QColor SFONDO_SOLA_LETTURA = ColoreBGR(0xDFDED6);
const QColor SFONDO_SOLA_LETTURA_FOCUS = ColoreBGR(0xC0C0C0);
const QColor COLORE_LABEL_ATTIVA = ColoreBGR(0x008000);

QColor coloreTestoFinestra()
{
    return QApplication::palette().color(QPalette::Text);
}

// Null until Contenitore exists, so masks can be built without the shared image lists; immagine
// then gives an empty icon.
const QList<QIcon>* listaImmagini(const char* nome)
{
    if (!Contenitore)
        return nullptr;
    return &Contenitore->Immagini(QString::fromLatin1(nome));
}

// An index outside the list, -1 included, gives an empty icon instead of an out-of-range access.
QIcon immagine(const char* lista, int indice)
{
    const QList<QIcon>* l = listaImmagini(lista);
    if (!l || indice < 0 || indice >= l->size())
        return QIcon();
    return l->at(indice);
}

int larghezzaTesto(const QFont& f, const QString& t)
{
    return QFontMetrics(f).horizontalAdvance(t);
}

// The virtual-key code the definitions and the section handlers use for a Qt key.
int virtualKey(int qtKey)
{
    // F1 to F24 are contiguous in both numberings: F8 is seven after F1, so it becomes 112 + 7 =
    // 119. TastoQt is the way back.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both directions become 9, and the handlers tell them apart
    // by the modifiers.
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    default:
        // Other keys keep their Qt code. For letters and digits it is the same number as the
        // virtual key, for example 65 for A.
        return qtKey;
    }
}

// The types whose text colour follows the sign of the value: AggiornaColoreImporto paints them red
// when negative, and HandleOnEnter puts them back to the window colour for editing.
bool isTipoColorato(int t)
{
    return (t >= 2 && t <= 6) || t == 9 || t == 10 || (t >= 24 && t <= 26);
}

// Hints of the lookup buttons of the coded types.
QString hintLookup(int t)
{
    switch (t) {
    case TIPO_INPUT_CODICI_ANAGRAFICA_UNICA:
    case TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA:
    case TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA:
        return QStringLiteral("Tabella anagrafica");
    case TIPO_INPUT_REGIONI: return QStringLiteral("Regioni");
    case TIPO_INPUT_CODICEATTIVITA: return QStringLiteral("Codici attività");
    case TIPO_INPUT_ENTILOCALI: return QStringLiteral("Enti locali");
    case TIPO_INPUT_PAESI: return QStringLiteral("Paesi");
    case TIPO_INPUT_UFFICIOIVA: return QStringLiteral("Ufficio I.V.A.");
    case TIPO_INPUT_CODICETRIBUTO: return QStringLiteral("Codice tributo");
    case TIPO_INPUT_CAUSALIINPS: return QStringLiteral("Causali I.N.P.S.");
    case TIPO_INPUT_NATURAGIURIDICA: return QStringLiteral("Natura giuridica");
    case TIPO_INPUT_INAIL: return QStringLiteral("I.N.A.I.L.");
    case TIPO_INPUT_INPDAI: return QStringLiteral("I.N.P.D.A.I");
    case TIPO_INPUT_INPS: return QStringLiteral("I.N.P.S.");
    case TIPO_INPUT_TABB: return QStringLiteral("T.A.B.B");
    case TIPO_INPUT_TABCATASTALI: return QStringLiteral("T.A.B. Catastali");
    case TIPO_INPUT_ENTIPREVIDENZIALI: return QStringLiteral("Enti previdenziali");
    case TIPO_INPUT_PROVINCE: return QStringLiteral("Province");
    case TIPO_INPUT_CAP: return QStringLiteral("C.A.P.");
    case TIPO_INPUT_CODICICARICA: return QStringLiteral("Codice carica");
    case TIPO_INPUT_UFFICILOCALI: return QStringLiteral("Uffici locali");
    case TIPO_INPUT_CODCATASTCOMUNE: return QStringLiteral("Codici catastali");
    case TIPO_INPUT_CODICEATTIVITA2025: return QStringLiteral("Codici attività 2025");
    default: return QString();
    }
}

inline constexpr int IMMAGINE_LOOKUP = 75;
inline constexpr int IMMAGINE_GESTIONE_ANAGRAFICA = 38;
// Returned by HandleOnKeyPress in place of a refused key. eventFilter passes on only printable
// characters and codes 8, 13 and 27, so no typed key can be mistaken for it.
inline constexpr QChar CARATTERE_RIFIUTATO = QChar(15);
// Marks a control while the program itself writes its text.
inline constexpr const char* SCRITTURA_PROGRAMMA = "dzScritturaProgramma";

// Typed text reaches the agency's files, which are Windows-1252: a character the code page
// lacks is taken out as soon as it is typed or pasted, and the operator told which, so
// that no declaration fails later at generation for it.
QString TogliCaratteriNonAmmessi(const QString& testo, QStringList& tolti, int& primaDelCursore, int cursore)
{
    // tolti and primaDelCursore are added to, not reset, so the caller must pass them empty and
    // zero. Each removed character is listed once, however often it occurs.
    QString pulito;
    pulito.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        // A character outside the basic plane takes two QChar units. They are tested and removed
        // together, since half a pair left behind would be invalid text.
        const qsizetype n = testo[i].isHighSurrogate() && i + 1 < testo.size() ? 2 : 1;
        const QString c = testo.mid(i, n);
        if (Cp1252::canEncode(c)) {
            pulito += c;
        } else {
            if (!tolti.contains(c))
                tolti << c;
            // Counts the units removed to the left of the cursor, so the caller can move it back.
            // In "aŁb" with the cursor at 2, the Ł at index 1 counts 1 and the cursor goes to 1.
            if (i < cursore)
                primaDelCursore += int(n);
        }
        // The loop adds one itself; this adds the second unit of a pair.
        i += n - 1;
    }
    return pulito;
}

void AvvisaCaratteriTolti(const QStringList& tolti)
{
    QStringList citati;
    for (const QString& c : tolti)
        citati << QLatin1Char('"') + c + QLatin1Char('"');
    ViewMessaggio({(tolti.size() == 1 ? QStringLiteral("Il carattere %1 non può essere inviato all'Agenzia delle "
                                                       "Entrate ed è stato tolto.")
                                      : QStringLiteral("I caratteri %1 non possono essere inviati all'Agenzia delle "
                                                       "Entrate e sono stati tolti."))
                       .arg(citati.join(QStringLiteral(", "))),
                   QStringLiteral("I file telematici ammettono solo i caratteri della codifica Windows-1252: "
                                  "scrivere la lettera senza segni particolari (ad esempio L per Ł).")},
                  QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE);
}

} // namespace

// Reverse of virtualKey for the function keys alone: 119 gives Key_F8. Codes outside 112-135 give
// 0, meaning no Qt key.
int TastoQt(int vk)
{
    if (vk >= 112 && vk <= 135)
        return Qt::Key_F1 + (vk - 112);
    return 0;
}

TMaskObj::TMaskObj() = default;

// The control belongs to the section panel and can outlive this object, so its back pointer is
// cleared; otherwise it would point to freed memory. The edit buttons are children of the panel
// too and are left to it, unless DeleteEditButtons has removed them first.
TMaskObj::~TMaskObj()
{
    DestroyLookup();
    LiberaTabellaDiControllo();
    if (TMaskControllo* c = Controllo())
        c->MaskObj = nullptr;
    delete FLabelInput.data();
}

// Makes the field without a control; CreateControl adds it later. No parent is set, so the caller
// owns the object. SetObbligatorio does nothing while there is no control, which is why
// CreateControl applies the flag again.
TMaskObj* TMaskObj::CreaMaskObj(const TResInfoData& Definizione)
{
    auto* o = new TMaskObj();
    o->FResInfoData = Definizione;
    o->TipoInput = Definizione.TipoInput;
    o->DisabilitaDopoIlPrimo = Definizione.DisabilitaDopoIlPrimo;
    o->SetObbligatorio(Definizione.Obbligatorio);
    return o;
}

// The widget and the TMaskControllo interface are two bases of the same control, so a cross cast
// is needed. The result is null before CreateControl, after the widget is gone, and for types that
// have no control, so callers must test it.
TMaskControllo* TMaskObj::Controllo() const
{
    return dynamic_cast<TMaskControllo*>(FInputControl.data());
}

// ---------------------------------------------------------------- control creation

void TMaskObj::CreateControl(QWidget* AMaskPanel, QWidget* AMaskForm)
{
    FPanelSezione = AMaskPanel;
    FMaskForm = AMaskForm;
    // This type stays without a control. The value readers, setters and state methods all have to
    // cope with that, and they return empty, zero or false.
    if (TipoInput == TIPO_INPUT_NONE)
        return;
    switch (ClasseControlloOErrore(TipoInput)) {
    case TClasseControllo::TextEdit:
        CreateMaskTextEdit();
        break;
    case TClasseControllo::CurrencyEdit:
        CreateMaskCurrencyEdit();
        break;
    case TClasseControllo::PopupEdit:
        CreateMaskPopupEdit();
        break;
    case TClasseControllo::CheckBox:
        CreateMaskCheckBox();
        break;
    case TClasseControllo::Memo:
        CreateMaskMemo();
        break;
    case TClasseControllo::Button:
        CreateMaskButton();
        break;
    case TClasseControllo::Nessuno:
        return;
    }
    // Must follow the switch: CreateMaskCurrencyEdit turns the calculator on, and this turns it
    // off again for the key2 field.
    if (NomeCampo().compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
        FCalcolatrice = false;
    AssignDefaultValues();
    // The definition's required flag takes effect once there is a control to show it.
    FObbligatorio = false;
    // SetObbligatorio returns at once when the value equals the stored one, so without the reset
    // to false a flag already true would never reach the border colour.
    SetObbligatorio(FResInfoData.Obbligatorio);
}

// Common look and length limit of the typed-in controls. It runs before CollegaControllo, so the
// widget is styled before its signals are joined and it is shown.
void TMaskObj::ImpostaEditor(TMaskControllo* c)
{
    c->Stile.Grassetto = PrgConf.Impostazioni.Utente.BoldInput;
    c->Stile.Testo = coloreTestoFinestra();
    // A limit of 0 or less means no limit, both in ScriviTesto and in TagliaAllaColonna.
    c->SetMaxLength(LunghezzaMassima(TipoInput, FResInfoData.LenCampo));
    c->ApplicaStile();
}

// Ties control and field together: the back pointer, the event filter for focus and keys, and the
// signals for edits and clicks. Handlers run inside Guarded, under the event name passed to it.
// Each new kind of control must pass through here, or it would receive no exit checks.
void TMaskObj::CollegaControllo(TMaskControllo* c)
{
    QWidget* w = c->Widget();
    c->MaskObj = this;
    FInputControl = w;
    w->installEventFilter(this);
    w->setToolTipDuration(-1);
    if (auto* le = qobject_cast<QLineEdit*>(w)) {
        // textChanged fires for the program's writes as well, so OnChange also hears calculated
        // values. The cleaning and cutting below hang on textEdited, which Qt emits only for the
        // operator's edits.
        connect(le, &QLineEdit::textChanged, this, [this] { Guarded(QStringLiteral("OnChange"), [this] { HandleOnChange(); }); });
        connect(le, &QLineEdit::textEdited, this, [this, le, c] {
            Guarded(QStringLiteral("OnChange"), [&] {
                QStringList tolti;
                int prima = 0;
                // the text as it stands now: the change handler may already have reworked it
                const QString pulito = TogliCaratteriNonAmmessi(le->text(), tolti, prima, le->cursorPosition());
                if (!tolti.isEmpty()) {
                    // setText moves the cursor to the end, so its place is worked out first and
                    // restored afterwards. With "aŁb" and the cursor at 2, one unit went before it
                    // and it returns to 1. The message comes last, when the field already shows
                    // the corrected text.
                    const int cursore = le->cursorPosition() - prima;
                    le->setText(pulito);
                    le->setCursorPosition(cursore);
                    AvvisaCaratteriTolti(tolti);
                }
                TagliaAllaColonna(int(le->text().size()), c->MaxLength(), [le](int limite) {
                    int cursore = le->cursorPosition();
                    const QString tagliato = TagliaInserimento(le->text(), limite, cursore);
                    le->setText(tagliato);
                    le->setCursorPosition(cursore);
                });
            });
        });
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        connect(m, &QPlainTextEdit::textChanged, this, [this] { Guarded(QStringLiteral("OnChange"), [this] { HandleOnChange(); }); });
        // a memo has no signal of the operator's edits alone: the program's own writes
        // are marked on the control
        connect(m, &QPlainTextEdit::textChanged, this, [this, m, c] {
            // ScriviTesto raises this mark around its write. Without the test, loading a stored
            // value could open messages as if the operator had typed it.
            if (m->property(SCRITTURA_PROGRAMMA).toBool())
                return;
            Guarded(QStringLiteral("OnChange"), [&] {
                QStringList tolti;
                int prima = 0;
                const QString testo = m->toPlainText();
                const int posizione = m->textCursor().position();
                const QString pulito = TogliCaratteriNonAmmessi(testo, tolti, prima, posizione);
                if (!tolti.isEmpty()) {
                    // setPlainText emits textChanged again, so this handler runs once more inside
                    // itself. The cleaned text then has nothing left to take out, which ends the
                    // recursion. The cursor falls back to the start and is put back below.
                    m->setPlainText(pulito);
                    QTextCursor cursore = m->textCursor();
                    cursore.setPosition(std::max(0, posizione - prima));
                    m->setTextCursor(cursore);
                    AvvisaCaratteriTolti(tolti);
                }
                TagliaAllaColonna(int(m->toPlainText().size()), c->MaxLength(), [m](int limite) {
                    int dove = m->textCursor().position();
                    const QString tagliato = TagliaInserimento(m->toPlainText(), limite, dove);
                    m->setPlainText(tagliato);
                    QTextCursor cursore = m->textCursor();
                    // QTextCursor ignores a position beyond the end of the document, so the place
                    // is kept within the shortened text.
                    cursore.setPosition(std::clamp(dove, 0, int(tagliato.size())));
                    m->setTextCursor(cursore);
                });
            });
        });
    }
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        // stateChanged also fires when the program sets the box, while clicked comes from the
        // operator. OnChange therefore sees both, and OnClick only the click.
        connect(cb, &QCheckBox::stateChanged, this, [this] { Guarded(QStringLiteral("OnChange"), [this] { HandleOnChange(); }); });
        connect(cb, &QCheckBox::clicked, this, [this] { Guarded(QStringLiteral("OnClick"), [this] { HandleOnClick(); }); });
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        connect(b, &QPushButton::clicked, this, [this] { Guarded(QStringLiteral("OnClick"), [this] { HandleOnClick(); }); });
    }
    // A child added to a panel already on screen stays hidden until it is shown explicitly.
    w->show();
}

// Lunghezza is the length before the cut, as the message reports it: 35 characters against a limit
// of 30 quote both numbers. The text is cut before the message opens, so the field already fits
// its column while the operator reads.
void TMaskObj::TagliaAllaColonna(int Lunghezza, int Limite, const std::function<void(int)>& Taglia)
{
    if (Limite <= 0 || Lunghezza <= Limite)
        return;
    Taglia(Limite);
    ViewMessaggio({QStringLiteral("Il testo inserito nel campo \"") + NomeVisibile() + QStringLiteral("\" è di ")
                       + IntToStr(Lunghezza) + QStringLiteral(" caratteri: il campo ne contiene al massimo ")
                       + IntToStr(Limite) + QLatin1Char('.'),
                   QStringLiteral("Sono stati mantenuti i primi ") + IntToStr(Limite)
                       + QStringLiteral(" caratteri: controllare il testo rimasto.")},
                  QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE);
}

void TMaskObj::CreateMaskTextEdit()
{
    if (ClasseControllo(TipoInput) != TClasseControllo::TextEdit)
        ErroreTipoInput(TipoInput);
    auto* c = new TMaskTextEdit(FPanelSezione);
    c->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    ImpostaEditor(c);
    CollegaControllo(c);
}

void TMaskObj::CreateMaskCurrencyEdit()
{
    if (ClasseControllo(TipoInput) != TClasseControllo::CurrencyEdit)
        ErroreTipoInput(TipoInput);
    auto* c = new TMaskCurrencyEdit(FPanelSezione);
    ImpostaEditor(c);
    CollegaControllo(c);
    FCalcolatrice = true;
}

void TMaskObj::CreateMaskPopupEdit()
{
    if (ClasseControllo(TipoInput) != TClasseControllo::PopupEdit)
        ErroreTipoInput(TipoInput);
    auto* c = new TMaskPopupEdit(FPanelSezione);
    ImpostaEditor(c);
    CollegaControllo(c);
    ComboBoxColonna[0] = QStringLiteral("Codice");
    ComboBoxColonna[1] = QStringLiteral("Descrizione");
    // The control's own button ends here; F8 reaches the same pop-up through HandleOnKeyDown.
    connect(c, &TMaskPopupEdit::PopupRichiesto, this,
            [this] { Guarded(QStringLiteral("HandlePopup"), [this] { ApriPopupCampo(this); }); });
}

void TMaskObj::CreateMaskCheckBox()
{
    if (TipoInput != TIPO_INPUT_CHECKBOX)
        ErroreTipoInput(TipoInput);
    auto* c = new TMaskCheckBox(FPanelSezione);
    // An invalid QColor means no border, the same convention SetObbligatorio uses for a field that
    // is not required.
    c->Stile.Bordo = QColor();
    c->ApplicaStile();
    CollegaControllo(c);
}

void TMaskObj::CreateMaskMemo()
{
    if (TipoInput != TIPO_INPUT_MEMO)
        ErroreTipoInput(TipoInput);
    auto* c = new TMaskMemo(FPanelSezione);
    ImpostaEditor(c);
    CollegaControllo(c);
}

void TMaskObj::CreateMaskButton()
{
    if (TipoInput != TIPO_INPUT_BOTTONE)
        ErroreTipoInput(TipoInput);
    auto* c = new TMaskButton(FPanelSezione);
    c->Stile.Grassetto = PrgConf.Impostazioni.Utente.BoldInput;
    c->ApplicaStile();
    CollegaControllo(c);
}

// Puts the field back to the state of its definition: value, flags, caption, hint, range and list.
// The accepted and calculated marks are dropped first, because they vouch for a value that is
// about to disappear.
void TMaskObj::AssignDefaultValues()
{
    FRange = TRangeCampo();
    FValoreAccettato.reset();
    FValoreCalcolato.reset();
    FOrigini.clear();
    if (TipoInput == TIPO_INPUT_NONE)
        return;
    ScriviTesto(QString());
    SetReadOnly(FResInfoData.SolaLettura);
    DisabilitaDopoIlPrimo = FResInfoData.DisabilitaDopoIlPrimo;
    SetEnabled(!FResInfoData.Disabilitato);
    SetCaption(FResInfoData.Caption);
    SetHint(FResInfoData.Hint);
    SetImageIndex(FResInfoData.ImageIndex);
    SetImageSize(FResInfoData.ImageSize);
    FRange = RangeDefault(TipoInput);
    if (IsTipoLista(TipoInput))
        ListaDefault(TipoInput, ComboBoxValore, ComboBoxDescrizione);
    // This date type is the one that starts with today's date instead of empty.
    if (TipoInput == TIPO_INPUT_DATA_DAY)
        SetAsString(DateToStr(QDate::currentDate()));
}

// Places the description label after the last button, or after the control when there is none.
// QRect::right is the last pixel inside, hence the + 1. A control at x 10, 100 wide, with one
// 19-pixel button and MaxWidth 300, puts the label at 129 + 3 = 132 with a width of 300 - 120 - 15
// = 165.
void TMaskObj::CreateLabelInput()
{
    if (!IsTipoCodificato(TipoInput) || !FInputControl || !FPanelSezione)
        return;
    // A second call replaces the label instead of laying another over it.
    delete FLabelInput.data();
    auto* l = new TMaskLabelInput(FPanelSezione);
    l->MaskObj = this;
    QWidget* c = FInputControl;
    int destra = c->geometry().right() + 1;
    int occupato = c->width();
    for (QPushButton* b : EditButtons) {
        destra = b->geometry().right() + 1;
        occupato += b->width() + 1;
    }
    l->setGeometry(destra + 3, c->y() + 2, MaxWidth - occupato - 15, c->height() - 2);
    l->setText(QString());
    l->show();
    FLabelInput = l;
}

// Adds what coded types have beside the control. It must run after the control has its final
// geometry, and only once per set of buttons, since each call appends new ones.
void TMaskObj::CompleteSetup()
{
    if (!IsTipoCodificato(TipoInput) || !FInputControl)
        return;
    // This must stay the first button: HandleOnEditButtonClick opens the code list for index 0.
    AddEditButton(hintLookup(TipoInput), IMMAGINE_LOOKUP, VK_F8, QString(), QString(), true);
    const bool codiceFiscale =
        TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA;
    if (codiceFiscale)
        AddEditButton(QStringLiteral("Visualizza/Gestione informazioni anagrafica"), IMMAGINE_GESTIONE_ANAGRAFICA,
                      VK_F5, QString(), QString(), true);
    // The registry's codes complete while typing from the session's lookup copy.
    const QString lookup = PrgConf.LookupAU.NomeTabella;
    // With no lookup copy in the session the field works as before, only without completion. Tax
    // code and registry code fields complete on key1, VAT number fields on part_iva.
    if (!lookup.isEmpty() && (codiceFiscale || TipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA))
        SetDBLookup(TIstruzioneSQL(), lookup, nullptr,
                    codiceFiscale ? QStringLiteral("key1") : QStringLiteral("part_iva"));
    // Comes last because the label takes its place from the buttons added above.
    CreateLabelInput();
}

// ---------------------------------------------------------------- value

QString TMaskObj::TestoGrezzo() const
{
    // The text as displayed, without outer spaces. AsString, AsInteger and AsFloat interpret this
    // same text, so no separate copy of the value can fall out of step with the screen.
    if (TipoInput == TIPO_INPUT_NONE)
        return QString();
    TMaskControllo* c = Controllo();
    return c ? c->Testo().trimmed() : QString();
}

// The common path of SetAsString, SetAsInteger and SetAsFloat. Unlike typed text, a value too long
// is cut to the column without a message. After the write, the negative colour and, for coded
// types, the description label are brought up to date.
void TMaskObj::ScriviTesto(const QString& testo)
{
    TMaskControllo* c = Controllo();
    if (!c || TipoInput == TIPO_INPUT_NONE || TipoInput == TIPO_INPUT_BOTTONE)
        return;
    QString t = testo.trimmed();
    const int max = c->MaxLength();
    if (max > 0 && t.size() > max)
        t.truncate(max);
    if (FInputControl)
        FInputControl->setProperty(SCRITTURA_PROGRAMMA, true);
    c->SetTesto(t);
    // The change handlers run inside SetTesto and may have removed the widget, so the pointer is
    // tested again before the mark is lowered.
    if (FInputControl)
        FInputControl->setProperty(SCRITTURA_PROGRAMMA, false);
    AggiornaColoreImporto();
    if (IsTipoCodificato(TipoInput))
        AggiornaLabelInput();
}

// Judges the text on display, not a stored number, so it must be called after each write. The exit
// calls it as well, to undo the neutral colour HandleOnEnter set.
void TMaskObj::AggiornaColoreImporto()
{
    if (!isTipoColorato(TipoInput))
        return;
    TMaskControllo* c = Controllo();
    if (!c)
        return;
    c->Stile.Testo = IsTestoNegativo(TipoInput, c->Testo()) ? COLORE_ROSSO : coloreTestoFinestra();
    c->ApplicaStile();
}

QString TMaskObj::AsString() const
{
    return LeggiAsString(TipoInput, TestoGrezzo());
}

void TMaskObj::SetAsString(const QString& Valore)
{
    ScriviTesto(TestoDaStringa(TipoInput, Valore, FResInfoData.ShortView));
}

int TMaskObj::AsInteger() const
{
    return LeggiAsInteger(TipoInput, TestoGrezzo());
}

void TMaskObj::SetAsInteger(int Valore)
{
    ScriviTesto(TestoDaIntero(TipoInput, Valore, FResInfoData.ShortView));
}

double TMaskObj::AsFloat() const
{
    return LeggiAsFloat(TipoInput, TestoGrezzo());
}

void TMaskObj::SetAsFloat(double Valore)
{
    ScriviTesto(TestoDaFloat(TipoInput, Valore, FResInfoData.ShortView));
}

// ---------------------------------------------------------------- ranges

void TMaskObj::SetIntRange(int Min, int Max)
{
    FRange.MinInt = Min;
    FRange.MaxInt = Max;
}

void TMaskObj::SetFloatRange(double Min, double Max)
{
    FRange.MinFloat = Min;
    FRange.MaxFloat = Max;
}

void TMaskObj::GetIntRange(int& Min, int& Max) const
{
    Min = FRange.MinInt;
    Max = FRange.MaxInt;
}

void TMaskObj::GetFloatRange(double& Min, double& Max) const
{
    Min = FRange.MinFloat;
    Max = FRange.MaxFloat;
}

void TMaskObj::SetStringRange(const QString& Min, const QString& Max)
{
    ApplicaStringRange(TipoInput, Min, Max, FRange);
}

void TMaskObj::GetStringRange(QString& Min, QString& Max) const
{
    LeggiStringRange(TipoInput, FRange, Min, Max);
}

// ---------------------------------------------------------------- value list

QString TMaskObj::NomeVisibile() const
{
    // The name used in messages is the first of description, caption and column name that is not
    // blank; a field with no description but the caption "Totale" is called Totale.
    for (const QString& n : {FResInfoData.Descrizione, FResInfoData.Caption, FResInfoData.NomeCampo})
        if (!n.trimmed().isEmpty())
            return n.trimmed();
    return QString();
}

// An empty list accepts everything and an empty value is never outside. The comparison respects
// case, while IndexValoreComboBox ignores it.
bool TMaskObj::ValoreFuoriLista() const
{
    if (!IsTipoLista(TipoInput) || ComboBoxValore.isEmpty())
        return false;
    const QString valore = AsString().trimmed();
    return !valore.isEmpty() && !ComboBoxValore.contains(valore);
}

// Values and descriptions are parallel lists: entry i of one belongs to entry i of the other.
// Additions and removals must touch both, because the description methods check their index
// against the number of values.
void TMaskObj::AddItemComboBox(const QString& Valore, const QString& Descrizione)
{
    if (!IsTipoLista(TipoInput))
        return;
    ComboBoxValore << Valore;
    ComboBoxDescrizione << Descrizione;
}

void TMaskObj::ClearItemsComboBox()
{
    if (!IsTipoLista(TipoInput))
        return;
    ComboBoxValore.clear();
    ComboBoxDescrizione.clear();
}

int TMaskObj::GetCountComboBox() const
{
    return IsTipoLista(TipoInput) ? int(ComboBoxValore.size()) : 0;
}

bool TMaskObj::EsisteValoreInComboBox(const QString& Valore) const
{
    return IndexValoreComboBox(Valore) > 0;
}

// Positions count from 1 and 0 means not found, also for types without a list. With the values A,
// B, C, searching "b" gives 2, and GetValoreComboBox(2) returns "B". Of duplicates, the first is
// found.
int TMaskObj::IndexValoreComboBox(const QString& Valore) const
{
    if (!IsTipoLista(TipoInput))
        return 0;
    for (int i = 0; i < ComboBoxValore.size(); ++i)
        if (ComboBoxValore[i].compare(Valore, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

QString TMaskObj::GetValoreComboBox(int Index, const QString& Default) const
{
    // Position 0, the not-found result of IndexValoreComboBox, also ends here and gives the
    // default.
    if (Index < 1 || Index > GetCountComboBox())
        return Default;
    return ComboBoxValore[Index - 1];
}

void TMaskObj::SetValoreComboBox(int Index, const QString& Valore)
{
    if (Index >= 1 && Index <= GetCountComboBox())
        ComboBoxValore[Index - 1] = Valore;
}

QString TMaskObj::GetDescrizioneComboBox(int Index, const QString& Default) const
{
    if (Index < 1 || Index > GetCountComboBox())
        return Default;
    return ComboBoxDescrizione[Index - 1];
}

void TMaskObj::SetDescrizioneComboBox(int Index, const QString& Descrizione)
{
    if (Index >= 1 && Index <= GetCountComboBox())
        ComboBoxDescrizione[Index - 1] = Descrizione;
}

void TMaskObj::SetColumnComboBox(const QString& TestoColonna1, const QString& TestoColonna2)
{
    if (!IsTipoLista(TipoInput))
        return;
    ComboBoxColonna[0] = TestoColonna1;
    ComboBoxColonna[1] = TestoColonna2;
}

// ---------------------------------------------------------------- edit buttons

QPushButton* TMaskObj::AddEditButton(const QString& AHint, int AImageIndex, int Key, const QString& UID,
                                     const QString& ACaption, bool Transparent)
{
    // Appends a button to the right of those already there; its place in EditButtons is the index
    // OnEditButtonClick receives. The result is null for a field without an input type or panel.
    if (TipoInput == TIPO_INPUT_NONE || !FPanelSezione)
        return nullptr;
    auto* b = new QPushButton(FPanelSezione);
    EditButtons.append(b);
    b->setText(ACaption);
    // Tag holds the virtual key that presses this button from the keyboard; HandleOnKeyDown looks
    // it up.
    b->setProperty("Tag", Key);
    b->setToolTip(AHint);
    b->setProperty("HelpKeyword", UID);
    int larghezza = 19;
    if (!ACaption.isEmpty()) {
        try {
            // The caption adds its own width plus two letters R as margin. A 40-pixel caption with
            // an 8-pixel R gives 19 + 40 + 16 = 75.
            larghezza += larghezzaTesto(b->font(), ACaption) + 2 * larghezzaTesto(b->font(), QStringLiteral("R"));
        } catch (...) {
            LogEccezioneParametri(QStringLiteral("AddEditButton"),
                                  {QStringLiteral("Caption: ") + ACaption,
                                   QStringLiteral("IdMask: ") + IntToStr(FResInfoData.IdMask)});
        }
    }
    // A button with no room beside the field would cover the caption that follows on the
    // line: without room for its caption it keeps its image (the caption goes into its
    // hint), and it narrows to the room left, down to a small square.
    int occupato = FInputControl ? FInputControl->width() : 0;
    // The new button is already in the list, so it is left out of the sum. Each of the others
    // counts one pixel more for the gap after it.
    for (const QPushButton* altro : EditButtons)
        if (altro != b)
            occupato += altro->width() + 1;
    // Without a MaxWidth the room is set equal to the wanted width, so neither reduction below
    // applies.
    const int spazio = MaxWidth > 0 ? SpazioLibero() - occupato : larghezza;
    if (larghezza > spazio && !b->text().isEmpty()) {
        b->setText(QString());
        if (AHint.isEmpty())
            b->setToolTip(ACaption);
        larghezza = 19;
    }
    if (larghezza > spazio) {
        // With 15 pixels left the button is 15 wide and its icon 9. With 5 left it stops at 12,
        // with a 6-pixel icon, and runs past the room rather than vanish.
        larghezza = qMax(12, spazio);
        b->setIconSize(QSize(larghezza - 6, larghezza - 6));
    }
    b->setFixedSize(larghezza, 19);
    if (Transparent) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFlat(true);
    }
    b->setIcon(AImageIndex == -1 ? immagine("ImageListOld", 0) : immagine("ImageList16", AImageIndex));
    b->setProperty("ImageIndex", AImageIndex);
    // A button that took the focus would make the field lose it and run its exit checks at each
    // click.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this,
            [this, b] { Guarded(QStringLiteral("HandleOnEditButtonClick"), [this, b] { HandleOnEditButtonClick(b); }); });
    PosizionaEditButtons();
    b->setEnabled(!ReadOnly() && Enabled());
    // isHidden tells whether the field itself was hidden. isVisible would be false for every field
    // while the window is not yet on screen, and the button would be hidden with it.
    b->setVisible(FInputControl ? !FInputControl->isHidden() : true);
    if (IsTipoCodificato(TipoInput) && FLabelInput) {
        // The label gives way to the new button while its right edge stays put. A label at 132,
        // 165 wide, followed by a second 19-pixel button at 130 moves to 130 + 19 + 3 = 152 and
        // shrinks by 20 to 145.
        const int sinistra = b->geometry().right() + 1 + 3;
        const int spostamento = sinistra - FLabelInput->x();
        FLabelInput->setGeometry(sinistra, FLabelInput->y(), FLabelInput->width() - spostamento,
                                 FLabelInput->height());
    }
    return b;
}

// Lays the buttons out from left to right: the first touches the control, the others leave one
// pixel between them. For a control ending at 109, two 19-pixel buttons start at 110 and 130. It
// must be called again whenever the control moves or changes width.
void TMaskObj::PosizionaEditButtons()
{
    if (!FInputControl)
        return;
    int sinistra = FInputControl->geometry().right() + 1;
    for (QPushButton* b : EditButtons) {
        b->move(sinistra, FInputControl->y());
        sinistra = b->geometry().right() + 1 + 1;
    }
}

int TMaskObj::SetImageEditButton(int EditButtonIndex, int ImageIndex)
{
    if (EditButtonIndex >= 0 && EditButtonIndex < EditButtons.size() && ImageIndex != -1) {
        EditButtons[EditButtonIndex]->setIcon(immagine("ImageList16", ImageIndex));
        EditButtons[EditButtonIndex]->setProperty("ImageIndex", ImageIndex);
    }
    return -1;
}

// Removes the description label too, because its place depends on the buttons. The list is emptied
// after the deletions so that no dangling pointer remains; CompleteSetup can then build both
// again.
void TMaskObj::DeleteEditButtons()
{
    for (QPushButton* b : EditButtons)
        delete b;
    EditButtons.clear();
    delete FLabelInput.data();
}

// ---------------------------------------------------------------- appearance

bool TMaskObj::ReadOnly() const
{
    if (TipoInput == TIPO_INPUT_NONE)
        return false;
    TMaskControllo* c = Controllo();
    return c && c->IsReadOnly();
}

// Both backgrounds, with and without focus, change together, so the field shows its state wherever
// the focus is. Mask buttons keep their look and take only the flag.
void TMaskObj::SetReadOnly(bool Value)
{
    TMaskControllo* c = Controllo();
    if (TipoInput == TIPO_INPUT_NONE || !c)
        return;
    c->SetReadOnly(Value);
    if (TipoInput != TIPO_INPUT_BOTTONE) {
        c->Stile.Sfondo = Value ? SFONDO_SOLA_LETTURA : SFONDO_EDITABILE;
        c->Stile.SfondoFocus = Value ? SFONDO_SOLA_LETTURA_FOCUS : SFONDO_EDITABILE_FOCUS;
        c->ApplicaStile();
    }
    for (QPushButton* b : EditButtons)
        b->setEnabled(!Value);
    FInputControl->update();
}

bool TMaskObj::Enabled() const
{
    return FInputControl && FInputControl->isEnabled();
}

// Enabling also sets the focus policy, which HandleOnEditButtonClick reads before moving the focus
// to the field.
void TMaskObj::SetEnabled(bool Value)
{
    if (!FInputControl)
        return;
    FInputControl->setEnabled(Value);
    FInputControl->setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
    for (QPushButton* b : EditButtons)
        b->setEnabled(Value);
}

// Reports the field's own state: a field not hidden counts as visible even when its panel is not
// on screen.
bool TMaskObj::Visible() const
{
    return FInputControl && !FInputControl->isHidden();
}

void TMaskObj::SetVisible(bool Value)
{
    if (!FInputControl)
        return;
    FInputControl->setVisible(Value);
    for (QPushButton* b : EditButtons)
        b->setVisible(Value);
}

bool TMaskObj::Obbligatorio() const
{
    return FInputControl ? FObbligatorio : false;
}

// The required flag shows as a coloured border. It is ignored while no control exists, and a
// button stores it without a border.
void TMaskObj::SetObbligatorio(bool Value)
{
    TMaskControllo* c = Controllo();
    if (!c || TipoInput == TIPO_INPUT_NONE || Value == FObbligatorio)
        return;
    FObbligatorio = Value;
    if (TipoInput == TIPO_INPUT_BOTTONE)
        return;
    c->Stile.Bordo = Value ? COLORE_OBBLIGATORIO : QColor();
    c->ApplicaStile();
}

QColor TMaskObj::ColoreBordo() const
{
    TMaskControllo* c = Controllo();
    return c ? c->Stile.Bordo : QColor();
}

QString TMaskObj::Caption() const
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    return b ? b->text() : QString();
}

void TMaskObj::SetCaption(const QString& Value)
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    if (!b)
        return;
    b->setText(Value);
    UpdateButton();
}

QString TMaskObj::Hint() const
{
    return FInputControl ? FInputControl->toolTip() : QString();
}

void TMaskObj::SetHint(const QString& Value)
{
    if (FInputControl)
        FInputControl->setToolTip(Value);
}

int TMaskObj::ImageIndex() const
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    return b ? b->property("ImageIndex").toInt() : -1;
}

void TMaskObj::SetImageIndex(int Value)
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    if (!b)
        return;
    b->setProperty("ImageIndex", Value);
    UpdateButton();
}

int TMaskObj::ImageSize() const
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    return b ? b->property("ImageSize").toInt() : 0;
}

// Only 16, 24 and 32 have an image list; another value leaves the previous size in force.
void TMaskObj::SetImageSize(int Value)
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    if (!b)
        return;
    if (Value == 16 || Value == 24 || Value == 32)
        b->setProperty("ImageSize", Value);
    UpdateButton();
}

// Fits the button to its image and caption. With size 24, image 3, a 50-pixel caption and an
// 8-pixel R, it is 27 high and 27 + 50 + 16 = 93 wide; without a caption it is a 27-pixel square.
// With neither a known size nor a caption, the dimensions stay as they were.
void TMaskObj::UpdateButton()
{
    auto* b = qobject_cast<TMaskButton*>(FInputControl.data());
    if (!b)
        return;
    const int size = b->property("ImageSize").toInt();
    // A property never set would read as 0, which is a real image, so its absence is turned into
    // -1.
    const int index = b->property("ImageIndex").isValid() ? b->property("ImageIndex").toInt() : -1;
    int lato = 0;
    const char* lista = nullptr;
    switch (size) {
    case 16: lato = 19; lista = "ImageList16"; break;
    case 24: lato = 27; lista = "ImageList24"; break;
    case 32: lato = 35; lista = "ImageList32"; break;
    default: break;
    }
    if (lista) {
        b->setIcon(immagine(lista, index));
        b->setIconSize(QSize(size, size));
    }
    try {
        const QString caption = b->text();
        if (lato > 0)
            b->setFixedHeight(lato);
        if (!caption.isEmpty()) {
            const int immagineLarga = (lista && index >= 0) ? lato : 0;
            b->setFixedWidth(immagineLarga + larghezzaTesto(b->font(), caption)
                             + 2 * larghezzaTesto(b->font(), QStringLiteral("R")));
        } else if (lato > 0) {
            b->setFixedWidth(lato);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("UpdateButton"), QStringLiteral("Caption: ") + b->text());
    }
}

// For types coloured by sign, the colour set here lasts until the next write, entry or exit, which
// set their own.
void TMaskObj::SetFontColor(const QColor& Value)
{
    TMaskControllo* c = Controllo();
    if (!c || TipoInput == TIPO_INPUT_NONE || TipoInput == TIPO_INPUT_CHECKBOX || TipoInput == TIPO_INPUT_BOTTONE)
        return;
    c->Stile.Testo = Value;
    c->ApplicaStile();
}

QColor TMaskObj::FontColor() const
{
    TMaskControllo* c = Controllo();
    return c ? c->Stile.Testo : QColor();
}

void TMaskObj::DefaultHandler(unsigned Msg)
{
    if (Msg == WM_HINT_CAMPO)
        HandleShowHint();
}

void TMaskObj::SetFocusActiveControl(QWidget* T)
{
    if (!T)
        return;
    // Some controls hold an inner editing widget. When the widget given is such a child, the focus
    // goes to the whole control, where the event filter is installed.
    QWidget* editor = T->parentWidget();
    if (editor && dynamic_cast<TMaskControllo*>(editor))
        editor->setFocus();
    else
        T->setFocus();
}

// ---------------------------------------------------------------- event routing

namespace {
// The field being left, or that refused its text and is taking the focus back.
QPointer<QWidget> s_campoInUscita;
} // namespace

// Focus events return false so that the widget still does its own handling; only keys can be
// consumed with true. Events of other objects pass untouched.
bool TMaskObj::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FInputControl.data())
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        Guarded(QStringLiteral("OnEnter"), [this] { HandleOnEnter(); });
        return false;
    case QEvent::FocusOut: {
        // Messages and focus moves made by the exit itself come back here and must not start a
        // second exit.
        if (FInOnExit)
            return false;
        // A message box or a pop-up over the window does not leave the field: the focus
        // comes back to it with the window.
        const auto motivo = static_cast<QFocusEvent*>(event)->reason();
        if (motivo == Qt::ActiveWindowFocusReason || motivo == Qt::PopupFocusReason)
            return false;
        // The focus passing through this field while another one is left (its message,
        // the focus it takes back) is not the operator leaving this one: no checks and
        // no calculation that would overwrite the text the other field refused.
        if (s_campoInUscita && s_campoInUscita != FInputControl)
            return false;
        // where the operator is going (the focus has moved there already)
        const QPointer<QWidget> destinazione = QApplication::focusWidget();
        // Stays set while the exit runs and, after a refusal, until the timer has returned the
        // focus. The field that briefly received the focus sees it and skips its own exit.
        s_campoInUscita = FInputControl;
        bool accettato = true;
        Guarded(QStringLiteral("OnExit"), [&] { accettato = HandleOnExit(); });
        if (!accettato && FInputControl) {
            QPointer<QWidget> c = FInputControl;
            // HandleOnExit has already asked for the focus, but Qt is still in the middle of the
            // change, so it is asked again once the event is over. The mark is cleared only after
            // setFocus, because that call sends FocusOut to the other field.
            QTimer::singleShot(0, c, [c] {
                if (c)
                    c->setFocus();
                if (s_campoInUscita == c)
                    s_campoInUscita = nullptr;
            });
        } else {
            s_campoInUscita = nullptr;
            if (accettato)
                RestaSullaDestinazione(destinazione);
        }
        return false;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        bool consumato = false;
        Guarded(QStringLiteral("OnKeyDown"),
                [&] { consumato = HandleOnKeyDown(virtualKey(k->key()), k->modifiers()); });
        // A key handled by a button, a pop-up or OnKeyDown never reaches the character check
        // below.
        if (consumato)
            return true;
        const QString t = k->text();
        // Only single characters come through here. Pasted text does not, since Ctrl+V carries a
        // control code, so HandleOnChange filters the text a second time.
        if (t.size() == 1 && (t[0].isPrint() || t[0] == QChar(8) || t[0] == QChar(13) || t[0] == QChar(27))) {
            QChar c = t[0];
            Guarded(QStringLiteral("OnKeyPress"), [&] { c = HandleOnKeyPress(c); });
            // Esc is held back even when nothing reacted to it, so the editor never sees it; code
            // that needs Esc must take it in OnKeyDown.
            if (c == CARATTERE_RIFIUTATO || c == QChar(27) || c.isNull())
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// A message the exit showed took the focus away from the field the operator clicked or
// tabbed to; it goes back there, so that the next keys land where the operator looks.
void TMaskObj::RestaSullaDestinazione(const QPointer<QWidget>& destinazione)
{
    // Does nothing when the operator went to another window, or when the destination has since
    // been destroyed.
    if (!destinazione || !FInputControl || destinazione == FInputControl.data()
        || destinazione->window() != FInputControl->window())
        return;
    const QWidget* ora = QApplication::focusWidget();
    // the exit moved the focus on purpose within the window
    if (ora == destinazione.data() || (ora && ora->window() == destinazione->window() && ora != FInputControl.data()))
        return;
    // Postponed until the current focus change is finished. Visibility and state are checked only
    // then, because the exit's calculations may have hidden or disabled the destination.
    QTimer::singleShot(0, destinazione, [destinazione] {
        if (destinazione && destinazione->isVisible() && destinazione->isEnabled())
            destinazione->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- handlers

void TMaskObj::HandleOnEnter()
{
    FInOnEnter = true;
    // Lowers the flag on every way out, an exception included; the other handlers use the same
    // guard. A flag left raised in HandleOnExit would switch off the exit checks of this field for
    // good.
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnEnter};
    if (auto* le = qobject_cast<QLineEdit*>(FInputControl.data()))
        le->deselect();
    if (TMaskControllo* c = Controllo(); c && isTipoColorato(TipoInput)) {
        c->Stile.Testo = coloreTestoFinestra();
        c->ApplicaStile();
    }
    // The lookup lives only while the field has the focus: HandleOnExit destroys it.
    CreateLookup();
    if (IsTipoImporto(TipoInput) || IsTipoIntero(TipoInput)) {
        // a text the exit refused comes back as typed, to be corrected
        if (TMaskControllo* c = Controllo(); c && IsNumeroDigitatoValido(TipoInput, c->Testo())) {
            // Changing the number to its editing form is not a change of value, so OnChange must
            // not hear of it.
            const QSignalBlocker blocco(c->Widget());
            c->SetTesto(TestoInModifica(TipoInput, c->Testo().trimmed()));
        }
    }
    if (auto* l = qobject_cast<TMaskLabel*>(LabelLink)) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, COLORE_LABEL_ATTIVA);
        l->setPalette(p);
    }
    if (OnEnter)
        OnEnter(this);
}

// Returns true only when limit checks are turned off and the operator chooses to continue. In the
// other mode the message merely informs and the value is always refused.
bool TMaskObj::DialogoControllo(const QStringList& righe)
{
    if (PrgConf.Impostazioni.DisabilitaControlloLimiti) {
        return ViewQueryMessaggioRighe(righe, QString(), MSG_KIND_ATTENZIONE, {BTN_OK, BTN_ANNULLA}, BTN_OK,
                                       {QStringLiteral("Continua"), QStringLiteral("Correggi")})
            == MR_OK;
    }
    ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
    return false;
}

// The key by which accepted and calculated values are recognised. Numbers compare by amount, since
// entry and exit rewrite their form: 1000.5 is "1000.500000" however it is displayed. Other texts
// get a leading #, so they can never equal the key of a number.
QString TMaskObj::ValoreConfronto() const
{
    const QString grezzo = TestoGrezzo();
    if ((IsTipoImporto(TipoInput) || IsTipoIntero(TipoInput)) && IsNumeroDigitatoValido(TipoInput, grezzo))
        return QString::number(AsFloat(), 'f', 6);
    return QLatin1Char('#') + grezzo;
}

// Finds the first reason to refuse the current text, without dialogs and without changing the
// field; a result left as created means nothing to object. Order matters: unreadable text is
// caught before the readers turn it into a value, and the absolute limits come before those the
// operator may override.
TRifiutoCampo TMaskObj::Rifiuto() const
{
    TRifiutoCampo r;
    if (!Controllo() || TipoInput == TIPO_INPUT_NONE)
        return r;
    // Two kinds of refusal: this one is final, while the next can be overridden through
    // DialogoControllo and remembered by AccettaValore.
    const auto rifiutato = [&r](const QStringList& righe) {
        r.Righe = righe;
        return r;
    };
    const auto forzabile = [&r](const QStringList& righe, bool limiti, bool elenco = false) {
        r.Righe = righe;
        r.Forzabile = true;
        r.Limiti = limiti;
        r.Elenco = elenco;
        return r;
    };
    const QStringList limitiInteri{QStringLiteral("Valore fuori dai limiti."),
                                   QStringLiteral("Min: ") + IntToStr(FRange.MinInt),
                                   QStringLiteral("Max: ") + IntToStr(FRange.MaxInt)};

    // A number that would not read as typed is refused, never emptied nor changed.
    const QString grezzo = TestoGrezzo();
    if (IsTipoImporto(TipoInput) || IsTipoIntero(TipoInput)) {
        if (!IsNumeroDigitatoValido(TipoInput, grezzo))
            return rifiutato({MessaggioNumeroNonValido(TipoInput, NomeVisibile())});
        // A number of digits alone can still exceed an int: 3000000000 is over 2147483647. It
        // cannot be stored at all, so the refusal is final, although the message is that of the
        // limits.
        int intero = 0;
        if (IsTipoIntero(TipoInput) && !grezzo.isEmpty() && !TryStrToInt(grezzo, intero))
            return rifiutato(limitiInteri);
    }
    // Nor is a date or day that does not exist: turning the limit checks off lets a value
    // outside its limits through, never a text the save could only store as empty.
    if (IsTipoData(TipoInput) && !grezzo.isEmpty() && LeggiAsString(TipoInput, grezzo).isEmpty()) {
        // Shows today's date both with and without slashes, for example 18/05/2025 - 18052025, as
        // both ways of typing are taken.
        const QString oggi = DateToStr(QDate::currentDate());
        return rifiutato({QStringLiteral("Formato data non valido"), QStringLiteral("Es.: "),
                          oggi + QStringLiteral(" - ") + QString(oggi).remove(QLatin1Char('/'))});
    }

    // 0 and empty values are never out of range.
    const QString valore = AsString().trimmed();
    if (IsTipoImporto(TipoInput)) {
        const double v = AsFloat();
        // beyond what the amount columns hold alike on every engine: never taken, even
        // with the limit checks turned off or a wider range in the definition
        if (std::fabs(v) > MAX_FLOAT_VALUE)
            return rifiutato({QStringLiteral("Importo troppo grande: il massimo ammesso è ")
                              + FormatFloat(QStringLiteral("#,##0.00"), MAX_FLOAT_VALUE) + QLatin1Char('.')});
        // Zero passes even when the range excludes it: with limits from 10 to 50, a 5 is refused
        // but a 0 is not.
        if (v != 0 && (v < FRange.MinFloat || v > FRange.MaxFloat))
            return forzabile({QStringLiteral("Valore fuori dai limiti."),
                              QStringLiteral("Min: ") + FloatToStrFixed(FRange.MinFloat, 2),
                              QStringLiteral("Max: ") + FloatToStrFixed(FRange.MaxFloat, 2)},
                             true);
    } else if (IsTipoData(TipoInput)) {
        // Dates are compared as numbers, and an empty one reads as zero, so it passes like the
        // other empty values.
        const double v = AsFloat();
        if (v != 0 && (v < FRange.MinFloat || v > FRange.MaxFloat))
            return forzabile({QStringLiteral("Data fuori dai limiti."),
                              QStringLiteral("Min: ") + DateToStr(ValoreToData(FRange.MinFloat)),
                              QStringLiteral("Max: ") + DateToStr(ValoreToData(FRange.MaxFloat))},
                             true);
    } else if (IsTipoIntero(TipoInput)) {
        const int v = AsInteger();
        if (v != 0 && (v < FRange.MinInt || v > FRange.MaxInt))
            return forzabile(limitiInteri, true);
    } else if (IsTipoLista(TipoInput)) {
        if (ValoreFuoriLista())
            return forzabile({QStringLiteral("Valore non presente nella lista."), QStringLiteral("Campo: ") + NomeVisibile()},
                             false, true);
    } else if (TipoInput == TIPO_INPUT_GG_MM) {
        // A year is added to obtain a full date to test: 1805 becomes 18052025. 2025 is not a leap
        // year, so 2902 becomes a day that does not exist.
        if (!valore.isEmpty() && !IsDataValida(NormalizzaData(valore + QStringLiteral("2025"))))
            return rifiutato({QStringLiteral("Formato data non valido"), QStringLiteral("Esempio: 1805")});
    } else if (TipoInput == TIPO_INPUT_MM_AAAA) {
        // The first of the month completes the date: 102010 is tested as 01102010.
        if (!valore.isEmpty() && !IsDataValida(NormalizzaData(QStringLiteral("01") + valore)))
            return rifiutato({QStringLiteral("Formato data non valido"), QStringLiteral("Es.: 102010")});
    }
    // Applies to every type, but only after the checks of the type itself have passed.
    if (!ControllaTabellaDiControllo(this, valore))
        return forzabile({QStringLiteral("Valore non presente in tabella")}, false, true);
    return r;
}

// An override holds for one value only: as soon as the text changes, the key differs and the
// question is asked again. Final refusals can never be covered by it.
bool TMaskObj::RifiutoAccettato(const TRifiutoCampo& r) const
{
    return r.Forzabile && FValoreAccettato && *FValoreAccettato == ValoreConfronto();
}

void TMaskObj::AccettaValore()
{
    FValoreAccettato = ValoreConfronto();
}

// True while the field still holds what the calculation wrote. When the operator types something
// different, the keys no longer match and the normal exit checks return.
bool TMaskObj::ValoreCalcolato() const
{
    return FValoreCalcolato && *FValoreCalcolato == ValoreConfronto();
}

QList<TMaskObj*> TMaskObj::Origini() const
{
    QList<TMaskObj*> r;
    // The origins are guarded pointers, so fields destroyed in the meantime are simply left out.
    for (const QPointer<TMaskObj>& o : FOrigini)
        if (o)
            r << o.data();
    return r;
}

// Takes a snapshot of the present value, so it must be called after the calculated value has been
// written, not before.
void TMaskObj::SegnaCalcolato(const QList<TMaskObj*>& origini)
{
    FValoreCalcolato = ValoreConfronto();
    FOrigini.clear();
    for (TMaskObj* o : origini)
        FOrigini << o;
}

void TMaskObj::SpegniEtichetta()
{
    if (auto* l = qobject_cast<TMaskLabel*>(LabelLink))
        l->ImpostaColori(QColor(), l->ColoreTesto);
}

// Returns false when the field must keep the focus. The order is checks, reformatting, recording
// of an override, then OnExit, so the mask's handler finds the value already judged and in its
// final form.
bool TMaskObj::HandleOnExit()
{
    FInOnExit = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnExit};
    FUscitaRifiutata = false;
    try {
        DestroyLookup();
        TMaskControllo* c = Controllo();
        if (!c || TipoInput == TIPO_INPUT_NONE)
            return true;
        // Remembered before any dialog opens, because the dialog takes the focus away.
        QWidget* attivoPrima = QApplication::focusWidget();
        const auto rifiuta = [this] {
            if (FInputControl)
                FInputControl->setFocus();
            return false;
        };

        // What the operator cannot change here, or what the calculation wrote, never
        // holds the focus: a save still checks it, and the exit that produced it says so.
        bool accettato = false;
        if (!ReadOnly() && !ValoreCalcolato()) {
            const TRifiutoCampo r = Rifiuto();
            if (r && !RifiutoAccettato(r)) {
                if (!r.Forzabile) {
                    ViewMessaggio(r.Righe, QString(), MSG_KIND_ATTENZIONE);
                    return rifiuta();
                }
                if (!DialogoControllo(r.Righe))
                    return rifiuta();
                accettato = true;
                // After an override of a list or table check, the focus returns to the widget the
                // operator was heading for.
                if (r.Elenco)
                    SetFocusActiveControl(attivoPrima);
            }
        }

        // Reformat.
        if (IsTipoImporto(TipoInput)) {
            SetAsFloat(AsFloat());
        } else if (IsTipoIntero(TipoInput)) {
            SetAsInteger(AsInteger());
        } else if (TipoInput == TIPO_INPUT_MESI || (TipoInput >= 102 && TipoInput <= 120)
                   || TipoInput == TIPO_INPUT_CODICEATTIVITA2025) {
            // The value stays the same, but the write goes through ScriviTesto, which for coded
            // types also refreshes the description beside the field.
            SetAsString(AsString());
        } else if (TipoInput == TIPO_INPUT_CODICI_ANAGRAFICA_UNICA || TipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA
                   || TipoInput == TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA) {
            const QString codice = AsString();
            // The outcome of this check does not hold the focus: the code is written back whatever
            // it returns.
            ControllaCodiceFiscale(codice);
            SetAsString(codice);
        } else if (IsTipoData(TipoInput)) {
            // a text that is no date was refused above and stays as typed, to be corrected
            const QString data = LeggiAsString(TipoInput, TestoGrezzo());
            if (!data.isEmpty())
                SetAsString(data);
        }
        // Recorded after the reformatting, so that the key matches the text the field will keep.
        if (accettato)
            AccettaValore();

        AggiornaColoreImporto();
        if (OnExit)
            OnExit(this);
        // An OnExit handler can refuse the exit by raising this flag. It is read and cleared in
        // one step, so the next exit starts afresh.
        if (std::exchange(FUscitaRifiutata, false))
            return rifiuta();
        // Reached only when the exit is accepted; a refused field keeps its caption lit.
        SpegniEtichetta();
        return true;
    } catch (...) {
        // An unexpected error lets the operator leave, so that a failing handler cannot lock the
        // focus in the field.
        LogEccezione(QStringLiteral("OnExit"));
        return true;
    }
}

bool TMaskObj::HandleOnKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    FInOnKeyDown = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnKeyDown};
    // Buttons come before the pop-up and the mask's handler. The key counts as consumed even when
    // the button is disabled and the click has no effect.
    for (QPushButton* b : EditButtons) {
        if (b->property("Tag").toInt() == Key) {
            b->click();
            return true;
        }
    }
    if (Key == VK_F8 && (IsTipoData(TipoInput) || IsTipoLista(TipoInput))) {
        ApriPopupCampo(this);
        return true;
    }
    // The handler works on a copy: setting it to 0 makes the result true, and eventFilter then
    // keeps the key from the editor.
    int k = Key;
    if (OnKeyDown)
        OnKeyDown(this, k, Shift);
    // The window consumes a key by clearing it.
    return k == 0;
}

QChar TMaskObj::HandleOnKeyPress(QChar Key)
{
    FInOnKeyPress = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnKeyPress};
    // Esc skips both the filters and OnKeyPress.
    if (Key == QChar(27))
        return Key;
    const bool controllo = Key == QChar(8) || Key == QChar(13);
    if (IsTipoData(TipoInput)) {
        if (!controllo && Key != QLatin1Char('/') && !IsCifra(Key))
            Key = CARATTERE_RIFIUTATO;
    } else if (TipoInput == TIPO_INPUT_STRINGA_NUMERICA || TipoInput == TIPO_INPUT_GG_MM
               || TipoInput == TIPO_INPUT_MM_AAAA || TipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA) {
        if (!controllo && !IsCifra(Key))
            Key = CARATTERE_RIFIUTATO;
    } else if (TipoInput == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC
               || TipoInput == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC) {
        // These types have no decimals, so the comma is stopped here; other unwanted characters
        // are removed in HandleOnChange.
        if (Key == QLatin1Char(','))
            Key = CARATTERE_RIFIUTATO;
    } else {
        // Completion runs only for types without a character filter of their own above.
        LookupKeyPress(this, Key);
    }
    // Called after a refusal too, in which case it receives the refusal mark instead of the key
    // typed.
    if (OnKeyPress)
        OnKeyPress(this, Key);
    return Key;
}

void TMaskObj::HandleOnChange()
{
    // An OnChange handler that writes to this same field would otherwise call itself without end.
    if (FInOnChange)
        return;
    FInOnChange = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnChange};
    auto* le = qobject_cast<QLineEdit*>(FInputControl.data());
    // The result says whether OnChange is to be called. Pasting "12a4" into a date leaves "124"
    // and notifies; into a digits-only type it empties the field and does not. An already empty
    // text does not notify either. Controls that are not line edits pass unfiltered.
    const auto filtra = [&](const TSetCaratteri& set, bool svuotaSePerso) {
        if (!le)
            return true;
        const QString t = le->text();
        if (t.isEmpty())
            return false;
        const QString f = MantieniCaratteri(t, set);
        if (f != t) {
            // The corrected text is part of the same change, so it must not raise a second signal.
            const QSignalBlocker blocco(le);
            le->setText(svuotaSePerso ? QString() : f);
            if (svuotaSePerso)
                return false;
        }
        return true;
    };
    bool notifica = true;
    if (IsTipoData(TipoInput))
        notifica = filtra(TSetCaratteri("0123456789/"), false);
    else if (TipoInput == TIPO_INPUT_STRINGA_NUMERICA || TipoInput == TIPO_INPUT_GG_MM
             || TipoInput == TIPO_INPUT_MM_AAAA || TipoInput == TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA)
        notifica = filtra(SET_CIFRE, true);
    else if (TipoInput == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC
             || TipoInput == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC)
        notifica = filtra(TSetCaratteri("0123456789+-"), false);
    if (notifica && OnChange)
        OnChange(this);
}

void TMaskObj::HandleOnClick()
{
    FInOnClick = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnClick};
    if (OnClick)
        OnClick(this);
}

void TMaskObj::HandleCloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TMaskObj::HandleOnEditButtonClick(QPushButton* Sender)
{
    FInOnEditButton = true;
    struct Fine {
        bool& f;
        ~Fine() { f = false; }
    } fine{FInOnEditButton};
    // The button takes no focus itself, so the field claims it here. The field left behind then
    // runs its exit checks before the list opens.
    if (FInputControl && FInputControl->focusPolicy() != Qt::NoFocus && !FInputControl->hasFocus())
        FInputControl->setFocus();
    // SetEnabled(true) also enables the buttons of a read-only field, so the state is checked
    // again at the click.
    if (ReadOnly()) {
        ViewMessaggio({QStringLiteral("Campo di sola lettura")}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (!Enabled()) {
        ViewMessaggio({QStringLiteral("Campo disabilitato")}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    const int indice = int(EditButtons.indexOf(Sender));
    if (TipoInput == TIPO_INPUT_NONE || indice < 0)
        return;
    if (IsTipoCodificato(TipoInput) && indice == 0)
        ApriElencoCodici(this);
    // Follows the code list for button 0 as well, so the handler sees the value already chosen.
    // Indexes count from 0 here, unlike the positions of the value list.
    if (FResInfoData.IdMask != 0 && OnEditButtonClick)
        OnEditButtonClick(this, indice);
}

void TMaskObj::AggiornaLabelInput()
{
    AggiornaDescrizioneCampo(this);
}

void TMaskObj::HandleShowHint()
{
    MostraHintCampo(this);
}
