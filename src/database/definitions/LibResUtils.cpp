/*
 * Loads the table definitions named by an ".inf", checks and normalises them, and answers lookups
 * about them by table id. CreaResInfoList drives the load: it merges the built-in ids into the
 * ".inf", sizes ResInfoList and has CreaResInfo build and verify a TResInfo for each id. The
 * lookups then read that shared list, so they give nulls, defaults or empty results until it has
 * been filled and again after FreeResInfoList. A second route, ReadStringResEsterna with
 * GetNomeTabellaResEsterna, leaves the list alone and reads a value afresh from another ".inf" and
 * its ".res".
 */
#include "database/definitions/LibResUtils.h"

#include "database/definitions/LibDefinizioneCampo.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/engine/NomeSQL.h"
#include "database/schema/SchemaInterno.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/IniNomi.h"

#include <QFileInfo>
#include <algorithm>
#include <set>

// Sole owner of the loaded definitions: a pointer obtained from GetResInfo dies when
// FreeResInfoList resets the list or CreaResInfoList replaces it.
std::unique_ptr<TResInfoList> ResInfoList;

namespace {

const QString kGlobale = QStringLiteral("globale");

QString num(int v)
{
    return QString::number(v);
}

void segnalaErrore(TModoErrore modo, const QStringList& righe, const QString& routine)
{
    SegnalaErrore(int(modo), righe, routine);
}

void splashDescr(const QString& testo)
{
    schemainterno::SplashDescr(testo);
}

void splashProgress(const QString& testo, int posizione, int massimo)
{
    schemainterno::SplashCaption(testo, posizione, massimo);
}

// A section name that is a table id: decimal digits, possibly a minus sign.
bool leggiIntero(const QString& s, int& v)
{
    // Nine characters at most, so the largest accepted value, 999999999, still fits an int.
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // The test below 128 refuses digits of other scripts, for which isDigit() is also true. A
        // minus counts only in front and with something after it, so "-5" passes and "-" alone
        // does not.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && s.size() > 1))
            return false;
    }
    bool ok = false;
    v = s.toInt(&ok, 10);
    return ok;
}

// The accepted codes have gaps: 16 and 19 pass, 17 and 18 do not. A new input type has to be added
// here, or CreaResInfo refuses each definition that uses it.
bool tipoInputValido(int t)
{
    return (t >= 0 && t <= 16) || t == 19 || t == 20 || (t >= 23 && t <= 26) || t == 50 || t == 60 || t == 65
           || t == 66 || (t >= 100 && t <= 122);
}

// Case matters here, so the caller must pass an upper-case letter; 'X', the placeholder for a
// missing type, is not in the set.
bool isTipoCampo(QChar c)
{
    return QStringLiteral("ANS$DME").contains(c);
}

// Covers the types whose length does not come from the file. 'A' and 'M' fall to -1, but
// CreaResInfo reads their LenCampo instead of calling this.
int lenFissa(QChar t)
{
    switch (t.unicode()) {
    case 'N': return 15;
    case 'S': return 6;
    case '$': return 6;
    case 'D': return 10;
    case 'E': return 20;
    default: return -1;
    }
}

QString senzaEstensione(const QString& nome)
{
    // The dot counts only after the last slash, so a dot in a folder name is left alone: "a/b.dbf"
    // has its dot at 3 and slash at 1 and gives "a/b", while "a.b/c" (dot 1, slash 3) comes back
    // whole. Without any dot the name is returned unchanged.
    const int punto = nome.lastIndexOf(QLatin1Char('.'));
    const int sep = nome.lastIndexOf(QLatin1Char('/'));
    return punto > sep ? nome.left(punto) : nome;
}

// Either separator marks the name as a path on disk; ReadStringResEsterna uses this to choose
// between the disk and the file tables.
bool haCartella(const QString& nome)
{
    return nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\'));
}

} // namespace

// ---------------------------------------------------------------- TResInfo

TResInfo::TResInfo(const QString& NomeFileRes) : FNomeFileRes(NomeFileRes)
{
    QString testo;
    if (!LeggiFileTabellaTesto(NomeFileRes, testo))
        GeneraEccezione(QStringLiteral("File \"res\" non trovato: ") + NomeFileRes, QStringLiteral("TResInfo"));
    // Text made only of white space counts as none. The constructor accepts it all the same; it is
    // CreaResInfo that refuses it.
    FHaTesto = !testo.trimmed().isEmpty();
    FMemIniFile.loadFromText(testo);
    // The names are taken from the raw text so that repeated sections keep their own positions,
    // which CreaResInfo needs to detect them.
    FSections = IniSezioniDelTesto(testo);
    // Going backwards makes the first occurrence win, because QHash::insert replaces an earlier
    // value. With globale, key1, key1 the entry for key1 is set to 2 and then to 1.
    for (int i = int(FSections.size()) - 1; i >= 0; --i)
        FIndice.insert(IniNomeConfronto(FSections[i]), i);
}

