/*
 * Puts to the operator what Chiavi found in the archive and, after the import, sorts the
 * declarants into the lists of the outcome. ChiediDichiarantiPresenti asks one question for the
 * whole file and turns the answer into each declarant's Azione; on "Sostituisci" it goes on to
 * ask, code by code, how the undecided records are matched, and TRipresa::Abbina applies the
 * choice. EsitoDichiaranti then reads the same vector, with InArchivio, Azione and Scritto as the
 * earlier steps left them. Both describe an undecided code through the same helper, so question
 * and closing list agree.
 */
#include "product770/imports/RipresaDomande770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/locks/AttesaBlocchi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/imports/Ripresa770.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "telematic/CreaTelematico.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <span>

namespace ripresa770 {

namespace {

// "CF: nel file 2 record B (n. 3, 7); in archivio 1 dichiarazione (CF) e 2 copie estese
// (CF_2, CF_3)", the stored keys that are verified, and why the operator has no choice to
// make when there is none, after senzaScelta: in the question and in the closing lists alike.
QString DescriviDaAbbinare(const TRipresa& ripresa, const TCodiceDaAbbinare& c, const QString& senzaScelta)
{
    QString t = QStringLiteral("%1: %2").arg(c.Codice, StatoCodice(c));
    if (!c.Verificate.isEmpty())
        t += QStringLiteral(" (verificate, non modificabili: %1)").arg(c.Verificate.join(QStringLiteral(", ")));
    // The reason depends on c alone and not on the state of the declarants, so it reads the same
    // before and after the import. The caller's senzaScelta is the text that joins it to the
    // sentence.
    if (const QString perche = ripresa.SenzaScelta(c); !perche.isEmpty())
        t += senzaScelta + perche;
    return t;
}

// Declarants already in the archive: one question for the whole file. The verified ones
// and the codes whose stored copies the file does not tell apart are listed apart.
int ChiediPresenti(const QStringList& presenti, const QStringList& verificate, const QStringList& daAbbinare,
                   int daScegliere, const TOpzioniRipresaTelematico& o)
{
    // Only the chosen sections are named, since those are the ones the replacement touches. They
    // are the same options Chiavi uses to decide whether a declarant is present.
    QStringList quadri;
    if (o.QuadroST)
        quadri << QStringLiteral("ST");
    if (o.QuadroSV)
        quadri << QStringLiteral("SV");
    if (o.QuadroSX)
        quadri << QStringLiteral("SX");
    if (o.QuadroSY)
        quadri << QStringLiteral("SY");
    QStringList righe;
    if (!presenti.isEmpty()) {
        righe << (presenti.size() == 1 ? QStringLiteral("Un dichiarante del file è già presente in archivio:")
                                       : QStringLiteral("%1 dichiaranti del file sono già presenti in archivio:")
                                             .arg(presenti.size()));
        righe << Elencate(presenti);
    }
    if (!verificate.isEmpty())
        righe << QStringLiteral("Dichiarazioni già presenti e verificate: non modificate (%1):").arg(verificate.size())
              << Elencate(verificate);
    if (!daAbbinare.isEmpty())
        righe << QStringLiteral("Codici fiscali le cui dichiarazioni in archivio il file non distingue: non "
                                "modificati salvo abbinamento (%1):")
                     .arg(daAbbinare.size())
              << Elencate(daAbbinare);
    righe << QString();
    if (!presenti.isEmpty())
        righe << QStringLiteral("Sostituisci: i loro quadri %1 sono cancellati e sostituiti da quelli del file; il "
                                "frontespizio e gli altri quadri restano come sono.")
                     .arg(quadri.join(QStringLiteral(", ")));
    // daScegliere counts the codes that have at least one matching to offer. When no declarant is
    // plainly present, this line is the one that introduces the "Sostituisci" button.
    if (daScegliere > 0)
        righe << (presenti.isEmpty() ? QStringLiteral("Sostituisci: ") : QStringLiteral("Per i codici da abbinare: ")) +
                     QStringLiteral("si sceglie poi, codice per codice, a quale dichiarazione va ciascun record B; "
                                    "senza una scelta restano come sono.");
    // With three undecided codes of which two can be matched, 2 < 3 and the line is shown, so that
    // "Sostituisci" does not seem to promise a choice for the third.
    if (daScegliere < daAbbinare.size())
        righe << QStringLiteral("I codici senza scelta possibile restano come sono, qualunque sia la risposta.");
    righe << QStringLiteral("Salta: restano come sono e non sono importati; gli altri dichiaranti sì.")
          << QStringLiteral("Interrompi: non viene importato nulla.");
    if (!verificate.isEmpty())
        righe << QStringLiteral("Per sostituire una dichiarazione verificata togliere prima il flag Verificata.");
    const int r = ViewQueryMessaggioRighe(righe, TITOLO, MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_NO,
                                          {QStringLiteral("&Sostituisci"), QStringLiteral("S&alta"),
                                           QStringLiteral("&Interrompi")});
    // Anything other than the first two buttons counts as "Interrompi", so the caller has three
    // values to handle and an unexpected one imports nothing.
    return r == MR_YES || r == MR_NO ? r : MR_CANCEL;
}

// Code by code, which stored key each record goes to. No choice, and "Annulla" (which
// also ends the questions for the codes after it), leave a code as it is.
void ScegliAbbinamenti(TRipresa& ripresa, std::vector<TVoceDichiarante>& voci, TRegistroRipresa& registro)
{
    const QString nessuno = QStringLiteral("Nessun abbinamento: restano come sono");
    // Abbina changes voci and the list of differing keys, not the list walked here, so c stays
    // valid through the loop.
    for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare()) {
        const std::vector<TAbbinamento> modi = ripresa.Abbinamenti(c);
        // A code without proposals is not asked about: its records keep the Salta given by Chiavi,
        // and the log says why.
        if (modi.empty()) {
            registro.Riga(QStringLiteral("Nessun abbinamento proposto per %1: %2").arg(c.Codice, ripresa.SenzaScelta(c)));
            continue;
        }
        // The entry for no matching comes first, so proposal m stands at m + 1 in scelte.
        QStringList scelte{nessuno};
        for (const TAbbinamento& m : modi)
            scelte << m.Descrizione;
        QStringList righe;
        righe << QStringLiteral("Il codice fiscale %1: %2.").arg(c.Codice, StatoCodice(c))
              << QStringLiteral("Il file non dice a quale dichiarazione va ciascun record: scegliere l'abbinamento.")
              << QStringLiteral("Le dichiarazioni che non ricevono un record restano come sono.");
        if (!c.Verificate.isEmpty())
            righe << QStringLiteral("Verificate, non modificabili: %1.").arg(c.Verificate.join(QStringLiteral(", ")));
        righe << QStringLiteral("Annulla: nessun abbinamento per questo codice e per i seguenti.");
        QString scelta = nessuno;
        // scelta goes in as the preselected text and comes back as the chosen one. Cancelling ends
        // the questions but not the import: matchings already applied to earlier codes stay.
        if (ViewInputMessaggio(righe.join(QStringLiteral("\r\n")), TITOLO, scelta, 3, scelte, MSG_KIND_CONFERMA,
                               {BTN_OK, BTN_ANNULLA}, BTN_OK) != MR_OK) {
            registro.Riga(QStringLiteral("Abbinamento dei codici fiscali con più dichiarazioni annullato dall'operatore "
                                         "al codice ") +
                          c.Codice);
            return;
        }
        // The choice is recognised by its text, which works because two ways differ in at least
        // one record and so in their description. Index 0 is "no matching" and -1 an unknown text;
        // both leave the code as it is. Index 3 is modi[2].
        const qsizetype k = scelte.indexOf(scelta);
        if (k <= 0)
            continue;
        ripresa.Abbina(voci, c, modi[size_t(k - 1)]);
        registro.Riga(QStringLiteral("Abbinamento scelto per %1: %2").arg(c.Codice, scelta));
    }
}

} // namespace

