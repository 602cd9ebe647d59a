#pragma once
// The rules of a mask field that need no window: which control each input type
// gets, its default ranges and value list, and the conversion of its value between
// the text the control shows and strings, integers and floating-point numbers in the
// program's formats (decimal comma, thousands points, "dd/mm/yyyy").

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// Input-type codes of a field definition.
enum : int {
    TIPO_INPUT_NONE = 0,
    TIPO_INPUT_STRINGA = 1,
    TIPO_INPUT_DOUBLE_0_MAX_NO_ARR = 2,
    TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR = 3,
    TIPO_INPUT_DOUBLE_0_MAX_ARR = 4,
    TIPO_INPUT_DOUBLE_MIN_MAX_ARR = 5,
    TIPO_INPUT_DECIMAL_0_100 = 6,
    TIPO_INPUT_DATA = 7,
    TIPO_INPUT_STRINGA_NUMERICA = 8,
    TIPO_INPUT_INT_0_MAX = 9,
    TIPO_INPUT_INT_MIN_MAX = 10,
    TIPO_INPUT_DATA_DAY = 11,
    TIPO_INPUT_CHECKBOX = 12,
    TIPO_INPUT_M_F = 13,
    TIPO_INPUT_S_N = 14,
    TIPO_INPUT_MESI = 15,
    TIPO_INPUT_N_DECIMALI = 16,
    TIPO_INPUT_GG_MM = 19,
    TIPO_INPUT_MM_AAAA = 20,
    TIPO_INPUT_COMBOBOX = 23,
    TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC = 24,
    TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC = 25,
    TIPO_INPUT_STRINGA_NUMERICA_DECIMAL = 26,
    TIPO_INPUT_DATA_AAAA_MM_GG = 50,
    TIPO_INPUT_MEMO = 60,
    TIPO_INPUT_DBLOOKUP = 65,
    TIPO_INPUT_BOTTONE = 66,
    TIPO_INPUT_CODICI_ANAGRAFICA_UNICA = 100,
    TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA = 101,
    TIPO_INPUT_REGIONI = 102,
    TIPO_INPUT_CODICEATTIVITA = 103,
    TIPO_INPUT_ENTILOCALI = 104,
    TIPO_INPUT_PAESI = 105,
    TIPO_INPUT_UFFICIOIVA = 106,
    TIPO_INPUT_CODICETRIBUTO = 107,
    TIPO_INPUT_CAUSALIINPS = 108,
    TIPO_INPUT_NATURAGIURIDICA = 109,
    TIPO_INPUT_INAIL = 110,
    TIPO_INPUT_INPDAI = 111,
    TIPO_INPUT_INPS = 112,
    TIPO_INPUT_TABB = 113,
    TIPO_INPUT_TABCATASTALI = 114,
    TIPO_INPUT_ENTIPREVIDENZIALI = 115,
    TIPO_INPUT_PROVINCE = 116,
    TIPO_INPUT_CAP = 117,
    TIPO_INPUT_CODICICARICA = 118,
    TIPO_INPUT_UFFICILOCALI = 119,
    TIPO_INPUT_CODCATASTCOMUNE = 120,
    TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA = 121,
    TIPO_INPUT_CODICEATTIVITA2025 = 122,
};

// The ranges every field starts with.
inline constexpr int MIN_INT_VALUE = -99999;
inline constexpr int MAX_INT_VALUE = 99999;
inline constexpr double MIN_FLOAT_VALUE = -9999999999.0;
inline constexpr double MAX_FLOAT_VALUE = 9999999999.0;

// The control class an input type gets.
enum class TClasseControllo { Nessuno, TextEdit, CurrencyEdit, PopupEdit, CheckBox, Memo, Button };

// The class of the input type; nullopt for codes the masks do not know (17, 18, 21,
// 22 and any code outside the table).
std::optional<TClasseControllo> ClasseControllo(int tipoInput);
// The class of the input type; raises "Tipo input non trovato:" + code otherwise.
TClasseControllo ClasseControlloOErrore(int tipoInput);
[[noreturn]] void ErroreTipoInput(int tipoInput);

