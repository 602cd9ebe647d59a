/*
 * Keeps the active intermediary in four globals, selects the declarations that intermediary may
 * send and settles the name of the new telematic file with the operator.
 * ImpostaIntermediarioAttivo fills the globals from the intermediaries table, and both
 * AttivaIntermediario and AttivaPrimoIntermediario end in it. CreaSelezioneTelematico and
 * PercheNessunaDichiarazione then read those globals, so an intermediary has to be active before
 * either is called; both take their filter from RegolaFornitore. GetNomeFileTelematico tests a
 * name against the register and the folders before it returns a path. The mask handler at the end
 * serves the entry of an intermediary, which AttivaIntermediario opens when the table is empty.
 */
#include "telematic/LibIntermediarioAttivo.h"

#include "telematic/CreaTelematico.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "telematic/RegistroTelematici.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// These four are filled from one row and cleared together here, so they describe either a single
// intermediary or none. CodFisc is the value compared with the declarations, TipoUtente the one
// that decides which column it is compared with.
QString IntermediarioAttivoCodFisc;
QString IntermediarioAttivoCognome;
QString IntermediarioAttivoNome;
QString IntermediarioAttivoTipoUtente;

namespace {

const QString NESSUN_INTERMEDIARIO = QStringLiteral("Nessun Intermediario trovato!!!");

// The operator learns where the intermediary is entered: its mask opens at once when
// the work that asked for one can wait for it.
void ErroreNessunIntermediario(bool siApreLaMaschera = false)
{
    QStringList righe{NESSUN_INTERMEDIARIO, QString(),
                      QStringLiteral("I dati dell'intermediario che invia i file si inseriscono in: "
                                     "Telematico > Intermediario > Informazioni.")};
    // Matches AttivaIntermediario, the caller that passes true and opens the mask as soon as this
    // message is closed. ImpostaIntermediarioAttivo uses the default and opens nothing.
    if (siApreLaMaschera)
        righe << QStringLiteral("La maschera dell'intermediario si apre ora: digitarne il codice fiscale nella "
                                "casella di selezione, compilarla e salvarla.");
    ViewMessaggio(righe, QStringLiteral("Errore"), MSG_KIND_ERRORE);
}

// Answers the tax code of the first row in key1 order. An empty answer covers a missing table, a
// failed query, a table without rows and a blank key1 alike, and the callers treat them all as
// "none entered".
QString PrimoIntermediario()
{
    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty())
        return QString();
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(tabella)
                               + SQLOrderBy({QStringLiteral("key1")}, true));
    if (!q)
        return QString();
    QString cf;
    if (q->RecordCount() > 0) {
        q->First();
        cf = q->Fields(0).AsString().trimmed();
    }
    // The code is already held in cf: q is not to be read once it has been closed.
    ChiudiDataSet(q);
    return cf;
}

} // namespace

// With the supplier type empty, RegolaFornitore gives no rule and CreaSelezioneTelematico filters
// on no intermediary, so after this call one must be made active again before declarations are
// selected.
void AzzeraIntermediarioAttivo()
{
    IntermediarioAttivoCodFisc.clear();
    IntermediarioAttivoCognome.clear();
    IntermediarioAttivoNome.clear();
    IntermediarioAttivoTipoUtente.clear();
}

