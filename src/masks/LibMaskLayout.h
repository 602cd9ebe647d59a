#pragma once
// The mask text (".msk") and what the builder computes from it without a window:
// the parser, the pages, the layout rows with their extension and segments, the
// styles, the field definitions of the mask and the places of the fields in a row.

#include "database/definitions/LibResUtils.h"
#include "platform/IniLettura.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

// The mask text in memory. Key lines ("Key=Value", blanks around "=" dropped) and
// layout lines (kept exactly as read) stay in their section, in order.
class TMaskMemIni : public IniLettura {
public:
    void Carica(const QString& testo);
    void Clear() { m_sezioni.clear(); }

    bool SectionExists(const QString& sezione) const;
    QStringList Sections() const;
    // The lines of the section in order: key lines as "Key=Value", the others as read.
    QStringList Righe(const QString& sezione) const;
    bool ValueExists(const QString& sezione, const QString& chiave) const;
    QString ReadString(const QString& sezione, const QString& chiave, const QString& def = QString()) const;
    int ReadInteger(const QString& sezione, const QString& chiave, int def) const;
    bool ReadBool(const QString& sezione, const QString& chiave, bool def) const;

    QString readString(const QString& sezione, const QString& chiave, const QString& def) const override
    {
        return ReadString(sezione, chiave, def);
    }
    int readInteger(const QString& sezione, const QString& chiave, int def) const override
    {
        return ReadInteger(sezione, chiave, def);
    }
    bool readBool(const QString& sezione, const QString& chiave, bool def) const override
    {
        return ReadBool(sezione, chiave, def);
    }

private:
    struct TRiga {
        bool chiave = false;
        QString nome;   // key name
        QString valore; // key value
        QString testo;  // the stored line
    };
    struct TSezione {
        QString nome;
        QVector<TRiga> righe;
    };
    const TSezione* trova(const QString& sezione) const;
    QVector<TSezione> m_sezioni;
};

inline constexpr int MAX_PAGINE_MASCHERA = 60;
inline constexpr const char* SEPARATORE_LAYOUT = "###";

// "Pagina 1", "Pagina 2" ... while they exist, at most 60.
int ContaPagine(const TMaskMemIni& msk);
QString NomeSezionePagina(int pagina);

// The layout lines of a page: every line after the first "###". False when the page
// has no "###".
bool RigheLayoutPagina(const TMaskMemIni& msk, int pagina, QStringList& righe);

// A layout row as drawn: "<>" is one blank; a row starting with a blank is doubled
// with blanks; a row ending with "_" is extended with "_" (see the mask format).
QString EstendiRiga(const QString& riga);
// A row of "_" only: a separator rule.
bool IsRigaSeparatore(const QString& riga);

enum class TStileSegmento { Normale, Tilde, Dollaro };
struct TSegmento {
    QString Testo;
    TStileSegmento Stile = TStileSegmento::Normale;
    bool operator==(const TSegmento&) const = default;
};
inline constexpr int MAX_SEGMENTI_RIGA = 10;
QVector<TSegmento> DividiSegmenti(const QString& riga);

// Font style bits.
enum : int { FS_BOLD = 1, FS_ITALIC = 2, FS_UNDERLINE = 4, FS_STRIKEOUT = 8 };
// The style named by the words FSBOLD, FSITALIC, FSUNDERLINE, FSSTRIKEOUT in the text;
// an empty text keeps the current one, a text without any of the words clears it.
int LeggiStileFont(const QString& testo, int corrente);

// The style of a row segment: colours as "$BBGGRR" numbers (-1 = unchanged), size 0
// = unchanged, style bits or -1 = unchanged.
struct TStileRiga {
    int Color = -1, FontColor = -1, FontSize = 0, FontStyle = -1;
    int TildeColor = -1, TildeFontColor = -1, TildeFontSize = 0, TildeFontStyle = -1;
};
// The "L" + row + "-" + page section of the row; all unchanged when absent.
TStileRiga LeggiStileRiga(const TMaskMemIni& msk, int riga, int pagina);

// A field defined in a "#" section of the mask text.
TResInfoData LeggiCampoMaschera(const TMaskMemIni& msk, int IdRes, const QString& sezione);
// The "I" + IdMask section's five display values (absent keys give their defaults).
void ApplicaOpzioniVista(const TMaskMemIni& msk, TResInfoData& d);

// What the placement needs of each field object, in the order of the mask's list.
struct TCampoLayout {
    QString Section;
    bool Piazzabile = false; // input type and IdMask not 0, column not key1 or key2
};
// A field the row places: its index in the list, x from the label's left, and the
// room (nullopt: up to the page's right edge).
struct TCampoPiazzato {
    int IndiceCampo = -1;
    int X = 0;
    std::optional<int> Spazio;
};
// Places the fields of one label caption. contatore is the running colon counter of
// the build (starts at 0). Raises "Sezione non trovata nel file Msk!!!." for a "#"
// whose section is not a field.
QVector<TCampoPiazzato> PiazzaCampiEtichetta(const QString& caption, int& contatore,
                                            const QVector<TCampoLayout>& campi,
                                            const std::function<int(const QString&)>& larghezzaTesto);
// The caption shown once its fields are placed: every ":" becomes a blank.
QString CaptionSenzaMarcatori(const QString& caption);
// A label holds field markers.
bool HaMarcatori(const QString& caption);
