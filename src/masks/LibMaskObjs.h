#pragma once
// One input field of a mask: its definition, the control of its input type, its
// ranges and value list, the value converted between the control's text and
// strings, integers and numbers, its edit buttons and description label, and the
// control's events routed to the field's handlers and on to the mask window.

#include "database/engine/LibDB.h"
#include "database/definitions/LibResUtils.h"
#include "masks/LibMaskCtrls.h"
#include "masks/LibMaskValori.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

#include <memory>

class QPushButton;
class TDataSet;
class TUniQuery;
class TUniTable;
class TVirtualTable;

class TMaskObj;

// Why leaving a field would not let what it holds through: the lines of the message, and
// whether "Continua" may let it through while the limit checks are turned off. No lines:
// the value passes.
struct TRifiutoCampo {
    QStringList Righe;
    bool Forzabile = false;
    // outside the field's limits (not a text ill-formed for its kind)
    bool Limiti = false;
    // not among the values the field offers (its list or its control table)
    bool Elenco = false;
    explicit operator bool() const { return !Righe.isEmpty(); }
};

using TNotifyEvent = std::function<void(TMaskObj* Sender)>;
using TKeyEvent = std::function<void(TMaskObj* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
using TKeyPressEvent = std::function<void(TMaskObj* Sender, QChar& Key)>;
using TEditButtonClickEvent = std::function<void(TMaskObj* Sender, int Indice)>;

// Keys of edit buttons (the virtual-key codes the definitions use).
inline constexpr int VK_F5 = 116;
inline constexpr int VK_F8 = 119;
// Qt key of such a code (F1..F12); 0 for others.
int TastoQt(int virtualKey);

class TMaskObj : public QObject {
    Q_OBJECT
public:
    TMaskObj();
    ~TMaskObj() override;

    // The object of a definition; input type and required flag from it.
    static TMaskObj* CreaMaskObj(const TResInfoData& Definizione);

    // ---- definition and control
    const TResInfoData& ResInfoData() const { return FResInfoData; }
    void SetResInfoData(const TResInfoData& d) { FResInfoData = d; }
    QString NomeCampo() const { return FResInfoData.NomeCampo; }
    // The field as the operator knows it, for messages: its description, else its
    // caption, else its column.
    QString NomeVisibile() const;
    // An operator's edit (a paste) longer than the column: Taglia cuts the text to the
    // limit, and the operator is told what was kept.
    void TagliaAllaColonna(int Lunghezza, int Limite, const std::function<void(int)>& Taglia);
    // A value outside the field's list (a coded field whose list is known); false for
    // an empty value and for every other type.
    bool ValoreFuoriLista() const;
    QWidget* InputControl() const { return FInputControl; }
    TMaskControllo* Controllo() const;
    QWidget* PanelSezione() const { return FPanelSezione; }
    QWidget* MaskForm() const { return FMaskForm; }
    TMaskLabelInput* LabelInput() const { return FLabelInput; }
    bool Calcolatrice() const { return FCalcolatrice; }

    // Creates the control of the input type in the panel; raises "Tipo input non
    // trovato:" for codes the masks do not know. Type 0 creates nothing.
    void CreateControl(QWidget* AMaskPanel, QWidget* AMaskForm);
    void AssignDefaultValues();
    void CreateLabelInput();
    void CompleteSetup();

    // ---- value
    QString AsString() const;
    void SetAsString(const QString& Valore);
    int AsInteger() const;
    void SetAsInteger(int Valore);
    double AsFloat() const;
    void SetAsFloat(double Valore);

    // ---- ranges
    void SetIntRange(int Min, int Max);
    void SetFloatRange(double Min, double Max);
    void GetIntRange(int& Min, int& Max) const;
    void GetFloatRange(double& Min, double& Max) const;
    void SetStringRange(const QString& Min, const QString& Max);
    void GetStringRange(QString& Min, QString& Max) const;

    // ---- value list (1-based indexes)
    void AddItemComboBox(const QString& Valore, const QString& Descrizione);
    void ClearItemsComboBox();
    int GetCountComboBox() const;
    bool EsisteValoreInComboBox(const QString& Valore) const;
    int IndexValoreComboBox(const QString& Valore) const;
    QString GetValoreComboBox(int Index, const QString& Default) const;
    void SetValoreComboBox(int Index, const QString& Valore);
    QString GetDescrizioneComboBox(int Index, const QString& Default) const;
    void SetDescrizioneComboBox(int Index, const QString& Descrizione);
    void SetColumnComboBox(const QString& TestoColonna1, const QString& TestoColonna2);

    // ---- edit buttons
    QPushButton* AddEditButton(const QString& AHint, int AImageIndex, int Key, const QString& UID,
                               const QString& ACaption, bool Transparent);
    int SetImageEditButton(int EditButtonIndex, int ImageIndex);
    void DeleteEditButtons();

    // ---- appearance
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    bool Enabled() const;
    void SetEnabled(bool Value);
    bool Visible() const;
    void SetVisible(bool Value);
    bool Obbligatorio() const;
    void SetObbligatorio(bool Value);
    QString Caption() const;
    void SetCaption(const QString& Value);
    QString Hint() const;
    void SetHint(const QString& Value);
    int ImageIndex() const;
    void SetImageIndex(int Value);
    int ImageSize() const;
    void SetImageSize(int Value);
    void SetFontColor(const QColor& Value);
    // The text colour an editor shows (red for negative amounts).
    QColor FontColor() const;
    // The border colour of a required field; invalid when the style's own is used.
    QColor ColoreBordo() const;

    // Private messages reaching the field through its control.
    void DefaultHandler(unsigned Msg);
    // Gives the focus back to a control (or the editor that contains it).
    void SetFocusActiveControl(QWidget* T);

    // ---- events the mask window assigns
    TNotifyEvent OnEnter, OnExit, OnClick, OnCloseUp, OnChange;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TEditButtonClickEvent OnEditButtonClick;

    // ---- what leaving the field would refuse
    // The checks leaving the field runs, on the value it holds now, without showing
    // anything.
    TRifiutoCampo Rifiuto() const;
    // The operator let the value the field still holds through with "Continua"; only a
    // refusal that may be let through ever is.
    bool RifiutoAccettato(const TRifiutoCampo& r) const;
    void AccettaValore();
    // The value the field holds is the one the calculation wrote, from Origini.
    bool ValoreCalcolato() const;
    QList<TMaskObj*> Origini() const;
    // The calculation wrote the field's value, having read the fields given.
    void SegnaCalcolato(const QList<TMaskObj*>& origini);
    // Asked while the field's exit events run: the exit ends refused and the focus goes
    // back to the field.
    void RifiutaUscita() { FUscitaRifiutata = true; }
    // The warning of a check: with the limit checks turned off the operator may answer
    // "Continua" (true); otherwise a plain warning, taken as "Correggi" (false).
    static bool DialogoControllo(const QStringList& righe);

    // ---- handlers of the control's events
    void HandleOnEnter();
    // False when the exit is refused (the focus goes back to the field).
    bool HandleOnExit();
    void RestaSullaDestinazione(const QPointer<QWidget>& destinazione);
    // True when the key was consumed.
    bool HandleOnKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // The character after the filters; a refused one becomes the control character 15.
    QChar HandleOnKeyPress(QChar Key);
    void HandleOnChange();
    void HandleOnClick();
    void HandleOnEditButtonClick(QPushButton* Sender);
    void HandleCloseUp();
    void HandleShowHint();

    // The layout label back to its colour: the field is not the one being edited.
    void SpegniEtichetta();

    // The description of the code; refreshes the label after a write of a coded field.
    void AggiornaLabelInput();

    // ---- lookup and control table
    // The lookup source: the first of the select, the table name and the data set
    // (which stays the caller's), with its key column.
    void SetDBLookup(const TIstruzioneSQL& SQL, const QString& TableName, TDataSet* DataSet,
                     const QString& FieldName);
    void CreateLookup();
    void DestroyLookup();
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    const QString& LookupFieldName() const { return FLookupFieldName; }
    // A copy of the data set whose column the field's values must come from; a null
    // data set drops it (true). False when no copy could be made.
    bool AssignTabellaDiControllo(TDataSet* DataSet, const QString& CampoDiControllo);
    // The grid of the control table; the chosen row's column becomes the value.
    void ViewTabellaDiControllo();
    TDataSet* TabellaDiControllo() const;
    const QString& NomeCampoTabellaDiControllo() const { return FNomeCampoTabellaDiControllo; }

    // ---- public data as the mask engine uses it
    QVector<QPushButton*> EditButtons;
    QStringList ComboBoxValore, ComboBoxDescrizione;
    QString ComboBoxColonna[2] = {QStringLiteral("Codice"), QStringLiteral("Descrizione")};
    QStringList NomeCampiAU;
    QList<int> IdMaskDestAU;
    // The code whose registry row filled the IdMaskDestAU fields; empty when none did.
    QString CodiceAULetto;
    QLabel* LabelLink = nullptr;
    QString HelpText, HelpCaption;
    int TipoInput = 0;
    int Sezione = 0;
    int MaxWidth = 0;
    // The pixels from the field's left edge to the caption that follows it on its line
    // (the room of the blanks the field was placed over, less the placement's slack).
    int SpazioLibero() const { return MaxWidth > 0 ? MaxWidth - 16 : 0; }
    bool LinkAnagrUnica = false;
    bool DisabilitaDopoIlPrimo = false;

    // True while the named handler runs.
    bool InOnEnter() const { return FInOnEnter; }
    bool InOnExit() const { return FInOnExit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMaskTextEdit();
    void CreateMaskCurrencyEdit();
    void CreateMaskPopupEdit();
    void CreateMaskCheckBox();
    void CreateMaskMemo();
    void CreateMaskButton();
    void ImpostaEditor(TMaskControllo* c);
    void CollegaControllo(TMaskControllo* c);
    void UpdateButton();
    QString TestoGrezzo() const;
    void ScriviTesto(const QString& testo);
    void AggiornaColoreImporto();
    void PosizionaEditButtons();
    bool IsImportoColorato() const;
    // What a value is compared by: the number of a well-formed amount, else the text.
    QString ValoreConfronto() const;

    TIstruzioneSQL FLookupSQL;
    QString FLookupTableName, FLookupFieldName;
    TDataSet* FLookupGiven = nullptr;
    TDataSet* FLookupDataSet = nullptr;
    TUniQuery* FLookupQuery = nullptr;
    TUniTable* FLookupTable = nullptr;
    TVirtualTable* FTabellaDiControllo = nullptr; // registered with the database object
    void LiberaTabellaDiControllo();
    QString FNomeCampoTabellaDiControllo;

    QPointer<QWidget> FMaskForm;
    QPointer<QWidget> FInputControl;
    QPointer<QWidget> FPanelSezione;
    QPointer<TMaskLabelInput> FLabelInput;
    TResInfoData FResInfoData;
    TRangeCampo FRange;
    bool FObbligatorio = false;
    bool FCalcolatrice = false;
    bool FInOnEnter = false, FInOnExit = false, FInOnKeyDown = false, FInOnKeyPress = false, FInOnChange = false,
         FInOnEditButton = false, FInOnClick = false;
    bool FScrivendo = false;
    bool FUscitaRifiutata = false;
    // the value let through with "Continua", and the one the calculation wrote
    std::optional<QString> FValoreAccettato;
    std::optional<QString> FValoreCalcolato;
    QList<QPointer<TMaskObj>> FOrigini;
};
