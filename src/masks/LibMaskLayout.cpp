/*
 * Parses a mask text into sections and works out from them, without a window, what is drawn and
 * where. Carica fills the one piece of state, the ordered section list, and has to run before the
 * readers, which only search it. Rows taken from a page by RigheLayoutPagina need EstendiRiga
 * before DividiSegmenti, because the extension counts the markers that the split removes.
 * PiazzaCampiEtichetta turns the markers of a caption into field positions, and its colon counter
 * has to be carried from one caption to the next.
 */
#include "masks/LibMaskLayout.h"

#include "database/definitions/LibDefinizioneCampo.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"

// ---------------------------------------------------------------- mask text

void TMaskMemIni::Carica(const QString& testo)
{
    m_sezioni.clear();
    QString t = testo;
    // Both kinds of line ending become a single line feed, so no carriage return is left at the
    // end of a layout row, which is stored untrimmed.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TSezione* corrente = nullptr;
    for (const QString& riga : t.split(QLatin1Char('\n'))) {
        const QString r = riga.trimmed();
        // Blank lines are dropped inside a layout too, so an empty row has to be written as "<>"
        // (see EstendiRiga).
        if (r.isEmpty() || r.startsWith(QLatin1Char(';')))
            continue;
        if (r.startsWith(QLatin1Char('[')) && r.endsWith(QLatin1Char(']'))) {
            const QString nome = r.mid(1, r.size() - 2).trimmed();
            corrente = nullptr;
            // A name that comes back, in whatever case, reopens its section: the lines under
            // "[I5]" and a later "[i5]" end up in one list.
            for (TSezione& s : m_sezioni)
                if (s.nome.compare(nome, Qt::CaseInsensitive) == 0)
                    corrente = &s;
            if (!corrente) {
                m_sezioni.append({nome, {}});
                // The append may move the sections in memory, so the pointer is taken after it and
                // looked up anew at every header.
                corrente = &m_sezioni.last();
            }
            continue;
        }
        if (!corrente)
            continue;
        TRiga l;
        const int uguale = int(riga.indexOf(QLatin1Char('=')));
        // The first "=" decides: "A=B=C" has the key "A" and the value "B=C". A layout row
        // containing "=" is stored as a key line as well and loses the blanks around its two
        // halves.
        if (uguale >= 0) {
            l.chiave = true;
            l.nome = riga.left(uguale).trimmed();
            l.valore = riga.mid(uguale + 1).trimmed();
            l.testo = l.nome + QLatin1Char('=') + l.valore;
        } else {
            l.testo = riga;
        }
        corrente->righe.append(l);
    }
}

