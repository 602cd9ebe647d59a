/*
 * Produces the commitment letter of each declarant as a PDF and sets the signature on declarations
 * in bulk. Both jobs hand a per-declarant function to ExecuteBatchForm, which runs it over the
 * table of the declaration type selected in PrgConf. The letter run first checks that some
 * declaration names an intermediary and that the template is at hand, and only then opens the
 * cumulative PDF. LetteraImpegno then reads one declarant's row, fills the numbered boxes and
 * shows the page. Declarants without an intermediary are collected in a shared list, which the run
 * empties before it starts and reports at its end.
 */
#include "telematic/LettereImpegno.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "telematic/LibPdf.h"
#include "telematic/RegistroTelematici.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int ID_RES_ANAGRAFICA_UNICA = 0;

// The name is worked out at each call, so it follows the current selection in PrgConf.SelDich. It
// can come back empty, and the functions here that build their own query on it test for that
// first.
QString TabellaDichiaranti()
{
    return GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
}

// "surname name" of the code in the single registry; nullopt when it has no row.
std::optional<QString> NominativoAnagrafica(const QString& codFisc)
{
    const QString tabella = GetNomeTabella(ID_RES_ANAGRAFICA_UNICA, meNessuno);
    if (tabella.isEmpty() || codFisc.isEmpty())
        return std::nullopt;
    // One condition serves both the count and the select, so the two look at the same rows.
    const TIstruzioneSQL condizione = SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codFisc);
    if (SQLGetCount(tabella, QStringLiteral("key1"), condizione, 0).toInt() <= 0)
        return std::nullopt;
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("cogn_rag_s"), QStringLiteral("nome")}) + SQLFrom(tabella)
                               + SQLWhere(condizione));
    if (!q)
        return std::nullopt;
    QString nominativo;
    // Each part is trimmed on its own before joining, so padded columns still give a single blank
    // between surname and name. The text is copied out here because the fields belong to the
    // dataset closed just below.
    if (q->RecordCount() > 0)
        nominativo = q->Fields(0).AsString().trimmed() + QLatin1Char(' ') + q->Fields(1).AsString().trimmed();
    ChiudiDataSet(q);
    return nominativo;
}

} // namespace

// One list for the whole program, created at the first call. LetteraImpegno appends to it;
// StampaLettereImpegno clears it and reads it back, since the batch callback has no other way to
// hand names to its caller.
QStringList& SenzaIntermediario()
{
    static QStringList l;
    return l;
}

// Nothing is touched unless the operator answers yes: any other result of the question leaves at
// once.
void FirmaAutomatica()
{
    if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Con questa funzione viene barrato automaticamente"),
                                         QStringLiteral("il flag della FIRMA della dichiarazione, inoltre"),
                                         QStringLiteral("se il campo DATA IMPEGNO risulta compilato viene"),
                                         QStringLiteral("barrato il flag della FIRMA dell'intermediario"),
                                         QStringLiteral("Vuoi continuare....?")},
                                        QStringLiteral("Firma automatica"), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
        != MR_YES)
        return;
    int firmate = 0;
    // The counter is captured by reference and read after the batch returns. It grows only when
    // ApponiFirma reports true, so a declarant it answers false for is passed over without
    // stopping the run.
    const bool finito = ExecuteBatchForm(
        [&firmate](const QString& CodFisc, bool, bool) {
            if (ApponiFirma(CodFisc))
                ++firmate;
            return 0;
        },
        true, QStringList(), true, true, false, QString(), QStringLiteral("Selezione"), false, QStringLiteral("key1"),
        TabellaDichiaranti());
    // Closed before any run: the operator changed their mind, nothing to tell.
    if (!finito && firmate == 0)
        return;
    // A run stopped after some signatures still gets here, because those are already set: 0 gives
    // "Nessuna dichiarazione firmata.", 1 the singular "1 dichiarazione.", 5 the plural "5
    // dichiarazioni."
    ViewMessaggioTesto(firmate == 0 ? QStringLiteral("Nessuna dichiarazione firmata.")
                                    : QStringLiteral("Firma impostata su ") + IntToStr(firmate)
                                          + (firmate == 1 ? QStringLiteral(" dichiarazione.")
                                                          : QStringLiteral(" dichiarazioni.")),
                       QStringLiteral("Firma automatica"), MSG_KIND_INFORMAZIONE);
}