bool ImpostaIntermediarioAttivo(const QString& CodFisc)
{
    // Cleared before the lookup, so that no early return leaves the previous intermediary active
    // under a code that was not found.
    AzzeraIntermediarioAttivo();
    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty())
        return false;
    TIstruzioneSQL sql = SQLSelect({QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"),
                                    QStringLiteral("tipo_utent")})
                         + SQLFrom(tabella);
    // Without a code the condition is left out and the ordering alone decides: the first row by
    // key1 is the one read below.
    if (!CodFisc.isEmpty())
        sql = sql + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodFisc));
    sql = sql + SQLOrderBy({QStringLiteral("key1")}, true);
    TUniQuery* q = EseguiQuery(sql);
    bool trovato = false;
    if (q) {
        trovato = q->RecordCount() > 0;
        if (trovato) {
            q->First();
            IntermediarioAttivoCodFisc = q->FieldByName(QStringLiteral("key1")).AsString().trimmed();
            IntermediarioAttivoCognome = q->FieldByName(QStringLiteral("cognome")).AsString().trimmed();
            IntermediarioAttivoNome = q->FieldByName(QStringLiteral("nome")).AsString().trimmed();
            IntermediarioAttivoTipoUtente = q->FieldByName(QStringLiteral("tipo_utent")).AsString().trimmed();
        }
        ChiudiDataSet(q);
    }
    // A row whose key1 is blank counts as not found, because that code is what the declarations
    // are compared with.
    trovato = trovato && !IntermediarioAttivoCodFisc.isEmpty();
    if (!trovato) {
        AzzeraIntermediarioAttivo();
        ErroreNessunIntermediario();
        return false;
    }
    // The main window may not exist, as its pointer is tested; the intermediary is active all the
    // same and only the caption is skipped.
    if (FinestraPrincipale)
        FinestraPrincipale->SetCaption(PrgConf.AppInfo.Titolo + QStringLiteral("  - intermediario attivo: ")
                                       + IntermediarioAttivoCognome + QLatin1Char(' ') + IntermediarioAttivoNome
                                       + QStringLiteral(" - Tipo:") + IntermediarioAttivoTipoUtente);
    return true;
}

// Returns nothing, so the outcome is read from the globals. When the operator leaves the list
// without a choice ImpostaIntermediarioAttivo is not called, and whoever was active before stays
// so.
void AttivaIntermediario()
{
    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty())
        return ErroreNessunIntermediario();
    if (PrimoIntermediario().isEmpty()) {
        ErroreNessunIntermediario(true);
        // so that one can be entered at once, and the work that asked for it goes on
        ApriMaskFormIntermediario();
        // The table is read again because the result of the mask is not used: a row found now is
        // taken as the one just saved. If there is still none, the globals stay untouched.
        const QString inserito = PrimoIntermediario();
        if (!inserito.isEmpty())
            ImpostaIntermediarioAttivo(inserito);
        return;
    }
    // Receives the key1 of the chosen row. Both a refused list and a blank value leave the active
    // intermediary as it was.
    QVariant scelto;
    if (ViewDBGridFormBySQL(SQLSelect({}) + SQLFrom(tabella), {}, QString(), QStringLiteral("Elenco Intermediari"),
                            false, QString(), QString(), scelto, QStringLiteral("key1"), ID_RES_INTERMEDIARI,
                            QString(), QString(), QStringLiteral("Elenco Intermediari"))
        && !scelto.toString().trimmed().isEmpty())
        ImpostaIntermediarioAttivo(scelto.toString().trimmed());
}

// Looks for the first code itself, since ImpostaIntermediarioAttivo would stop an unattended run
// with its error box on an empty table; here that case just clears the globals and answers false.
bool AttivaPrimoIntermediario()
{
    const QString cf = PrimoIntermediario();
    if (cf.isEmpty()) {
        AzzeraIntermediarioAttivo();
        return false;
    }
    return ImpostaIntermediarioAttivo(cf);
}

namespace {

// What the active intermediary's supplier type asks of a declaration: the column that
// must hold its tax code (none: every declaration) and the rule's line.
struct TRegolaFornitore {
    // A column of the declarations table, compared with the active tax code. It is empty together
    // with regola when the supplier type sets no limit.
    QString campo;
    QString regola;
};

// Types 01 and 02 send for themselves, so the declarant (key1) must be the supplier; 03, 05, 09
// and 10 send for others, so the declaration's intermediary (key4) must be. Type "10", for
// example, gives key4. Any other type, the empty one included, gives two empty strings and thus no
// filter.
TRegolaFornitore RegolaFornitore(const QString& tipo)
{
    if (tipo == QLatin1String("01") || tipo == QLatin1String("02"))
        return {QStringLiteral("key1"),
                QStringLiteral(" - il dichiarante deve essere uguale al fornitore (Tipo fornitore 01 - 02)")};
    if (tipo == QLatin1String("03") || tipo == QLatin1String("05"))
        return {QStringLiteral("key4"),
                QStringLiteral(" - l'intermediario deve essere uguale al fornitore (Tipo fornitore 03 - 05)")};
    if (tipo == QLatin1String("10") || tipo == QLatin1String("09"))
        return {QStringLiteral("key4"),
                QStringLiteral(" - l'intermediario deve essere uguale al fornitore (Tipo fornitore 10 - 09)")};
    return {};
}

// Asked before key99 is named in a condition, since a query on a table without that column would
// fail.
bool ConProtocollo(const QString& tabella)
{
    return EsisteCampo(tabella, {QStringLiteral("key99")});
}

} // namespace