QString TResInfo::GetSection(int Index) const
{
    if (Index < 0 || Index >= FSections.size())
        return QString();
    return FSections[Index];
}

bool TResInfo::ValueExists(const QString& Section, const QString& Ident) const
{
    return FMemIniFile.valueExists(Section, Ident);
}

bool TResInfo::ValueExists(int Index, const QString& Ident) const
{
    if (Index < 0 || Index >= FSections.size())
        return false;
    return FMemIniFile.valueExists(FSections[Index], Ident);
}

int TResInfo::IndexOfSection(const QString& Name) const
{
    // The name is folded exactly as the constructor folded the keys of FIndice; if the two
    // differed, lookups would miss.
    return FIndice.value(IniNomeConfronto(Name), -1);
}

QString TResInfo::GetNomeTabella() const
{
    // Returns what the ini holds now. After CreaResInfo a ".dbf" ending has been removed, but on a
    // TResInfo built directly, as in GetNomeTabellaDaFileRes, it is still there.
    return FMemIniFile.readString(kGlobale, QStringLiteral("FileDBF")).toLower();
}

QString TResInfo::GetFileMSK() const
{
    return FMemIniFile.readString(kGlobale, QStringLiteral("FileMSK"));
}

TResInfoData LeggiResInfoData(const TResInfo& Res, const QString& Section)
{
    // The id is the one given by SetIdRes, hence -1 for a definition that did not go through
    // CreaResInfo.
    return LeggiDefinizioneCampo(IniFileLettura(Res.MemIniFile()), Res.IdRes(), Section);
}

// Does no checking: a section or key that is absent yields the default for that field, not an
// error. A caller that must know whether the column exists has to test for it first.
TResInfoData LeggiDefinizioneCampo(const IniLettura& ini, int IdRes, const QString& Section)
{
    TResInfoData d;
    d.IdRes = IdRes;
    d.Section = Section;
    d.NomeCampo = Section;
    d.Posizione = ini.readInteger(Section, QStringLiteral("Posizione"), 0);
    // A missing key and an empty value both end as 'X'. Only the first letter counts, in upper
    // case, which also covers definitions that CreaResInfo has not normalised.
    const QString tipo = ini.readString(Section, QStringLiteral("TipoCampo"), QStringLiteral("X"));
    d.TipoCampo = tipo.isEmpty() ? QLatin1Char('X') : tipo[0].toUpper();
    d.LenCampo = ini.readInteger(Section, QStringLiteral("LenCampo"), 0);
    d.TipoInput = ini.readInteger(Section, QStringLiteral("TipoInput"), 0);
    d.IdMask = ini.readInteger(Section, QStringLiteral("IdMask"), 0);
    d.Descrizione = ini.readString(Section, QStringLiteral("Descrizione"));
    d.Obbligatorio = ini.readBool(Section, QStringLiteral("Obbligatorio"), false);
    d.Contabilita = ini.readString(Section, QStringLiteral("Contabilita"));
    d.SolaLettura = ini.readBool(Section, QStringLiteral("SolaLettura"), false);
    d.Disabilitato = ini.readBool(Section, QStringLiteral("Disabilitato"), false);
    d.DisabilitaDopoIlPrimo = ini.readBool(Section, QStringLiteral("DisabilitaDopoIlPrimo"), false);
    d.Caption = ini.readString(Section, QStringLiteral("Caption"));
    d.Hint = ini.readString(Section, QStringLiteral("Hint"));
    d.ImageIndex = ini.readInteger(Section, QStringLiteral("ImageIndex"), -1);
    d.ImageSize = ini.readInteger(Section, QStringLiteral("ImageSize"), 0);
    d.NumRighe = ini.readInteger(Section, QStringLiteral("NumRighe"), 1);
    d.NumCol = ini.readInteger(Section, QStringLiteral("NumCol"), 5);
    d.TextInfo = ini.readString(Section, QStringLiteral("Info"));
    d.MaxViewChar = ini.readInteger(Section, QStringLiteral("MaxViewChar"), 0);
    d.ShortView = ini.readInteger(Section, QStringLiteral("ShortView"), 0);
    return d;
}

// Several ids may share one file: 0 and 99 both name au-2025.res, and each gets its own TResInfo,
// so a change made through one id is not seen through the other. These ids are reserved, since
// CreaResInfoList refuses an ".inf" that defines one of them.
const std::vector<TResInterna>& ResInterne()
{
    static const std::vector<TResInterna> r = {
        {0, "au-2025.res"},          {500, "au-2025-altro.res"},    {99, "au-2025.res"},
        {98, "au-2025-altro.res"},   {201, "tel-fornitori-v12.res"}, {2, "f24-banca-v12.res"},
        {494, "immagini.res"},       {495, "trace.res"},             {497, "2025-distinte.res"},
        {498, "appunti.res"},        {496, "tel-2025-registro.res"}, {493, "tel-controlli.res"},
    };
    return r;
}