QString StatoCodice(const TCodiceDaAbbinare& c)
{
    QStringList record;
    for (const int r : c.RecordB)
        record << QString::number(r);
    QString base;
    QStringList copie;
    // Chiavi holds at most one key without an underscore, so base is set once at most. It stays
    // empty when the archive has only extended copies, a case the text states outright because it
    // is one reason why the records cannot be paired.
    for (const QString& k : c.Chiavi) {
        if (k.contains(QLatin1Char('_')))
            copie << k;
        else
            base = k;
    }
    const QString archivio =
        (base.isEmpty() ? QStringLiteral("nessuna dichiarazione con il solo codice fiscale")
                        : QStringLiteral("1 dichiarazione (%1)").arg(base)) +
        (copie.isEmpty() ? QStringLiteral(" e nessuna copia estesa")
                         : QStringLiteral(" e %1 (%2)")
                               .arg(Quanti(int(copie.size()), "copia estesa", "copie estese"),
                                    copie.join(QStringLiteral(", "))));
    return QStringLiteral("nel file %1 record B (n. %2); in archivio %3")
        .arg(c.RecordB.size())
        .arg(record.join(QStringLiteral(", ")), archivio);
}

// Needs the states set by Chiavi and must come before Numera, which skips the declarants left at
// Salta and reads the keys chosen here. nullopt means the import goes on, even if everything is
// skipped; a refusal means the operator stopped it.
std::optional<TRifiuto> ChiediDichiarantiPresenti(TRipresa& ripresa, std::vector<TVoceDichiarante>& voci,
                                                  TRegistroRipresa& registro, const TOpzioniRipresaTelematico& opzioni)
{
    QStringList presenti, verificate, daAbbinare;
    for (const TVoceDichiarante& v : std::as_const(voci)) {
        if (v.InArchivio == TInArchivio::Presente)
            presenti << ripresa.Chiave(v);
        else if (v.InArchivio == TInArchivio::Verificata)
            verificate << ripresa.Chiave(v);
    }
    // For these codes all the stored keys are listed rather than one per record, because which
    // record belongs to which copy is not known.
    for (const TCodiceDaAbbinare& c : ripresa.CopieVerificate())
        verificate << c.Chiavi;
    int daScegliere = 0;
    for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare()) {
        daAbbinare << DescriviDaAbbinare(ripresa, c, QStringLiteral("; non importato, nessuna scelta possibile: "));
        daScegliere += ripresa.SenzaScelta(c).isEmpty() ? 1 : 0;
    }
    // Verified declarations alone raise no question: they are already at Salta and no answer could
    // change that.
    if (presenti.isEmpty() && daAbbinare.isEmpty())
        return std::nullopt;
    const int scelta = ChiediPresenti(presenti, verificate, daAbbinare, daScegliere, opzioni);
    registro.Riga(QStringLiteral("Dichiaranti già presenti: %1, verificate: %2, codici da abbinare: %3; "
                                 "risposta: %4")
                      .arg(presenti.size())
                      .arg(verificate.size())
                      .arg(daAbbinare.size())
                      .arg(scelta == MR_YES  ? QStringLiteral("Sostituisci")
                           : scelta == MR_NO ? QStringLiteral("Salta")
                                             : QStringLiteral("Interrompi")));
    if (scelta == MR_CANCEL)
        return Rifiuto({QStringLiteral("Importazione interrotta: ") +
                            Quanti(int(presenti.size() + verificate.size() + ripresa.DaAbbinare().size()),
                                   "dichiarante del file già presente", "dichiaranti del file già presenti") +
                            QStringLiteral(" in archivio."),
                        NESSUN_DATO});
    // "Salta" needs nothing more for the undecided codes, which Chiavi has already set to Salta.
    // Verified ones are not touched by either answer.
    for (TVoceDichiarante& v : voci)
        if (v.InArchivio == TInArchivio::Presente)
            v.Azione = scelta == MR_YES ? TAzione::Sostituisci : TAzione::Salta;
    if (scelta == MR_YES)
        ScegliAbbinamenti(ripresa, voci, registro);
    return std::nullopt;
}