// Puts into words the filter that CreaSelezioneTelematico builds, from the same RegolaFornitore
// and ConProtocollo. A condition added or changed there needs its sentence here, or the operator
// is told the wrong reason for an empty selection.
QStringList PercheNessunaDichiarazione()
{
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
    const TRegolaFornitore r = RegolaFornitore(IntermediarioAttivoTipoUtente);
    const QString attivo = (IntermediarioAttivoCognome + QLatin1Char(' ') + IntermediarioAttivoNome).trimmed()
                           + QStringLiteral(" (") + IntermediarioAttivoCodFisc + QLatin1Char(')');
    QStringList righe;
    if (r.campo == QLatin1String("key1"))
        righe << QStringLiteral("Sono prese solo le dichiarazioni con il flag \"Verificata\" (casella "
                                "\"Dichiarazione verificata\" della finestra principale) il cui dichiarante è "
                                "il fornitore attivo, ")
                     + attivo + QLatin1Char('.');
    else if (!r.campo.isEmpty())
        righe << QStringLiteral("Sono prese solo le dichiarazioni con il flag \"Verificata\" (casella "
                                "\"Dichiarazione verificata\" della finestra principale) che hanno nel "
                                "frontespizio, campo \"Codice fiscale dell'intermediario\", l'intermediario attivo, ")
                     + attivo + QLatin1Char('.');
    if (!tabella.isEmpty() && ConProtocollo(tabella))
        righe << QStringLiteral("Le dichiarazioni già trasmesse (protocollo Entratel compilato) sono escluse.");
    // Reached with no lines only when the supplier type has no rule and the table has no protocol
    // column. Nothing was filtered out then, so an empty selection can only mean an empty table.
    if (righe.isEmpty())
        righe << QStringLiteral("L'archivio non contiene dichiarazioni da trasmettere.");
    return righe;
}

// Builds the query from the supplier's rule, shows the operator the rules, then runs it and copies
// the rows into "#Selezione". A missing declarations table answers 0, a failed query or copy -1,
// so callers must tell a negative result from an empty selection.
int CreaSelezioneTelematico(const QString& Colonne)
{
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
    if (tabella.isEmpty())
        return 0;
    QStringList colonne;
    // "key1, key2," gives key1 and key2: blanks around a name are cut and the empty piece after
    // the last comma is dropped. The names go into the query as columns, and key5 and key4 are
    // appended afterwards, so the caller need not list them.
    for (const QString& c : Colonne.split(QLatin1Char(','), Qt::SkipEmptyParts))
        colonne << c.trimmed();
    colonne << QStringLiteral("key5") << QStringLiteral("key4");
    const bool conProtocollo = ConProtocollo(tabella);
    const TRegolaFornitore fornitore = RegolaFornitore(IntermediarioAttivoTipoUtente);
    const QString& campo = fornitore.campo;
    const QString& regola = fornitore.regola;
    TIstruzioneSQL sql = SQLSelect(colonne) + SQLFrom(tabella);
    bool primaCondizione = true;
    // The first condition opens the WHERE and the later ones are joined with AND, whichever comes
    // first. Type 01 gives WHERE on key1, then AND on key20 and key99; a type without a rule
    // starts the WHERE at key99.
    auto condizione = [&](const TIstruzioneSQL& c) {
        sql = sql + (primaCondizione ? SQLWhere(c) : SQLAnd(c));
        primaCondizione = false;
    };
    // The supplier's column and the verified flag (key20 = X) are asked together; a type without a
    // rule adds neither.
    if (!campo.isEmpty()) {
        condizione(SQLCondizioneTesto(campo, opUguale, IntermediarioAttivoCodFisc));
        condizione(SQLCondizioneTesto(QStringLiteral("key20"), opUguale, QStringLiteral("X")));
    }
    const QString nota = QStringLiteral(" - il campo protocollo ENTRATEL non deve essere compilato");
    // A protocol that is null and one that is empty both mean not yet sent. The parentheses keep
    // the OR in one piece when the condition is joined to others with AND.
    if (conProtocollo)
        condizione(TIstruzioneSQL(QStringLiteral("(key99 is null or key99 = '')")));
    const QString aCapo = QStringLiteral("\n\r");
    QString testo = QStringLiteral("La selezione avviene tramite le seguenti regole:") + aCapo
                    + QStringLiteral(" - la dichiarazione deve avere il flag \"Verificata\"") + aCapo;
    if (!regola.isEmpty())
        testo += regola + aCapo;
    if (conProtocollo)
        testo += nota + aCapo;
    ViewMessaggioTesto(testo, QStringLiteral("Selezione"), MSG_KIND_INFORMAZIONE);

    TUniQuery* q = EseguiQuery(sql);
    if (!q)
        return -1;
    const bool copiata = CreaTabellaTemp(q, QStringLiteral("#Selezione"), batCopy, false);
    // Counted while q is still open. A failed copy answers -1 even if the query found rows,
    // because the caller works on the temporary table.
    const int n = copiata ? q->RecordCount() : -1;
    ChiudiDataSet(q);
    return n;
}