// ---------------------------------------------------------------- checking one definition

std::unique_ptr<TResInfo> CreaResInfo(const QString& NomeFileRes, int IdRes, const QString& NomeFileInf)
{
    // The checks below raise at the first fault, and the half-checked object is then released with
    // this pointer. Values that pass are written back into its ini in normal form, so later
    // readers need not repeat the conversions.
    auto res = std::make_unique<TResInfo>(NomeFileRes);
    IniFile& ini = res->MemIniFile();
    const QString lineaRes = QStringLiteral("Nome file res: ") + NomeFileRes;
    const QString lineaInf = QStringLiteral("Nome file Inf: ") + NomeFileInf;
    const QString lineaResM = QStringLiteral("Nome file Res: ") + NomeFileRes;

    if (!res->HaTesto())
        GeneraEccezioneRighe({QStringLiteral("Res non trovata: ") + NomeFileRes});

    // "globale" must hold position 0 because the column loop starts at 1, compares Posizione with
    // the section index, and the lookups count columns as sections minus one.
    const int posGlobale = res->IndexOfSection(kGlobale);
    if (posGlobale < 0)
        GeneraEccezioneRighe({QStringLiteral("Sezione non trovata: ") + kGlobale, lineaRes, lineaInf});
    if (posGlobale != 0)
        GeneraEccezioneRighe({QStringLiteral("La sezione [") + kGlobale + QStringLiteral("] deve essere sempre la prima"),
                              lineaRes, lineaInf});

    // Table name: lower case, no extension.
    QString tabella = ini.readString(kGlobale, QStringLiteral("FileDBF")).toLower();
    if (!tabella.isEmpty()) {
        const QStringList righe{QStringLiteral("Nome tabella non valida: ") + tabella,
                                QStringLiteral("Sezione: ") + kGlobale, lineaRes, lineaInf};
        // A ".dbf" ending is tolerated: the user is told and "clienti.dbf" goes on as "clienti".
        // The ending must go before IsNomeSQL sees the name.
        if (tabella.endsWith(QStringLiteral(".dbf"))) {
            ViewMessaggio(righe, QString(), MSG_KIND_INFORMAZIONE);
            tabella = senzaEstensione(tabella);
        }
        // The name goes into statements as it stands.
        if (!IsNomeSQL(tabella))
            GeneraEccezioneRighe({QStringLiteral("Nome tabella non valida: ") + tabella,
                                  MessaggioNomeSQLNonValido(tabella, QStringLiteral("FileDBF")),
                                  QStringLiteral("Sezione: ") + kGlobale, lineaRes, lineaInf});
    }
    // Written even when empty. A definition without a table is allowed, and GetListaTabelleRes and
    // GetIdResDaNomeTabella skip it.
    ini.writeString(kGlobale, QStringLiteral("FileDBF"), tabella);

    // The mask is optional, but one that is named must exist in the file tables under its
    // lower-case name. Placeholders with '$' are not expanded here, so they are refused.
    const QString maschera = ini.readString(kGlobale, QStringLiteral("FileMSK")).toLower();
    if (!maschera.isEmpty()) {
        if (maschera.contains(QLatin1Char('$')))
            GeneraEccezioneRighe({QStringLiteral("Trovato identificativo $(DatiComuni)"),
                                  QStringLiteral("Sezione: ") + kGlobale, lineaRes, lineaInf});
        if (!EsisteFileTabella(maschera))
            GeneraEccezioneRighe({lineaResM, lineaInf, QStringLiteral("Sezione: ") + kGlobale,
                                  QStringLiteral("File non trovato: ") + maschera});
        ini.writeString(kGlobale, QStringLiteral("FileMSK"), maschera);
    }

    // "globale" plus at least one column.
    if (res->SectionCount() < 2)
        GeneraEccezioneRighe({lineaResM, lineaInf, QStringLiteral("Numero sezioni < 2")});

    // Ids 1 to 99 must carry these four columns. The range also takes in the built-in ids 2, 98
    // and 99; id 0 and those from 100 up are exempt.
    if (IdRes >= 1 && IdRes <= 99) {
        for (const char* s : {"key1", "newstatus", "ultmoddate", "username"})
            if (res->IndexOfSection(QString::fromLatin1(s)) < 0)
                GeneraEccezioneRighe(
                    {QStringLiteral("Sezione non trovata: ") + QString::fromLatin1(s), lineaRes, lineaInf});
    }

    // The IdMask values met so far, each with its section. Zero means no mask id and is never
    // recorded.
    std::vector<std::pair<int, QString>> idMaskVisti;
    for (int i = 1; i < res->SectionCount(); ++i) {
        const QString sezione = res->GetSection(i);
        const QString lineaSez = QStringLiteral("Sezione: ") + sezione;
        // IndexOfSection gives the first position of a name, so a second copy finds a smaller
        // index than its own. As the index ignores case, names that differ only in case are
        // duplicates too.
        if (res->IndexOfSection(sezione) != i)
            GeneraEccezioneRighe({lineaResM, lineaInf, lineaSez, QStringLiteral("Sezione duplicata")});

        // The whole name is compared, ignoring case: "IS" is refused, "status" is not.
        for (const char* parola : {"at", "is", "check"})
            if (sezione.compare(QString::fromLatin1(parola), Qt::CaseInsensitive) == 0)
                GeneraEccezioneRighe({lineaResM, lineaInf, lineaSez, QStringLiteral("Nome campo = comando SQL")});
        // a column's name: into statements as it stands, and in lower case, as the
        // catalogue of either engine gives it back
        if (!IsNomeSQL(sezione) || sezione != sezione.toLower()) {
            QString nonValidi;
            // Each character is tried behind "a_", so it is judged as a later character and not as
            // the first. For "Key1" the message names "K", which is not lower case. When every
            // character passes by itself the name is wrong as a whole, and
            // MessaggioNomeSQLNonValido gives the reason.
            for (const QChar c : sezione)
                if (!(IsNomeSQL(QStringLiteral("a_") + c) && c == c.toLower()))
                    nonValidi += c;
            GeneraEccezioneRighe({lineaResM, lineaInf, lineaSez,
                                  nonValidi.isEmpty() ? MessaggioNomeSQLNonValido(sezione, QStringLiteral("campo"))
                                                      : QStringLiteral("Carattere non valido = ") + nonValidi});
        }

        // Raises and so does not come back: the statements after a failed test can rely on the
        // condition, as tipo[0] does below on a non-empty text.
        auto errore = [&](const QString& chiave, const QString& motivo) {
            GeneraEccezioneRighe({lineaResM, lineaInf, lineaSez, QStringLiteral("Identificativo: ") + chiave, motivo},
                                 QStringLiteral("CreaResInfo"));
        };
        const QString nonTrovato = QStringLiteral("Identificativo non trovato");
        const QString nonValido = QStringLiteral("Valore non valido");

        // The mere presence of this key is refused, whatever its value.
        if (ini.valueExists(sezione, QStringLiteral("Indicizzato")))
            errore(QStringLiteral("Indicizzato"), QStringLiteral("Togliere l'identificato Indicizzato"));

        if (!ini.valueExists(sezione, QStringLiteral("Posizione")))
            errore(QStringLiteral("Posizione"), nonTrovato);
        // Posizione must repeat the section's place in the file: the first column after "globale"
        // has 1, the next 2. Inserting or moving a column therefore means renumbering those after
        // it. The default -1 can never match, since i starts at 1.
        if (ini.readInteger(sezione, QStringLiteral("Posizione"), -1) != i)
            errore(QStringLiteral("Posizione"), nonValido);

        if (!ini.valueExists(sezione, QStringLiteral("TipoCampo")))
            errore(QStringLiteral("TipoCampo"), nonTrovato);
        // Only the first letter decides, so "num" is accepted as 'N' and stored back as that
        // single letter.
        const QString tipo = ini.readString(sezione, QStringLiteral("TipoCampo")).toUpper();
        if (tipo.isEmpty() || tipo == QStringLiteral("X") || !isTipoCampo(tipo[0]))
            errore(QStringLiteral("TipoCampo"), nonValido);
        const QChar t = tipo[0];
        // The letter is kept in upper case: everything that reads the definition later
        // (table creation and checks, masks) sees the type it was accepted as.
        ini.writeString(sezione, QStringLiteral("TipoCampo"), QString(t));

        // These two types take their length from the file: 'A' needs at least 1, while 'M' may
        // have 0. The text is converted with an ok flag so that a value that is not a number is
        // refused and does not turn into a default.
        if (t == QLatin1Char('A') || t == QLatin1Char('M')) {
            if (!ini.valueExists(sezione, QStringLiteral("LenCampo")))
                errore(QStringLiteral("LenCampo"), nonTrovato);
            bool ok = false;
            const int len = ini.readString(sezione, QStringLiteral("LenCampo")).toInt(&ok);
            if (!ok || len < (t == QLatin1Char('A') ? 1 : 0))
                errore(QStringLiteral("LenCampo"), nonValido);
        } else {
            // Replaces whatever the file says: an 'N' column declared with LenCampo 8 ends up with
            // 15.
            ini.writeInteger(sezione, QStringLiteral("LenCampo"), lenFissa(t));
        }

        // Optional: when the key is missing, LeggiDefinizioneCampo later supplies 0, which is
        // itself a valid code.
        if (ini.valueExists(sezione, QStringLiteral("TipoInput"))) {
            bool ok = false;
            const int ti = ini.readString(sezione, QStringLiteral("TipoInput")).toInt(&ok);
            if (!ok || !tipoInputValido(ti))
                errore(QStringLiteral("TipoInput"), nonValido);
        }

        if (ini.valueExists(sezione, QStringLiteral("IdMask"))) {
            bool ok = false;
            const int im = ini.readString(sezione, QStringLiteral("IdMask")).toInt(&ok);
            if (!ok || im < 0)
                errore(QStringLiteral("IdMask"), nonValido);
            if (im > 0) {
                // A repeated mask id is reported but does not stop the load. There is no break, so
                // a third column with the same id gives two messages, one for each earlier use.
                for (const auto& [valore, prima] : idMaskVisti)
                    if (valore == im)
                        ViewMessaggio({lineaResM, lineaInf, lineaSez, QStringLiteral("IdMask: ") + num(im),
                                       QStringLiteral("IdMask duplicata")},
                                      QString(), MSG_KIND_INFORMAZIONE);
                idMaskVisti.emplace_back(im, sezione);
            }
        }
    }
    res->SetIdRes(IdRes);
    return res;
}