namespace {

// Whether any declaration names the intermediary its letter is for.
bool QualcheDichiarazioneConIntermediario()
{
    const QString tabella = TabellaDichiaranti();
    if (tabella.isEmpty())
        return false;
    // key4 is the column LetteraImpegno reads as the intermediary's tax code; the two must stay
    // the same column or this check would no longer match the letters. One row found is enough,
    // and a query that cannot be run counts as none.
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(tabella)
                               + SQLWhere(SQLCondizioneTesto(QStringLiteral("key4"), opDiverso, QString())));
    if (!q)
        return false;
    const bool trovata = q->RecordCount() > 0;
    ChiudiDataSet(q);
    return trovata;
}

// The letter's template and its box map are found where every form's are: the
// temporary folder, else the files table, which takes them from the import folder.
QStringList FileModelloMancanti()
{
    // The slash is added only to a folder that is not empty; otherwise an empty name would turn
    // into "/", the root.
    QString temp = GetDirectoryTemp();
    if (!temp.isEmpty() && !temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    const QString modello = QString::fromLatin1(MODELLO_LETTERA_IMPEGNO);
    QStringList mancanti;
    // The box map has the template's name with its last extension replaced: a template "x.y.pdf"
    // would go with "x.y.ini". A file is missing only when both places lack it.
    for (const QString& f : {modello, QFileInfo(modello).completeBaseName() + QStringLiteral(".ini")})
        if (!QFileInfo::exists(temp + f) && !EsisteFileTabella(f))
            mancanti << f;
    return mancanti;
}

} // namespace

void StampaLettereImpegno()
{
    // with no intermediary named anywhere there is no letter to make: said, not a silent run
    if (!QualcheDichiarazioneConIntermediario()) {
        ViewMessaggio({QStringLiteral("Nessuna dichiarazione indica l'intermediario (impegno alla presentazione "
                                      "telematica):"),
                       QStringLiteral("indicarne il codice fiscale nel frontespizio prima di stampare le lettere "
                                      "d'impegno.")},
                      QStringLiteral("Lettera Impegno"), MSG_KIND_ATTENZIONE);
        return;
    }
    // without its template no letter can be made: one message that says what to copy
    // where, before any declarant is run
    const QStringList mancanti = FileModelloMancanti();
    if (!mancanti.isEmpty()) {
        // The list holds one or two names, so joining with "e" is enough for the plural sentence.
        QStringList righe{QStringLiteral("Il modello della lettera d'impegno non è installato: nessuna lettera prodotta."),
                          QString(),
                          mancanti.size() == 1 ? QStringLiteral("Copiare il file \"") + mancanti.first()
                                                     + QStringLiteral("\" nella cartella:")
                                               : QStringLiteral("Copiare i file \"") + mancanti.join(QStringLiteral("\" e \""))
                                                     + QStringLiteral("\" nella cartella:"),
                          QDir::toNativeSeparators(PrgConf.Dirs.ImportaDati),
                          QStringLiteral("e riavviare il programma: i file della cartella sono caricati all'avvio.")};
        ViewMessaggio(righe, QStringLiteral("Lettera Impegno"), MSG_KIND_ATTENZIONE);
        return;
    }
    // Opened only after both checks have passed: their early returns come before it, so every
    // opening is matched by the DonePdfTotale below.
    InitPdfTotale();
    // The list outlives a run, so names from an earlier one must go before the callback starts
    // adding.
    SenzaIntermediario().clear();
    const bool fatto = ExecuteBatchForm(LetteraImpegno, true, QStringList(), true, false, false,
                                        QStringLiteral("&Archivia"), QStringLiteral("Selezione"), false,
                                        QStringLiteral("key1"), TabellaDichiaranti());
    // Closed whether or not the run was completed; the outcome is passed on.
    DonePdfTotale(fatto);
    // a declarant left without a letter is named, never skipped in silence
    if (fatto && !SenzaIntermediario().isEmpty()) {
        QStringList righe{QStringLiteral("Lettera d'impegno non prodotta: nel frontespizio non è indicato il codice "
                                         "fiscale dell'intermediario (impegno alla presentazione telematica) per:")};
        for (const QString& cf : SenzaIntermediario())
            righe << QStringLiteral(" - ") + cf;
        ViewMessaggio(righe, QStringLiteral("Lettera Impegno"), MSG_KIND_ATTENZIONE);
    }
    SenzaIntermediario().clear();
}