QStringList FileTelematicoPresente(const QString& Nome)
{
    QStringList trovati;
    // An empty folder is skipped because QDir would take it for the current directory. The name
    // acts as a wildcard filter, matched without regard to case; the characters that
    // NomeFileTelematicoAmmesso lets through contain no wildcard, so such a name matches only
    // itself. Hidden files are asked for because entryList leaves them out otherwise.
    const auto cerca = [&](const QString& cartella, const QString& nome) {
        if (cartella.isEmpty())
            return;
        // the name may come back in another case from a shared folder
        for (const QString& f : QDir(cartella).entryList({nome}, QDir::Files | QDir::Hidden))
            trovati << QDir(cartella).filePath(f);
    };
    cerca(PrgConf.Dirs.TelematiciTemp, Nome);
    cerca(PrgConf.Dirs.TelematiciTemp, NomeFileTelematicoParziale(Nome));
    cerca(PrgConf.Dirs.Telematici, Nome);
    // a partial file counts only while its writer lives: what a killed one left goes
    const QString parziale = NomeFileTelematicoParziale(Nome);
    // What remains under the partial name therefore belongs to a live writer, and
    // GetNomeFileTelematico relies on that. The comparison ignores case because f carries the
    // spelling found on disk.
    trovati.removeIf([&](const QString& f) {
        return QFileInfo(f).fileName().compare(parziale, Qt::CaseInsensitive) == 0 && !FileTelematicoInScrittura(f);
    });
    return trovati;
}

// On 5 March, with 41 as the register's last number and "770" as the code, the first name tried is
// "0503_0042_770.tel". Numbers from 10000 up keep all their digits.
QString NomeFileTelematicoProposto(const QString& Codice)
{
    const QString ddmm = QDate::currentDate().toString(QStringLiteral("ddMM"));
    // The register counts per database while the folders belong to the installation:
    // a number another database used already is passed over.
    int progressivo = GetUltimoProgressivoRegistroTelematici() + 1;
    for (int tentativi = 0;; ++tentativi, ++progressivo) {
        QString n = QString::number(progressivo);
        if (n.size() < 4)
            n = QString(4 - n.size(), QLatin1Char('0')) + n;
        const QString nome = ddmm + QLatin1Char('_') + n + QLatin1Char('_') + Codice + QStringLiteral(".tel");
        // The search ends after 10000 names that were taken, and the next one is returned
        // untested. GetNomeFileTelematico checks whatever name the operator confirms, so this is
        // only a proposal.
        if (tentativi >= 10000 || (FileTelematicoPresente(nome).isEmpty() && !EsisteFileNelRegistroTelematici(nome)))
            return nome;
    }
}

// The first character must be an unaccented letter, a digit or an underscore; dots, dashes and
// blanks may follow, path separators and colons may not. "0503_0042_770.tel" passes, "sub/a.tel"
// fails on the slash, "a..tel" on the double dot, and an empty name fails because one character is
// required.
bool NomeFileTelematicoAmmesso(const QString& Nome)
{
    static const QRegularExpression ammesso(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\- ]*$"));
    return !Nome.contains(QLatin1String("..")) && ammesso.match(Nome).hasMatch();
}