// ---------------------------------------------------------------- the list

bool CreaResInfoList(const QString& NomeFileInf)
{
    // Leaves before ResInfoList is touched, so a list loaded earlier stays in place.
    if (!EsisteFileTabella(NomeFileInf)) {
        // The program cannot go on without its definitions: say how to give them back.
        ViewMessaggio({QStringLiteral("Funzione: CreaResInfoList"),
                       QStringLiteral("Nome file Inf ") + NomeFileInf + QStringLiteral(" non trovato"),
                       QStringLiteral("Nome tabella: ") + GetNomeTabellaFile(NomeFileInf), QString(),
                       QStringLiteral("Il database non contiene i file di definizione del programma."),
                       QStringLiteral("Copiare i file forniti con il programma (") + NomeFileInf
                           + QStringLiteral(", file .res e .msk) nella cartella:"),
                       PrgConf.Dirs.ImportaDati,
                       QStringLiteral("e riavviare il programma: saranno caricati all'avvio.")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    const QString lineaInf = QStringLiteral("Nome file Inf: ") + NomeFileInf;
    // Becomes true only after every definition has loaded, and the check of the frontispiece can
    // still take it back. Exceptions raised inside the try are logged and turned into false. Slots
    // filled before a failure remain in ResInfoList, so a non-null list does not prove a complete
    // load; the result does.
    bool risultato = false;
    std::unique_ptr<IniFile> inf;
    try {
        inf = FileTabellaToMemIni(NomeFileInf);
        if (inf) {
            // The built-in ids are written into the ".inf" in memory before its sections are
            // listed, so the loop below loads both kinds in the same way. An id already present is
            // an error, because otherwise the built-in file would silently replace the one named
            // there.
            for (const TResInterna& r : ResInterne()) {
                const QString id = num(r.IdRes);
                if (inf->sectionExists(id))
                    GeneraEccezioneRighe({QStringLiteral("Res duplicata"), QStringLiteral("Id: ") + id, lineaInf});
                inf->writeString(id, QStringLiteral("FileRes"), QString::fromLatin1(r.FileRes));
            }

            // Replaces any previous list, which invalidates pointers taken from it.
            ResInfoList = std::make_unique<TResInfoList>();
            const QStringList sezioni = inf->sections();
            // Starts from the highest built-in id, so the list has at least 501 slots, 0 to 500.
            // An ".inf" that names 620 gives 621. Sections whose name is not a number are ignored.
            int massimo = 500;
            for (const QString& s : sezioni) {
                int id = 0;
                if (leggiIntero(s, id))
                    massimo = std::max(massimo, id);
            }
            // Must come before the resize: leggiIntero accepts up to nine digits, and such an id
            // would ask for a huge vector. The largest list is 1001 slots.
            if (massimo > MAX_ID_RES)
                GeneraEccezioneRighe({QStringLiteral("Max Section > 1000"), lineaInf});
            ResInfoList->resize(size_t(massimo + 1));

            for (int i = 0; i < sezioni.size(); ++i) {
                int id = 0;
                if (!leggiIntero(sezioni[i], id))
                    continue;
                // A negative id cannot index the list. leggiIntero lets the minus sign through so
                // that "-5" is reported here and not skipped as an ordinary name.
                if (id < 0)
                    GeneraEccezioneRighe({QStringLiteral("Sezione: ") + sezioni[i], QStringLiteral("Valore non valido"),
                                          lineaInf});
                const QString fileRes = inf->readString(sezioni[i], QStringLiteral("FileRes"));
                if (fileRes.isEmpty())
                    GeneraEccezioneRighe({QStringLiteral("Sezione: ") + num(id),
                                          QStringLiteral("Valore non trovato: ") + QStringLiteral("FileRes"),
                                          lineaInf});
                // The count runs over all sections, those skipped included, so the number shown
                // can jump.
                splashDescr(QStringLiteral("Caricamento file res: ") + fileRes + QStringLiteral(" ") + num(i + 1)
                            + QStringLiteral(" di ") + num(int(sezioni.size())));
                (*ResInfoList)[size_t(id)] = CreaResInfo(fileRes, id, NomeFileInf);
            }

            // The frontispiece carries the section states.
            TResInfo* fronte = GetResInfo(3, meMessaggio);
            risultato = true;
            // CreaResInfo stores a TipoCampo for every column it accepts, so an empty one means
            // that the column is absent. The first missing field ends the check; without the
            // frontispiece itself the first name is reported.
            for (const char* campo : {"statosq", "relazsq"}) {
                if (!fronte || fronte->MemIniFile().readString(QString::fromLatin1(campo), QStringLiteral("TipoCampo"))
                                   .isEmpty()) {
                    ViewMessaggioTesto(QStringLiteral("Manca il campo: ") + QString::fromLatin1(campo)
                                           + QStringLiteral(" nel quadro frontespizio"),
                                       QString(), MSG_KIND_INFORMAZIONE);
                    risultato = false;
                    break;
                }
            }
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaResInfoList"), {lineaInf});
        risultato = false;
    }
    // Reached after success and failure alike, so the splash text does not stay on the last file.
    splashDescr(QString());
    splashProgress(QStringLiteral("Lettura file inf completata"), 100, 100);
    return risultato;
}

void FreeResInfoList()
{
    // Destroys every TResInfo; pointers still held from GetResInfo must not be used afterwards.
    ResInfoList.reset();
}

// ---------------------------------------------------------------- lookups

bool EsisteResInfo(int IdRes)
{
    // Never reports anything. The bounds are tested before the slot is read, and an id within
    // range still fails when its slot is empty.
    return ResInfoList && IdRes >= 0 && IdRes < int(ResInfoList->size()) && (*ResInfoList)[size_t(IdRes)];
}

// The pointer still belongs to ResInfoList. Without a list the result is null and nothing is
// reported, whatever ModoErrore says; an id out of range or an empty slot is reported first.
TResInfo* GetResInfo(int IdRes, TModoErrore ModoErrore)
{
    if (!ResInfoList)
        return nullptr;
    QString motivo;
    if (IdRes >= int(ResInfoList->size()))
        motivo = QStringLiteral("IdRes > ResInfoList.Count");
    else if (IdRes < 0)
        motivo = QStringLiteral("IdRes < 0");
    else if (!(*ResInfoList)[size_t(IdRes)])
        motivo = QStringLiteral("IdRes non trovata");
    if (!motivo.isEmpty()) {
        segnalaErrore(ModoErrore, {motivo, QStringLiteral("IdRes: ") + num(IdRes)}, QStringLiteral("GetResInfo"));
        return nullptr;
    }
    return (*ResInfoList)[size_t(IdRes)].get();
}

QString GetNomeTabella(int IdRes, TModoErrore ModoErrore, const QString& NomeFileInf)
{
    // With an ".inf" name the answer comes from that file and may be a path to a ".dbf"; without
    // one it comes from the loaded list and is the bare table name, empty for a definition without
    // a table.
    if (!NomeFileInf.isEmpty())
        return GetNomeTabellaResEsterna(IdRes, ModoErrore, NomeFileInf);
    const TResInfo* r = GetResInfo(IdRes, ModoErrore);
    return r ? r->GetNomeTabella() : QString();
}

QString GetNomeTabellaResEsterna(int IdRes, TModoErrore ModoErrore, const QString& NomeFileInf)
{
    const QString routine = QStringLiteral("GetNomeTabellaResEsterna");
    QString valore;
    // The default is empty, so a failed read and an unassigned FileDBF both end in the isEmpty()
    // test below.
    ReadStringResEsterna(NomeFileInf, ModoErrore, IdRes, valore, QString(), QStringLiteral("FileDBF"), kGlobale);
    valore = valore.toLower();
    const QString lineaInf = QStringLiteral("Nome file inf: ") + NomeFileInf;
    const QString lineaId = QStringLiteral("IdRes : ") + num(IdRes);
    if (valore.isEmpty()) {
        segnalaErrore(ModoErrore, {QStringLiteral("Identificativo non assegnato: FileDBF"), lineaId, lineaInf},
                      routine);
        return QString();
    }
    // A name containing "dbf" anywhere is taken as a file on disk, any other as a table of the
    // database. "clienti" must pass IsNomeSQL and exist as a table; "clienti.dbf" must exist as a
    // file and is returned with its folder.
    if (!valore.contains(QStringLiteral("dbf"), Qt::CaseInsensitive)) {
        valore = senzaEstensione(valore);
        if (!IsNomeSQL(valore)) {
            segnalaErrore(ModoErrore, {MessaggioNomeSQLNonValido(valore, QStringLiteral("FileDBF")), lineaInf, lineaId},
                          routine);
            return QString();
        }
        if (!schemainterno::EsisteTabella(valore)) {
            segnalaErrore(ModoErrore, {QStringLiteral("Tabella non trovata: ") + valore, lineaInf, lineaId}, routine);
            return QString();
        }
        return valore;
    }
    // The parts are joined as they are, so OldDirs.Dati has to end with a separator. The name is
    // already in lower case here.
    const QString path = PrgConf.OldDirs.Dati + valore;
    if (!QFileInfo::exists(path)) {
        segnalaErrore(ModoErrore, {QStringLiteral("File non trovato: ") + path, lineaInf, lineaId}, routine);
        return QString();
    }
    return path;
}

void ReadStringResEsterna(const QString& NomeFileInf, TModoErrore ModoErrore, int IdRes, QString& Valore,
                          const QString& Default, const QString& Ident, const QString& Section)
{
    const QString routine = QStringLiteral("ReadStringResEsterna");
    // Set first, so every early return below leaves the caller with Default. The definition is
    // read without the checks of CreaResInfo, so the value comes back as the file spells it.
    Valore = Default;
    const QString lineaInf = QStringLiteral("Nome file inf: ") + NomeFileInf;
    const QString id = num(IdRes);
    // With a folder in the name, both ".inf" and ".res" are read from disk; with a bare name, both
    // come from the file tables.
    if (haCartella(NomeFileInf)) {
        if (!QFileInfo::exists(NomeFileInf)) {
            segnalaErrore(ModoErrore, {QStringLiteral("File non trovato: ") + NomeFileInf}, routine);
            return;
        }
        const IniFile inf(NomeFileInf);
        const QString fileRes = inf.readString(id, QStringLiteral("FileRes"));
        if (fileRes.isEmpty()) {
            segnalaErrore(ModoErrore,
                          {QStringLiteral("Identificativo non assegnato: FileRes"), QStringLiteral("Sezione: ") + id,
                           lineaInf},
                          routine);
            return;
        }
        // Placeholders are not expanded in this route, so a name holding one could not be found
        // and is refused by its own message.
        if (fileRes.contains(QLatin1Char('$'))) {
            segnalaErrore(ModoErrore,
                          {QStringLiteral("Trovato identificativo $(DatiComuni"), QStringLiteral("Sezione: ") + kGlobale,
                           lineaInf},
                          routine);
            return;
        }
        // Whatever extension the ".inf" gives is replaced, and the file is looked for under
        // OldDirs.Info: "clienti.txt" becomes "clienti.res" there.
        const QString path = PrgConf.OldDirs.Info + senzaEstensione(fileRes) + QStringLiteral(".res");
        if (!QFileInfo::exists(path)) {
            segnalaErrore(ModoErrore, {QStringLiteral("File non trovato: ") + path, lineaInf}, routine);
            return;
        }
        Valore = IniFile(path).readString(Section, Ident, Default);
        return;
    }
    if (!EsisteFileTabella(NomeFileInf)) {
        segnalaErrore(ModoErrore, {QStringLiteral("File non trovato: ") + NomeFileInf}, routine);
        return;
    }
    std::unique_ptr<IniFile> inf = FileTabellaToMemIni(NomeFileInf);
    // Nothing is reported at this point; the caller simply keeps Default.
    if (!inf)
        return;
    const QString fileRes = inf->readString(id, QStringLiteral("FileRes"));
    if (fileRes.isEmpty()) {
        segnalaErrore(ModoErrore,
                      {QStringLiteral("Identificativo non assegnato: FileRes"), QStringLiteral("Sezione: ") + id,
                       lineaInf},
                      routine);
        return;
    }
    if (fileRes.contains(QLatin1Char('$'))) {
        segnalaErrore(ModoErrore,
                      {QStringLiteral("Trovato identificativo $(DatiComuni"), QStringLiteral("Sezione: ") + kGlobale,
                       lineaInf},
                      routine);
        return;
    }
    if (!EsisteFileTabella(fileRes)) {
        segnalaErrore(ModoErrore, {QStringLiteral("File non trovato: ") + fileRes, lineaInf}, routine);
        return;
    }
    std::unique_ptr<IniFile> res = FileTabellaToMemIni(fileRes);
    if (res)
        Valore = res->readString(Section, Ident, Default);
}

QString GetNomeFileRes(int IdRes, TModoErrore ModoErrore)
{
    const TResInfo* r = GetResInfo(IdRes, ModoErrore);
    return r ? r->NomeFileRes().toLower() : QString();
}

bool IsQuadroAdElementi(int IdRes)
{
    if (!EsisteResInfo(IdRes))
        return false;
    const TResInfo* r = (*ResInfoList)[size_t(IdRes)].get();
    // Index 2 is the second column, as 0 is "globale". The exact comparison is enough because
    // CreaResInfo accepts only lower-case column names.
    return r->SectionCount() >= 3 && r->GetSection(2) == QStringLiteral("key2");
}

int GetIdResDaNomeTabella(const QString& NomeTabella)
{
    if (!ResInfoList)
        return -1;
    // Only the last part of the path is compared. The extension is removed from the stored name
    // but not from this one, so the argument must come without it.
    const QString cercato = QFileInfo(NomeTabella).fileName();
    for (size_t id = 0; id < ResInfoList->size(); ++id) {
        const TResInfo* r = (*ResInfoList)[id].get();
        if (!r)
            continue;
        const QString nome = QFileInfo(senzaEstensione(r->MemIniFile().readString(kGlobale, QStringLiteral("FileDBF"))))
                                 .fileName();
        // Definitions without a table are passed over, so an empty argument matches nothing. When
        // several ids share a table, the lowest one is returned.
        if (!nome.isEmpty() && nome.compare(cercato, Qt::CaseInsensitive) == 0)
            return int(id);
    }
    return -1;
}

QString ReadStringRes(int IdRes, const QString& Section, const QString& Ident, const QString& Default)
{
    // An unknown id gives Default without a message, just like a missing key; the integer and
    // boolean variants behave the same.
    if (!EsisteResInfo(IdRes))
        return Default;
    return (*ResInfoList)[size_t(IdRes)]->MemIniFile().readString(Section, Ident, Default);
}

int ReadIntegerRes(int IdRes, const QString& Section, const QString& Ident, int Default)
{
    if (!EsisteResInfo(IdRes))
        return Default;
    return (*ResInfoList)[size_t(IdRes)]->MemIniFile().readInteger(Section, Ident, Default);
}

bool ReadBoolRes(int IdRes, const QString& Section, const QString& Ident, bool Default)
{
    if (!EsisteResInfo(IdRes))
        return Default;
    return (*ResInfoList)[size_t(IdRes)]->MemIniFile().readBool(Section, Ident, Default);
}

void ImpostaViewListaRes(int IdRes, const QString& NomiCampi, std::uint8_t SortOrder, const QString& GroupField,
                         const QString& Detail)
{
    if (!EsisteResInfo(IdRes))
        return;
    // The settings go into "globale" of the loaded definition, where ReadStringRes and
    // ReadIntegerRes find them. An empty field list is stored as "*", while an empty group field
    // or detail stays empty. A new CreaResInfoList builds fresh objects and drops these changes.
    IniFile& ini = (*ResInfoList)[size_t(IdRes)]->MemIniFile();
    ini.writeString(kGlobale, QStringLiteral("ViewListaNomeCampi"), NomiCampi.isEmpty() ? QStringLiteral("*") : NomiCampi);
    ini.writeInteger(kGlobale, QStringLiteral("ViewListaSortOrder"), SortOrder);
    ini.writeString(kGlobale, QStringLiteral("ViewListaGroupField"), GroupField);
    ini.writeString(kGlobale, QStringLiteral("ViewListaDetail"), Detail);
}

QString GetListaNomeCampiRes(int IdRes, int NumCampi)
{
    if (!EsisteResInfo(IdRes))
        return QString();
    const TResInfo* r = (*ResInfoList)[size_t(IdRes)].get();
    const int colonne = r->SectionCount() - 1;
    // Zero, a negative number or too large a number means all columns: with 12 columns, 0 and 20
    // both give 12, and 5 gives the first 5 in file order.
    const int n = (NumCampi <= 0 || NumCampi > colonne) ? colonne : NumCampi;
    QStringList nomi;
    for (int i = 1; i <= n; ++i)
        nomi << r->GetSection(i);
    return nomi.join(QLatin1Char(','));
}

void GetNomeTabellaDaFileRes(const QString& NomeFileRes, QString& NomeTabella)
{
    // NomeTabella is changed only when a name was found; on an exception or an empty FileDBF it
    // keeps the caller's value. The file is read directly, without ResInfoList.
    try {
        const TResInfo r(NomeFileRes);
        const QString nome = r.GetNomeTabella();
        if (!nome.isEmpty())
            NomeTabella = nome;
    } catch (...) {
        LogEccezione(QStringLiteral("GetNomeTabellaDaFileRes"), QStringLiteral("Nome file res: ") + NomeFileRes);
    }
}

std::optional<QStringList> GetListaTabelleRes(bool Sorted)
{
    if (!ResInfoList)
        return std::nullopt;
    try {
        QStringList r;
        for (size_t id = 0; id < ResInfoList->size(); ++id) {
            // Empty slots are normal in the list, so failures are asked for silently and show up
            // as an empty name.
            const QString nome = GetNomeTabella(int(id), meNessuno);
            if (nome.isEmpty())
                continue;
            // Repeated names are dropped only in the sorted form. The unsorted form keeps id order
            // and repetitions, so a table used by two ids appears twice.
            if (Sorted && r.contains(nome, Qt::CaseInsensitive))
                continue;
            r << nome;
        }
        if (Sorted)
            std::sort(r.begin(), r.end(),
                      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return r;
    } catch (...) {
        LogEccezione(QStringLiteral("GetListaTabelleRes"));
        return std::nullopt;
    }
}