// Returns 0 on every path, the skipped and failed ones included, and lets no exception out to the
// batch.
int LetteraImpegno(const QString& CodFisc, bool Checked, bool DocuWare)
{
    try {
        const QString tabella = TabellaDichiaranti();
        if (tabella.isEmpty())
            return 0;
        TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                                   + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodFisc)));
        if (!q)
            return 0;
        if (q->RecordCount() == 0) {
            ChiudiDataSet(q);
            return 0;
        }
        // A column the table lacks reads as empty text instead of failing. The lambda holds the
        // dataset pointer, so it must not be called once the dataset is closed.
        auto campo = [q](const char* nome) {
            TField* f = q->FindField(QString::fromLatin1(nome));
            return f ? f->AsString().trimmed() : QString();
        };
        const QString intermediario = campo("key4");
        const QString tipoImpegno = campo("key6");
        const QString dataImpegno = campo("key5");
        ChiudiDataSet(q);
        // Tested before any PDF call, so a declarant without an intermediary leaves no half-made
        // page behind.
        if (intermediario.isEmpty()) {
            SenzaIntermediario() << CodFisc;
            return 0;
        }

        // Used only to set up the PDF; the registry lookup and box 8 keep the code the batch
        // passed in.
        const QString codice = PrgConf.CurrDich.CodFiscReale.isEmpty() ? CodFisc : PrgConf.CurrDich.CodFiscReale;
        QString filePdf;
        // The calls below keep this order: file set up, page opened, boxes written, page closed,
        // result shown. filePdf starts empty and is carried through to the last one.
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, codice, QStringLiteral("Impegno"), Checked, DocuWare, filePdf);
        fastInitpagepdf(QString::fromLatin1(MODELLO_LETTERA_IMPEGNO), QStringLiteral(" "), 0, true);
        auto scrivi = [](const char* box, const QString& valore, quint8 allineamento) {
            FastScrivodatopdf(QString::fromLatin1(box), valore, false, allineamento, 10, false, 0);
        };
        scrivi("1", PrgConf.AppInfo.Titolo, 1);
        scrivi("2", QStringLiteral("2025"), 1);
        scrivi("4", intermediario, 0);
        // An intermediary absent from the registry does not stop the letter: the operator is told,
        // box 3 stays unwritten and box 4 still shows the code.
        const std::optional<QString> nomeIntermediario = NominativoAnagrafica(intermediario);
        if (nomeIntermediario)
            scrivi("3", *nomeIntermediario, 0);
        else
            ViewMessaggioTesto(QStringLiteral("I dati dell'intermediario non sono presenti in Anagrafica Unica"),
                               QString(), MSG_KIND_ERRORE);
        // Two codings of the commitment type are accepted: "C" or "1" crosses box 5, "A" or "2"
        // box 6. A blank or other value crosses neither.
        if (tipoImpegno == QStringLiteral("C") || tipoImpegno == QStringLiteral("1"))
            scrivi("5", QStringLiteral("X"), 1);
        if (tipoImpegno == QStringLiteral("A") || tipoImpegno == QStringLiteral("2"))
            scrivi("6", QStringLiteral("X"), 1);
        const std::optional<QString> nomeDichiarante = NominativoAnagrafica(CodFisc);
        if (nomeDichiarante)
            scrivi("7", *nomeDichiarante, 0);
        else
            ViewMessaggioTesto(QStringLiteral("I dati del dichiarante non sono presenti in Anagrafica Unica"),
                               QString(), MSG_KIND_ERRORE);
        scrivi("8", CodFisc, 0);
        scrivi("9", dataImpegno, 1);
        FastDonePagePdf(filePdf, 1, false);
        QString descrittore;
        GetDatiDichiarantePdf(CodFisc, descrittore);
        FastGeneraMostraPdf(filePdf, descrittore);
    } catch (...) {
        // The code is logged with the error so that the declarant concerned can be found after a
        // long run.
        LogEccezioneParametri(QStringLiteral("LetteraImpegno"), {QStringLiteral("CodFisc: ") + CodFisc});
    }
    return 0;
}