// Returns the final path, while the disk is only tried with the partial name, and that trial file
// is removed. Folder and name are joined as they are, so the configured folders must end with a
// separator. An empty result means that no file is to be written, and the operator has already
// been told why unless the name box was cancelled.
QString GetNomeFileTelematico(bool Crea, const QString& Codice, int NonUsato)
{
    Q_UNUSED(NonUsato);
    QString percorso;
    // The batch export asks nothing and checks neither the name nor the register, since its path
    // is fixed; the trial of the folder below still applies to it.
    if (PrgConf.CommandLine.ExpoZR) {
        percorso = PrgConf.Dirs.Porting + PrgConf.AppInfo.SiglaTel + QStringLiteral("2025");
    } else {
        TogliFileTelematiciInterrotti(PrgConf.Dirs.TelematiciTemp);
        const QString proposto = NomeFileTelematicoProposto(Codice);
        for (;;) {
            // Every new round offers the proposed name again, not the one just refused.
            QString nome = proposto;
            const int r = ViewInputMessaggio(QStringLiteral("Nome del file telematico"),
                                             QStringLiteral("Salva file telematico..."), nome, 0, {},
                                             MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, 0);
            if (r != MR_OK)
                return QString();
            nome = nome.trimmed();
            // the name becomes a file in the folder of new files and nothing else
            if (!NomeFileTelematicoAmmesso(nome)) {
                ViewMessaggio({QStringLiteral("Nome del file non valido: ") + nome}, QStringLiteral("Errore"),
                              MSG_KIND_ERRORE);
                continue;
            }
            // The register is consulted whether or not a file is to be created, while the folders
            // are searched only with Crea.
            if (EsisteFileNelRegistroTelematici(nome)) {
                ViewMessaggio({QStringLiteral("Il nome del file è già stato utilizzato: ") + nome},
                              QStringLiteral("Errore"), MSG_KIND_ERRORE);
                continue;
            }
            if (Crea) {
                const QStringList presenti = FileTelematicoPresente(nome);
                const QString parziale = NomeFileTelematicoParziale(nome);
                bool inScrittura = false;
                // FileTelematicoPresente has dropped the partial files without a live writer, so
                // finding that name here means the file is being written now. Overwriting is then
                // not offered, only another name.
                for (const QString& f : presenti)
                    inScrittura = inScrittura || QFileInfo(f).fileName().compare(parziale, Qt::CaseInsensitive) == 0;
                if (inScrittura) {
                    // another generation is writing that file now
                    ViewMessaggio({QStringLiteral("Il file: ") + PrgConf.Dirs.TelematiciTemp + nome,
                                   QStringLiteral("è in corso di generazione da un'altra postazione."),
                                   QStringLiteral("Scegliere un altro nome.")},
                                  QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE);
                    continue;
                }
                if (!presenti.isEmpty()) {
                    QStringList righe;
                    for (const QString& f : presenti) {
                        // Tells the folder of controlled files from that of files not yet
                        // controlled, so that the operator knows which of them would be replaced.
                        const bool controllato = QFileInfo(f).absolutePath() == QDir(PrgConf.Dirs.Telematici).absolutePath();
                        righe << QStringLiteral("Il file: ") + f
                              << (controllato ? QStringLiteral("e' già presente nella cartella TELEMATICI!")
                                              : QStringLiteral("e' già presente nella cartella Telematici Non controllati!"));
                    }
                    righe << QStringLiteral("Sovrascrivo?");
                    const int risposta = ViewQueryMessaggioRighe(righe, QStringLiteral("Attenzione"), MSG_KIND_CONFERMA,
                                                                 {BTN_SI, BTN_NO}, 1);
                    // A refusal ends the command instead of asking for another name. A yes deletes
                    // nothing here: the path is simply returned and the existing file stays until
                    // the caller writes.
                    if (risposta != MR_YES) {
                        ViewMessaggio({QStringLiteral("Il file esistente non è stato sovrascritto: il file "
                                                      "telematico non è stato creato."),
                                       QStringLiteral("Per crearlo, ripetere il comando con un altro nome.")},
                                      QStringLiteral("Salva file telematico..."), MSG_KIND_INFORMAZIONE);
                        return QString();
                    }
                }
            }
            percorso = PrgConf.Dirs.TelematiciTemp + nome;
            break;
        }
    }
    // The folder is tried with the name the supply is written under until whole: an
    // empty file under the final name would pass for a finished supply. A partial file
    // there now is a writer's that began meanwhile: it is left as it is.
    QFile f(Crea ? NomeFileTelematicoParziale(percorso) : percorso);
    if (Crea && FileTelematicoInScrittura(f.fileName())) {
        ViewMessaggio({QStringLiteral("Il file: ") + percorso,
                       QStringLiteral("è in corso di generazione da un'altra postazione.")},
                      QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE);
        return QString();
    }
    // NewOnly makes the opening fail if the partial file has appeared since the check above, so
    // another writer's file is never emptied. Without Crea the file must already exist and be
    // readable.
    if (!f.open(Crea ? QIODevice::WriteOnly | QIODevice::NewOnly : QIODevice::ReadOnly)) {
        ViewMessaggio({QStringLiteral("Impossibile creare il file ") + percorso}, QStringLiteral("Errore"),
                      MSG_KIND_ERRORE);
        return QString();
    }
    f.close();
    // Only the trial file made above is removed; without Crea, f is the existing file itself and
    // has to stay.
    if (Crea)
        f.remove();
    return percorso;
}

