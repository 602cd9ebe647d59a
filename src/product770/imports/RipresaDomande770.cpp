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

// "CF: record B n. 3, 7; in archivio CF_2, CF_3", and the stored keys that are verified.
QString DescriviDaAbbinare(const TCodiceDaAbbinare& c)
{
    QStringList record;
    for (const int r : c.RecordB)
        record << QString::number(r);
    QString t = QStringLiteral("%1: record B n. %2; in archivio %3")
                    .arg(c.Codice, record.join(QStringLiteral(", ")), c.Chiavi.join(QStringLiteral(", ")));
    if (!c.Verificate.isEmpty())
        t += QStringLiteral(" (verificate, non modificabili: %1)").arg(c.Verificate.join(QStringLiteral(", ")));
    return t;
}

// Declarants already in the archive: one question for the whole file. The verified ones
// and the codes whose stored copies the file does not tell apart are listed apart.
int ChiediPresenti(const QStringList& presenti, const QStringList& verificate, const QStringList& daAbbinare,
                   const TOpzioniRipresaTelematico& o)
{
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
        righe << QStringLiteral("Codici fiscali con più dichiarazioni in archivio, o con le sole copie estese, che il "
                                "file non distingue: non modificati salvo abbinamento (%1):")
                     .arg(daAbbinare.size())
              << Elencate(daAbbinare);
    righe << QString();
    if (!presenti.isEmpty())
        righe << QStringLiteral("Sostituisci: i loro quadri %1 sono cancellati e sostituiti da quelli del file; il "
                                "frontespizio e gli altri quadri restano come sono.")
                     .arg(quadri.join(QStringLiteral(", ")));
    if (!daAbbinare.isEmpty())
        righe << (presenti.isEmpty() ? QStringLiteral("Sostituisci: ") : QStringLiteral("Per i codici da abbinare: ")) +
                     QStringLiteral("si sceglie poi, codice per codice, a quale dichiarazione va ciascun record B; "
                                    "senza una scelta restano come sono.");
    righe << QStringLiteral("Salta: restano come sono e non sono importati; gli altri dichiaranti sì.")
          << QStringLiteral("Interrompi: non viene importato nulla.");
    if (!verificate.isEmpty())
        righe << QStringLiteral("Per sostituire una dichiarazione verificata togliere prima il flag Verificata.");
    const int r = ViewQueryMessaggioRighe(righe, TITOLO, MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_NO,
                                          {QStringLiteral("&Sostituisci"), QStringLiteral("S&alta"),
                                           QStringLiteral("&Interrompi")});
    return r == MR_YES || r == MR_NO ? r : MR_CANCEL;
}

// Code by code, which stored key each record goes to. No choice, and "Annulla" (which
// also ends the questions for the codes after it), leave a code as it is.
void ScegliAbbinamenti(TRipresa& ripresa, std::vector<TVoceDichiarante>& voci, TRegistroRipresa& registro)
{
    const QString nessuno = QStringLiteral("Nessun abbinamento: restano come sono");
    for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare()) {
        const std::vector<TAbbinamento> modi = ripresa.Abbinamenti(c);
        if (modi.empty())
            continue;
        QStringList scelte{nessuno};
        for (const TAbbinamento& m : modi)
            scelte << m.Descrizione;
        QStringList record;
        for (const int r : c.RecordB)
            record << QString::number(r);
        QStringList righe;
        righe << QStringLiteral("Il codice fiscale %1 è in %2 record B del file (n. %3)")
                     .arg(c.Codice)
                     .arg(c.RecordB.size())
                     .arg(record.join(QStringLiteral(", ")))
              << QStringLiteral("e in %1 dichiarazioni dell'archivio (%2).")
                     .arg(c.Chiavi.size())
                     .arg(c.Chiavi.join(QStringLiteral(", ")))
              << QStringLiteral("Il file non dice a quale dichiarazione va ciascun record: scegliere l'abbinamento.")
              << QStringLiteral("Le dichiarazioni che non ricevono un record restano come sono.");
        if (!c.Verificate.isEmpty())
            righe << QStringLiteral("Verificate, non modificabili: %1.").arg(c.Verificate.join(QStringLiteral(", ")));
        righe << QStringLiteral("Annulla: nessun abbinamento per questo codice e per i seguenti.");
        QString scelta = nessuno;
        if (ViewInputMessaggio(righe.join(QStringLiteral("\r\n")), TITOLO, scelta, 3, scelte, MSG_KIND_CONFERMA,
                               {BTN_OK, BTN_ANNULLA}, BTN_OK) != MR_OK) {
            registro.Riga(QStringLiteral("Abbinamento dei codici fiscali con più dichiarazioni annullato dall'operatore "
                                         "al codice ") +
                          c.Codice);
            return;
        }
        const qsizetype k = scelte.indexOf(scelta);
        if (k <= 0)
            continue;
        ripresa.Abbina(voci, c, modi[size_t(k - 1)]);
        registro.Riga(QStringLiteral("Abbinamento scelto per %1: %2").arg(c.Codice, scelta));
    }
}

} // namespace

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
    for (const TCodiceDaAbbinare& c : ripresa.DaAbbinare())
        daAbbinare << DescriviDaAbbinare(c);
    if (presenti.isEmpty() && daAbbinare.isEmpty())
        return std::nullopt;
    const int scelta = ChiediPresenti(presenti, verificate, daAbbinare, opzioni);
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
    for (TVoceDichiarante& v : voci)
        if (v.InArchivio == TInArchivio::Presente)
            v.Azione = scelta == MR_YES ? TAzione::Sostituisci : TAzione::Salta;
    if (scelta == MR_YES)
        ScegliAbbinamenti(ripresa, voci, registro);
    return std::nullopt;
}

void EsitoDichiaranti(const TRipresa& ripresa, const std::vector<TVoceDichiarante>& voci,
                      TEsitoRipresaTelematico& esito)
{
    for (const TVoceDichiarante& v : voci) {
        const QString chiave = ripresa.Chiave(v);
        const QString conRecord = QStringLiteral("%1 (record B n. %2)").arg(chiave).arg(v.RecordB);
        switch (v.InArchivio) {
        case TInArchivio::Presente:
            (v.Azione == TAzione::Sostituisci ? esito.Sostituiti : esito.Saltati) << chiave;
            break;
        case TInArchivio::Verificata:
            esito.Verificate << chiave;
            break;
        case TInArchivio::DaAbbinare:
            esito.NonAbbinati << conRecord;
            break;
        case TInArchivio::No:
            if (chiave != v.CodiceFiscale())
                esito.CopieEstese << conRecord;
            break;
        }
    }
}

} // namespace ripresa770