// The pointer leads into m_sezioni and is good only until the next Carica or Clear; null means no
// such section.
const TMaskMemIni::TSezione* TMaskMemIni::trova(const QString& sezione) const
{
    for (const TSezione& s : m_sezioni)
        if (s.nome.compare(sezione, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool TMaskMemIni::SectionExists(const QString& sezione) const
{
    return trova(sezione) != nullptr;
}

QStringList TMaskMemIni::Sections() const
{
    QStringList r;
    for (const TSezione& s : m_sezioni)
        r << s.nome;
    return r;
}

QStringList TMaskMemIni::Righe(const QString& sezione) const
{
    QStringList r;
    if (const TSezione* s = trova(sezione))
        for (const TRiga& l : s->righe)
            r << l.testo;
    return r;
}

bool TMaskMemIni::ValueExists(const QString& sezione, const QString& chiave) const
{
    if (const TSezione* s = trova(sezione))
        for (const TRiga& l : s->righe)
            if (l.chiave && l.nome.compare(chiave, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// The first of several equal keys wins. A key that exists with no value gives an empty text, not
// def.
QString TMaskMemIni::ReadString(const QString& sezione, const QString& chiave, const QString& def) const
{
    if (const TSezione* s = trova(sezione))
        for (const TRiga& l : s->righe)
            if (l.chiave && l.nome.compare(chiave, Qt::CaseInsensitive) == 0)
                return l.valore;
    return def;
}

int TMaskMemIni::ReadInteger(const QString& sezione, const QString& chiave, int def) const
{
    return StrToIntDef(ReadString(sezione, chiave), def);
}

bool TMaskMemIni::ReadBool(const QString& sezione, const QString& chiave, bool def) const
{
    // The words are tried before the number: "True" and "2" are true, "0" is false, and a text
    // that is neither gives def.
    const QString v = ReadString(sezione, chiave);
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int n = 0;
    return TryStrToInt(v, n) ? n != 0 : def;
}

// ---------------------------------------------------------------- pages and rows

QString NomeSezionePagina(int pagina)
{
    return QStringLiteral("Pagina ") + IntToStr(pagina);
}

// Counting ends at the first gap: with pages 1, 2 and 4 the result is 2.
int ContaPagine(const TMaskMemIni& msk)
{
    int n = 0;
    while (n < MAX_PAGINE_MASCHERA && msk.SectionExists(NomeSezionePagina(n + 1)))
        ++n;
    return n;
}

bool RigheLayoutPagina(const TMaskMemIni& msk, int pagina, QStringList& righe)
{
    righe = msk.Righe(NomeSezionePagina(pagina));
    // The whole line has to match, and layout lines keep their blanks, so "###" followed by a
    // blank is not the separator. A separator on the last line gives true with an empty list.
    const int p = int(righe.indexOf(QString::fromLatin1(SEPARATORE_LAYOUT)));
    if (p < 0) {
        righe.clear();
        return false;
    }
    righe = righe.mid(p + 1);
    return true;
}

QString EstendiRiga(const QString& rigaOriginale)
{
    // The single blank made from "<>" then goes through the doubling below and comes out as two.
    QString riga = rigaOriginale == QLatin1String("<>") ? QStringLiteral(" ") : rigaOriginale;
    if (riga.isEmpty())
        return riga;
    const int lunghezza = int(riga.size());
    if (riga.startsWith(QLatin1Char(' ')))
        return riga + QString(lunghezza, QLatin1Char(' '));
    if (!riga.endsWith(QLatin1Char('_')))
        return riga;
    int conteggio = 0;
    QChar marcatore;
    if (riga.contains(QLatin1Char('~')))
        marcatore = QLatin1Char('~');
    else if (riga.contains(QLatin1Char('$')))
        marcatore = QLatin1Char('$');
    // Markers take up characters but are not drawn, so each one counted adds an underscore.
    // "~AB~__" has 6 characters and 2 markers: it gets 8 more underscores and shows 12 characters
    // once the markers are gone.
    if (!marcatore.isNull()) {
        conteggio = 1;
        for (int i = int(riga.indexOf(marcatore)) + 1; i < lunghezza; ++i)
            if (riga[i] == QLatin1Char('~') || riga[i] == QLatin1Char('$'))
                ++conteggio;
    }
    return riga + QString(lunghezza + conteggio, QLatin1Char('_'));
}

bool IsRigaSeparatore(const QString& riga)
{
    // An empty row would pass the loop below, which has nothing to reject in it.
    if (riga.isEmpty())
        return false;
    for (QChar c : riga)
        if (c != QLatin1Char('_'))
            return false;
    return true;
}

// "A~B~C" gives A normal, B tilde, C normal. Whatever follows the tenth segment is left out.
QVector<TSegmento> DividiSegmenti(const QString& riga)
{
    QVector<TSegmento> r;
    int pos = 0;
    const int n = int(riga.size());
    while (pos < n && r.size() < MAX_SEGMENTI_RIGA) {
        const QChar c = riga[pos];
        if (c == QLatin1Char('~') || c == QLatin1Char('$')) {
            // Only the same character closes a segment, so "~a$b~" is one tilde segment holding
            // "a$b".
            const int chiusura = int(riga.indexOf(c, pos + 1));
            if (chiusura < 0) {
                // An unclosed marker ends the row.
                r.append({QString(), TStileSegmento::Normale});
                break;
            }
            r.append({riga.mid(pos + 1, chiusura - pos - 1),
                      c == QLatin1Char('~') ? TStileSegmento::Tilde : TStileSegmento::Dollaro});
            pos = chiusura + 1;
            continue;
        }
        int fine = int(riga.indexOf(QLatin1Char('~'), pos));
        if (fine < 0)
            fine = int(riga.indexOf(QLatin1Char('$'), pos));
        if (fine < 0)
            fine = n;
        r.append({riga.mid(pos, fine - pos), TStileSegmento::Normale});
        pos = fine;
    }
    return r;
}

// The words are found anywhere in the text and in any case: "[fsBold,fsItalic]" gives 1 + 2 = 3.
int LeggiStileFont(const QString& testo, int corrente)
{
    if (testo.isEmpty())
        return corrente;
    const QString t = testo.toUpper();
    int s = 0;
    if (t.contains(QLatin1String("FSBOLD")))
        s |= FS_BOLD;
    if (t.contains(QLatin1String("FSITALIC")))
        s |= FS_ITALIC;
    if (t.contains(QLatin1String("FSUNDERLINE")))
        s |= FS_UNDERLINE;
    if (t.contains(QLatin1String("FSSTRIKEOUT")))
        s |= FS_STRIKEOUT;
    return s;
}

namespace {

// A colour that cannot be converted counts as unchanged (-1) instead of stopping the caller.
int colore(const TMaskMemIni& msk, const QString& sezione, const char* chiave)
{
    try {
        return GetColoreDaStringa(msk.ReadString(sezione, QString::fromLatin1(chiave)).trimmed());
    } catch (...) {
        return -1;
    }
}

// Keeps "not given" (-1) apart from "given without any style word" (0), which clears the style.
int stile(const TMaskMemIni& msk, const QString& sezione, const char* chiave)
{
    const QString t = msk.ReadString(sezione, QString::fromLatin1(chiave));
    return t.isEmpty() ? -1 : LeggiStileFont(t, 0);
}

} // namespace

TStileRiga LeggiStileRiga(const TMaskMemIni& msk, int riga, int pagina)
{
    TStileRiga s;
    // Row 3 of page 2 reads its style from "L3-2".
    const QString sezione = QStringLiteral("L") + IntToStr(riga) + QLatin1Char('-') + IntToStr(pagina);
    if (!msk.SectionExists(sezione))
        return s;
    s.Color = colore(msk, sezione, "Color");
    s.FontColor = colore(msk, sezione, "FontColor");
    s.FontSize = msk.ReadInteger(sezione, QStringLiteral("FontSize"), 0);
    s.FontStyle = stile(msk, sezione, "FontStyle");
    s.TildeColor = colore(msk, sezione, "TildeColor");
    s.TildeFontColor = colore(msk, sezione, "TildeFontColor");
    s.TildeFontSize = msk.ReadInteger(sezione, QStringLiteral("TildeFontSize"), 0);
    s.TildeFontStyle = stile(msk, sezione, "TildeFontStyle");
    return s;
}

// ---------------------------------------------------------------- fields

TResInfoData LeggiCampoMaschera(const TMaskMemIni& msk, int IdRes, const QString& s)
{
    TResInfoData d = LeggiDefinizioneCampo(msk, IdRes, s);
    d.NomeCampo.clear();
    return d;
}

// All five values are overwritten even when the section is absent, so anything set in them earlier
// is lost.
void ApplicaOpzioniVista(const TMaskMemIni& msk, TResInfoData& d)
{
    const QString s = QStringLiteral("I") + IntToStr(d.IdMask);
    d.TextInfo = msk.ReadString(s, QStringLiteral("Info"));
    d.MaxViewChar = msk.ReadInteger(s, QStringLiteral("MaxViewChar"), 0);
    d.ShortView = msk.ReadInteger(s, QStringLiteral("ShortView"), 0);
    d.NumRighe = msk.ReadInteger(s, QStringLiteral("NumRighe"), 1);
    d.NumCol = msk.ReadInteger(s, QStringLiteral("NumCol"), 5);
}

bool HaMarcatori(const QString& caption)
{
    return caption.contains(QLatin1Char(':')) || caption.contains(QLatin1Char('#'));
}

QString CaptionSenzaMarcatori(const QString& caption)
{
    QString r = caption;
    r.replace(QLatin1Char(':'), QLatin1Char(' '));
    return r;
}

// Each round takes the leftmost marker still in the working copy and blanks it once dealt with, so
// the result runs from left to right and the loop comes to an end.
QVector<TCampoPiazzato> PiazzaCampiEtichetta(const QString& caption, int& contatore,
                                            const QVector<TCampoLayout>& campi,
                                            const std::function<int(const QString&)>& larghezzaTesto)
{
    QVector<TCampoPiazzato> piazzati;
    QString copia = caption;
    const int numeroCampi = int(campi.size());
    // Rounds down to a multiple of 5, for negative values too: 49 gives 45, -3 gives -5.
    const auto arrotonda5 = [](int v) { return v - ((v % 5) + 5) % 5; };
    for (;;) {
        int pos = -1;
        for (int i = 0; i < copia.size(); ++i)
            if (copia[i] == QLatin1Char(':') || copia[i] == QLatin1Char('#')) {
                pos = i;
                break;
            }
        if (pos < 0)
            break;
        int indice = -1;
        if (copia[pos] == QLatin1Char('#')) {
            // Blanked before the lookup, so a field that is not placeable is passed over without
            // meeting the same "#" again.
            copia[pos] = QLatin1Char(' ');
            int fine = pos + 1;
            while (fine < copia.size() && copia[fine].isDigit())
                ++fine;
            const QString nome = QLatin1Char('#') + copia.mid(pos + 1, fine - pos - 1);
            for (int i = 0; i < numeroCampi; ++i)
                if (campi[i].Section.compare(nome, Qt::CaseInsensitive) == 0) {
                    indice = i;
                    break;
                }
            if (indice < 0)
                GeneraEccezioneRighe({QStringLiteral("Sezione non trovata nel file Msk!!!."),
                                      QStringLiteral("Sezione: ") + nome});
            for (int i = pos + 1; i < fine; ++i)
                copia[i] = QLatin1Char(' ');
            if (!campi[indice].Piazzabile)
                continue;
        } else {
            // The counter moves before it is used: starting from 0, the first colon takes the
            // field at index 1. When the list runs out, the rest of the caption is left unplaced.
            ++contatore;
            if (contatore >= numeroCampi)
                break;
            indice = contatore;
            // A colon whose field is not placed stays, and takes the next field.
            if (!campi[indice].Piazzabile)
                continue;
            copia[pos] = QLatin1Char(' ');
        }
        TCampoPiazzato p;
        p.IndiceCampo = indice;
        p.X = arrotonda5(larghezzaTesto(copia.left(pos + 1)) + 6);
        // Text after the marker limits the room to the run of blanks starting at it, which
        // includes the blanked digits of a "#12". With only blanks left, Spazio stays unset.
        if (!copia.mid(pos + 1).trimmed().isEmpty()) {
            int fine = pos;
            while (fine < copia.size() && copia[fine] == QLatin1Char(' '))
                ++fine;
            p.Spazio = arrotonda5(larghezzaTesto(copia.mid(pos, fine - pos)) + 6);
        }
        piazzati.append(p);
    }
    return piazzati;
}