// ---------------------------------------------------------------- the intermediary mask

int HandleEventIntermediario(unsigned Msg, int wParam, int lParam, THandleEventParams& Params)
{
    Q_UNUSED(lParam);
    Q_UNUSED(Params);
    // Each row holds a postcode field followed by the two fields that VerificaCapComune receives
    // with it. The button, the check and the lookup all run over this table, so a further address
    // needs only another row.
    static const int caps[][3] = {{107, 108, 109}, {111, 112, 113}, {117, 118, 119}};
    try {
        switch (Msg) {
        case MSG_INIT_MASK_FORM:
            for (const auto& c : caps)
                AddEditButtonByIdMask(c[0], VK_F8, 0, QStringLiteral("Elenco"), true);
            break;
        case MSG_ON_ENTER:
            if (wParam == 115) {
                // Emptied first, because the list is filled at every entry into the field and
                // would otherwise grow each time.
                ClearItemsComboBoxByIdMask(115, true);
                // Several kinds of sender share code "10" and differ only in the description. The
                // code is what RegolaFornitore later reads: "01" ties the selection to the
                // declarant, "10" to the intermediary.
                const char* const tipi[][2] = {
                    {"01", "Soggetti che inviano le proprie dichiarazioni"},
                    {"10", "C.A.F. dipendenti e pensionati"},
                    {"10", "C.A.F. imprese"},
                    {"10", "Società ed enti di cui all'art.3, comma 2 del DPR 322/98(se tale società appartiene ad un "
                           "gruppo può trasmettere la propria dichiarazione e quelle del gruppo)"},
                    {"10", "Altri intermediari di cui all'art.3, comma 3 lett a),b),c) ed e) del DPR 322/98 "},
                    {"10", "Società degli ordini di cui all'art.3 Decr. Dir 18/2/99"},
                    {"10", "Soggetto che trasmette le dichiarazioni per le quali l'impegno è stato assunto da un "
                           "professionista deceduto"}};
                for (const auto& t : tipi)
                    AddItemComboBoxByIdMask(115, QString::fromUtf8(t[0]), QString::fromUtf8(t[1]), true);
            }
            break;
        case MSG_ON_EXIT:
            for (const auto& c : caps)
                if (wParam == c[0])
                    VerificaCapComune(c[0], c[1], c[2], false);
            break;
        case MSG_ON_CLICK_EDIT_BUTTON:
            for (const auto& c : caps)
                if (wParam == c[0])
                    VediTabella(QStringLiteral("tbgen_cfdati15"), QStringLiteral("Elenco"), c[0], QStringLiteral("cap"), 0);
            break;
        case MSG_ON_EXIT_EDIT_EXTERNAL:
            ControllaCodiceFiscale(GetAsStringByIdMask(ID_MASK_SELEZIONE, false));
            break;
        default:
            break;
        }
    } catch (...) {
        // Exceptions end here in the log and do not reach the frame that sent the event; the
        // handler answers 0 in every case.
        LogEccezioneParametri(QStringLiteral("HandleEventIntermediario"), {});
    }
    return 0;
}

bool ApriMaskFormIntermediario()
{
    return CreateMaskForm(ID_RES_INTERMEDIARI, {}, QStringLiteral("5.2.1"), HandleEventIntermediario, {}, 0, false,
                          true, false, QString(), false, 0);
}