// Rebuilds the lists and the count from nothing, so calling it again does not add up earlier
// results. It relies on Scritto to tell what was really written from what was only meant to be.
void EsitoDichiaranti(TRipresa& ripresa, const std::vector<TVoceDichiarante>& voci, TEsitoRipresaTelematico& esito)
{
    esito.Sostituiti.clear();
    esito.Saltati.clear();
    esito.Verificate.clear();
    esito.NonAbbinati.clear();
    esito.CodiciNonAbbinati.clear();
    esito.CopieEstese.clear();
    esito.SenzaAnagrafica.clear();
    esito.Nuovi = 0;
    // The maps point into the vectors owned by ripresa, so those must not change while this runs.
    QHash<QString, const TCodiceDaAbbinare*> daAbbinare, copieVerificate;
    for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare())
        daAbbinare.insert(c.Codice, &c);
    for (const TCodiceDaAbbinare& c : ripresa.CopieVerificate())
        copieVerificate.insert(c.Codice, &c);
    // A code with several records is described once. One set serves both maps, because Chiavi puts
    // a code in one list or the other, not in both.
    QSet<QString> nominati;
    QStringList scritti;
    for (const TVoceDichiarante& v : voci) {
        const QString chiave = ripresa.Chiave(v);
        // A record that was never matched has no key of its own and shows the bare codice fiscale;
        // the record B number is what tells it from the others of the same code.
        const QString conRecord = QStringLiteral("%1 (record B n. %2)").arg(chiave).arg(v.RecordB);
        if (v.Scritto)
            scritti << chiave;
        switch (v.InArchivio) {
        case TInArchivio::Presente:
            // A declarant that was to be replaced but was not written appears in neither list.
            if (v.Azione == TAzione::Salta)
                esito.Saltati << chiave;
            else if (v.Scritto)
                esito.Sostituiti << chiave;
            break;
        case TInArchivio::Verificata:
            esito.Verificate << chiave;
            break;
        case TInArchivio::CopieVerificate:
            if (const TCodiceDaAbbinare* c = copieVerificate.value(v.CodiceFiscale()); c && !nominati.contains(c->Codice)) {
                nominati.insert(c->Codice);
                esito.Verificate << c->Chiavi;
            }
            break;
        case TInArchivio::DaAbbinare:
            // Matched records have become Presente or No by now. What remains are the codes left
            // without a choice and the single records that the chosen matching did not import; for
            // the latter the whole code is described as well.
            esito.NonAbbinati << conRecord;
            if (const TCodiceDaAbbinare* c = daAbbinare.value(v.CodiceFiscale()); c && !nominati.contains(c->Codice)) {
                nominati.insert(c->Codice);
                esito.CodiciNonAbbinati << DescriviDaAbbinare(ripresa, *c, QStringLiteral("; nessuna scelta possibile: "));
            }
            break;
        case TInArchivio::No:
            // Three written records of a code the archive did not hold add 3 to Nuovi, and the two
            // that went to CF_2 and CF_3 are also listed as extended copies.
            if (v.Scritto) {
                ++esito.Nuovi;
                if (chiave != v.CodiceFiscale())
                    esito.CopieEstese << conRecord;
            }
            break;
        }
    }
    // the declarants written that record B would leave without their names
    esito.SenzaAnagrafica = ripresa.SenzaAnagrafica(scritti);
}

} // namespace ripresa770