bool IsTipoImporto(int tipoInput);  // 2-6, 16, 24-26
bool IsTipoIntero(int tipoInput);   // 9, 10
bool IsTipoData(int tipoInput);     // 7, 11, 50
bool IsTipoLista(int tipoInput);    // 13, 14, 15, 23
bool IsTipoCodificato(int tipoInput); // 100-122

// Maximum text length of a control: the definition's length, or the shorter limit of
// the pop-up types (1 for 13 and 14, 2 for 15, 10 for 50).
int LunghezzaMassima(int tipoInput, int lenCampo);

// Width of a control in pixels for n visible characters (MaxViewChar, or the maximum
// length when that is 0): n x 9 below 3 characters, else n x 7, plus 6 for text and
// numeric controls and 24 for pop-ups; a memo NumCol x 7 + 6. nullopt for check boxes
// and buttons, which keep their size.
std::optional<int> LarghezzaControllo(TClasseControllo classe, int caratteri, int numCol);
// Visible characters of a field whose definition sets neither MaxViewChar nor a usable
// length (amounts, dates, numbers carry no length, and an unlimited text would be
// thousands of characters wide): by its column type, else the length capped at 60.
int CaratteriVisibili(QChar tipoCampo, int tipoInput, int maxLength);
inline int AltezzaMemo(int numRighe) { return numRighe * 20; }

// ---- ranges

struct TRangeCampo {
    int MinInt = MIN_INT_VALUE;
    int MaxInt = MAX_INT_VALUE;
    double MinFloat = MIN_FLOAT_VALUE;
    double MaxFloat = MAX_FLOAT_VALUE;
};

// The ranges of the input type (dates as date values).
TRangeCampo RangeDefault(int tipoInput);
// The value list of 13, 14 and 15 (23 starts empty): values and descriptions pairwise.
void ListaDefault(int tipoInput, QStringList& valori, QStringList& descrizioni);

// SetStringRange: amount types take numbers, 7/11/50 two valid dates, 9/10 integers;
// a text that does not read keeps the bound it would have replaced.
void ApplicaStringRange(int tipoInput, const QString& minimo, const QString& massimo, TRangeCampo& range);
// GetStringRange: the amount range or the integer range as text; empty otherwise.
void LeggiStringRange(int tipoInput, const TRangeCampo& range, QString& minimo, QString& massimo);

// ---- dates as numbers: days since 30/12/1899, as the stored date values count them

double DataToValore(const QDate& data);
QDate ValoreToData(double valore);

// ---- writing: the text the control shows after a value is written

// From a string (AsString). The result is still to be trimmed and cut to the
// control's length; coded types return their text for the label refresh.
QString TestoDaStringa(int tipoInput, const QString& testo, int shortView);
// From a number (AsFloat): rounded to 6 decimals first.
QString TestoDaFloat(int tipoInput, double valore, int shortView);
// From an integer (AsInteger).
QString TestoDaIntero(int tipoInput, qint64 valore, int shortView);
// An amount text that is to be shown in red.
bool IsTestoNegativo(int tipoInput, const QString& testo);

// ---- reading, from the control's raw text (a check box reads "X" or empty)

QString LeggiAsString(int tipoInput, const QString& grezzo);
int LeggiAsInteger(int tipoInput, const QString& grezzo);
double LeggiAsFloat(int tipoInput, const QString& grezzo);

// The plain number an amount or integer field shows while it is being edited: no
// thousands points, no completed decimals, empty for 0.
QString TestoInModifica(int tipoInput, const QString& grezzo);

// ---- a number the operator typed

// Whether the text typed in an amount or integer field reads as the number it shows,
// so that the field stores it unchanged: a leading sign, digits, for amounts the
// thousands points in groups of three and a decimal comma (not 24 and 25, which hold
// whole units), "%" at the end of a percentage. An empty text is 0. Every other type
// (months, codes, dates...) is not a number here and reads true.
bool IsNumeroDigitatoValido(int tipoInput, const QString& testo);
// The refusal of such a text: the field's name and the form it takes.
QString MessaggioNumeroNonValido(int tipoInput, const QString& nomeCampo);
