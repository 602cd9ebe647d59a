/*
 * Reads declarants' registry data from the Firebird archives of a management program and appends
 * them to a dataset in the column layout of TracciatoAnagrafica. LeggiAziendeDatiComuni lists the
 * companies with the path of each archive; ElaboraAzienda opens one archive and reads two tables
 * through leggi, anagraficasocieta first. There each row has its two codes completed, is turned
 * away into Report if the tax code cannot be used, and is otherwise mapped through ORIGINI. Values
 * too wide for their column are cut, with the full text kept in Troncati.
 */
#include "transfer/porting/LibArchiviGestionale.h"

#include "database/engine/DataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRegistro.h"
#include "platform/UiService.h"
#include "transfer/porting/LibTracciatoAnagrafica.h"

namespace {

// Where each column of the record comes from, per table and branch: "" nothing, "x" a
// column, "x+y" two columns joined by a blank, "x|y" the first that is not empty,
// "@x" a date.
struct TOrigine {
    // Must be a column of the layout: its looked-up position is used directly as an index into the
    // column list.
    const char* Colonna;
    const char* SocietaPersona;
    const char* SocietaDitta;
    const char* AnagraficaPersona;
    const char* AnagraficaDitta;
};
// A natural person's address fills the Residenza columns, while an entity's fills both the SL_ and
// the DF_ columns from the same source. In a branch marked "", the column is not written at all.
constexpr TOrigine ORIGINI[] = {
    {"RagioneSociale", "", "ragionesoc1+ragionesoc2", "", "ragionesociale+ragionesociale2"},
    {"DenominaSociale", "", "ragionesoc1+ragionesoc2", "", "ragionesociale+ragionesociale2"},
    {"StatoEstero", "statoresidenza", "statoresidenza", "", ""},
    {"CodiceStato", "codstatoestero", "codstatoestero", "statoestero", "statoestero"},
    {"IdentificativoEstero", "numeroivastatoestero", "numeroivastatoestero", "", ""},
    {"Email", "emailxagenziaentrate", "emailxagenziaentrate", "email|email2", "email|email2"},
    {"Cognome", "ragionesoc1", "", "ragionesociale", ""},
    {"Nome", "ragionesoc2", "", "ragionesociale2", ""},
    {"Sesso", "sesso", "", "", ""},
    {"DataNascita", "@datanascitapf", "", "@datanascita", ""},
    {"ComuneNascita", "comunenascitapf", "", "cittanascita", ""},
    {"ProvNascita", "provnascitapf", "", "provincianascita", ""},
    {"ComuneResidenza", "citta", "", "citta", ""},
    {"CapResidenza", "cap", "", "cap", ""},
    {"ProvResidenza", "provincia", "", "provincia", ""},
    {"IndirizzoResidenza", "indirizzo", "", "indirizzo", ""},
    {"Telefono1", "telperagenziaentrate", "", "telefono", ""},
    {"Fax", "faxperagenziaentrate", "", "fax", ""},
    {"StatoCivile", "statocivile", "", "", ""},
    {"SL_Comune", "", "citta", "", "citta"},
    {"SL_Provincia", "", "provincia", "", "provincia"},
    {"SL_Indirizzo", "", "indirizzo", "", "indirizzo"},
    {"SL_Cap", "", "cap", "", "cap"},
    {"SL_Telefono1", "", "telperagenziaentrate", "", "telefono"},
    {"SL_Fax", "", "faxperagenziaentrate", "", "fax"},
    {"DF_Comune", "", "citta", "", "citta"},
    {"DF_Provincia", "", "provincia", "", "provincia"},
    {"DF_Indirizzo", "", "indirizzo", "", "indirizzo"},
    {"DF_Cap", "", "cap", "", "cap"},
    {"DF_Telefono1", "", "telperagenziaentrate", "", "telefono"},
    {"DF_Fax", "", "faxperagenziaentrate", "", "fax"},
    {"CodiceISO", "", "", "codiceiso", ""},
};

// A value of the archive as text; the blanks a fixed-length column pads with are not part of it.
QString testo(const TQueryFirebird* q, const QString& campo)
{
    const QVariant v = TFirebird::GetValoreCampo(q, campo, QString());
    QString t;
    // Numeric columns may arrive as doubles; going through an integer avoids exponents and
    // decimals in codes, and drops a fraction: 123.7 becomes "123".
    if (v.typeId() == QMetaType::Double)
        t = IntToStr(qint64(v.toDouble()));
    else
        t = v.toString();
    // Only trailing blanks go; leading ones stay, so callers that need a bare code trim it
    // themselves.
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

// Looks for the markers in the order "@", "+", "|", and an origin uses just one kind. Only the
// first two names of a pair are read, so a third would be ignored.
QString valoreOrigine(const TQueryFirebird* q, const QString& origine)
{
    if (origine.isEmpty())
        return QString();
    if (origine.startsWith(QLatin1Char('@')))
        return TFirebird::GetValoreCampoData(q, origine.mid(1), QString()).toString();
    if (origine.contains(QLatin1Char('+'))) {
        const QStringList p = origine.split(QLatin1Char('+'));
        return testo(q, p[0]) + QLatin1Char(' ') + testo(q, p[1]);
    }
    if (origine.contains(QLatin1Char('|'))) {
        const QStringList p = origine.split(QLatin1Char('|'));
        const QString primo = testo(q, p[0]);
        return primo.isEmpty() ? testo(q, p[1]) : primo;
    }
    return testo(q, origine);
}

// Lets pending interface events through during long reads, so that the panels repaint and a
// request to stop can be noticed.
void pompa()
{
    Ui().processEvents(false);
}

} // namespace

// An absent setting stays empty, which lets a caller tell "not configured" from a local server;
// NomeServerPreimpostato is the one that fills in the default.
QString NomeServerRegistro()
{
    const QString v = ReadRegString(HKEY_CURRENT_USER, QString::fromLatin1(CHIAVE_CONFIGURAZIONE_GESTIONALE),
                                    QStringLiteral("NomeServer"), QString());
    return v.compare(QLatin1String("LocalServer"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Localhost") : v;
}

QString NomeServerPreimpostato()
{
    const QString v = NomeServerRegistro();
    return v.isEmpty() ? QStringLiteral("Localhost") : v;
}

QString PercorsoDatiPreimpostato()
{
    QString v = ReadRegString(HKEY_CURRENT_USER, QString::fromLatin1(CHIAVE_PERCORSI_GESTIONALE), QStringLiteral("Dati"),
                              QString());
    // Archive names are appended directly to this path. An empty path stays empty instead of
    // turning into "/", which would mean the root.
    if (!v.isEmpty() && !v.endsWith(QLatin1Char('/')))
        v += QLatin1Char('/');
    return v;
}

bool LeggiAziendeDatiComuni(TFirebird& Fb, const QString& Server, const QString& PercorsoDati,
                            QVector<TAziendaGestionale>& Aziende, bool Silenzioso)
{
    // Emptied before connecting, so a failed call never leaves the companies of an earlier one
    // behind.
    Aziende.clear();
    if (!Fb.Connetti(Server, PercorsoDati + QString::fromLatin1(ARCHIVIO_DATI_COMUNI)))
        return false;
    // Turns true once the query has run, so a "ditte" table without rows gives success and an
    // empty list.
    bool ok = false;
    if (Fb.EsisteTabella(QStringLiteral("ditte"), Silenzioso)) {
        pompa();
        TQueryFirebird* q = Fb.EseguiQuery(QStringLiteral("select * from ditte order by ditta asc"), Silenzioso);
        if (q) {
            for (q->First(); !q->Eof(); q->Next()) {
                TAziendaGestionale a;
                a.Codice = testo(q, QStringLiteral("codice"));
                a.Azienda = testo(q, QStringLiteral("ditta"));
                a.Modulo = testo(q, QStringLiteral("nomemodulo"));
                a.Archivio = testo(q, QStringLiteral("archiviodati"));
                // No separator is added: PercorsoDati has to end with one already.
                a.Percorso = PercorsoDati + a.Archivio;
                Aziende.append(a);
            }
            ok = true;
        }
        // The query is closed before the connection it belongs to.
        TFirebird::ChiudiQuery(q);
    }
    Fb.Disconnetti();
    return ok;
}

// Fills whichever code is missing from the other: no tax code and "01234567890" as VAT number
// gives that number for both. With both missing they stay empty, and IsCodiceRiportabile then
// turns the row away.
TCodiciSoggetto CodiciAnagraficaSocieta(const QString& CodiceFiscale, const QString& PartitaIva)
{
    TCodiciSoggetto c{CodiceFiscale.trimmed(), PartitaIva.trimmed()};
    if (c.cf.isEmpty())
        c.cf = c.piva;
    if (c.piva.isEmpty())
        c.piva = c.cf;
    return c;
}

TCodiciSoggetto CodiciAnagrafica(const QString& CodiceFiscale, const QString& PartitaIva)
{
    TCodiciSoggetto c{CodiceFiscale.trimmed(), PartitaIva.trimmed()};
    if (c.cf.isEmpty())
        c.cf = c.piva;
    // Stricter than the company version: only an 11-character numeric tax code may stand in for
    // the VAT number, so a person's 16-character code is never copied there. A sign passes this
    // loop, but IsCodiceRiportabile rejects such a code later.
    if (c.piva.isEmpty() && c.cf.size() == 11) {
        bool numerico = true;
        for (const QChar ch : c.cf)
            if (!(ch.isDigit() || ch == QLatin1Char('+') || ch == QLatin1Char('-')))
                numerico = false;
        if (numerico)
            c.piva = c.cf;
    }
    return c;
}

// Checks length and characters only, not the check digit. The ranges are spelled out because Qt's
// letter test would also admit accented letters. An empty code fails on its length.
bool IsCodiceRiportabile(const QString& cf)
{
    if (cf.size() != 16 && cf.size() != 11)
        return false;
    for (const QChar ch : cf) {
        const ushort u = ch.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// Returns the number of rows the two queries found, including those later turned away into Report,
// or -1 if the connection failed or an exception got this far.
int TLettoreGestionale::ElaboraAzienda(TDataSet* Tabella, const QString& Server, const QString& PercorsoArchivio,
                                       const QString& Archivio)
{
    struct TFine {
        TFirebird& fb;
        ~TFine() { fb.Disconnetti(); }
    } fine{FFb};
    try {
        if (!FFb.Connetti(Server, PercorsoArchivio))
            return -1;
        int totale = 0;
        // The result is not examined: a failure in one table is logged by leggi and does not keep
        // the other from being read.
        ElaboraAziendaAnagraficaSocieta(Tabella, Archivio, totale);
        ElaboraAziendaAnagrafica(Tabella, Archivio, totale);
        return totale;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ElaboraAzienda"), {QStringLiteral("Nome archivio: ") + PercorsoArchivio});
        return -1;
    }
}

bool TLettoreGestionale::ElaboraAziendaAnagraficaSocieta(TDataSet* Tabella, const QString& Archivio, int& Totale)
{
    return leggi(Tabella, Archivio, Totale, true);
}

bool TLettoreGestionale::ElaboraAziendaAnagrafica(TDataSet* Tabella, const QString& Archivio, int& Totale)
{
    return leggi(Tabella, Archivio, Totale, false);
}

// Shared by both tables; Societa selects the table, the completion rule for the codes, the origins
// and the form of the report line.
bool TLettoreGestionale::leggi(TDataSet* Tabella, const QString& Archivio, int& Totale, bool Societa)
{
    const QString nomeTabella = Societa ? QStringLiteral("anagraficasocieta") : QStringLiteral("anagrafica");
    const int passo = Societa ? 10 : 50;
    TQueryFirebird* q = nullptr;
    // Refers to the pointer itself, so the query assigned below is closed on every exit.
    struct TFine {
        TQueryFirebird*& q;
        ~TFine() { TFirebird::ChiudiQuery(q); }
    } fine{q};
    try {
        q = FFb.EseguiQuery(QStringLiteral("select * from ") + nomeTabella + QStringLiteral(" order by codicefiscale asc"),
                            false);
        if (!q)
            return false;
        if (Societa)
            FStato.ImpostaPannello(2, QStringLiteral("Tabella: ") + nomeTabella);
        const int conta = q->RecordCount();
        Totale += conta;
        const auto& colonne = TracciatoAnagrafica();
        // The company heading goes into Report once per call, and only when a row is actually
        // turned away.
        bool intestato = false;
        int numero = 0;
        for (q->First(); !q->Eof(); q->Next()) {
            ++numero;
            if (numero % passo == 0) {
                FStato.ImpostaPannello(2, QStringLiteral("Tabella: ") + nomeTabella + QStringLiteral(" - ") +
                                              IntToStr(numero) + QStringLiteral(" di ") + IntToStr(conta));
                pompa();
                // Stopping here leaves the rows already posted in the dataset; nothing is taken
                // back.
                if (FStato.Interrompi())
                    return false;
            }
            const QString cfOrig = testo(q, QStringLiteral("codicefiscale"));
            const QString pivaOrig = testo(q, QStringLiteral("partitaiva"));
            const TCodiciSoggetto c =
                Societa ? CodiciAnagraficaSocieta(cfOrig, pivaOrig) : CodiciAnagrafica(cfOrig, pivaOrig);
            if (!IsCodiceRiportabile(c.cf)) {
                if (!intestato) {
                    Report << QString() << QStringLiteral("Azienda: ") + Archivio;
                    intestato = true;
                }
                const QString sep = QStringLiteral("; ");
                if (Societa) {
                    Report << QStringLiteral("   ") + c.cf + sep + c.piva + sep + testo(q, QStringLiteral("ragionesoc1")) +
                                  sep + testo(q, QStringLiteral("ragionesoc2")) + sep +
                                  testo(q, QStringLiteral("indirizzo")) + sep + testo(q, QStringLiteral("cap")) + sep +
                                  testo(q, QStringLiteral("citta"))
                           << QString();
                } else {
                    Report << QStringLiteral("   ") + c.cf + sep + c.piva + sep + testo(q, QStringLiteral("codice")) +
                                  sep + testo(q, QStringLiteral("ragionesociale")) + sep +
                                  testo(q, QStringLiteral("indirizzo")) + sep + testo(q, QStringLiteral("cap")) + sep +
                                  testo(q, QStringLiteral("citta"));
                }
                continue;
            }
            // The company table has a flag of its own for natural persons; the other table has
            // none, so the length of the completed code decides, 16 meaning a person.
            const bool persona = Societa ? testo(q, QStringLiteral("persona")).trimmed().compare(QLatin1String("T"),
                                                                                                Qt::CaseInsensitive) == 0
                                         : c.cf.size() == 16;
            // Values are gathered before Append, so an error while reading the archive cannot
            // leave a half-filled row open in the dataset.
            QVector<QPair<int, QString>> valori;
            valori.append({IndiceColonnaTracciato(QStringLiteral("CodiceFiscale")), c.cf});
            valori.append({IndiceColonnaTracciato(QStringLiteral("PartitaIva")), c.piva});
            valori.append({IndiceColonnaTracciato(QStringLiteral("TipoSoggetto")), Societa ? QStringLiteral("6") : QStringLiteral("7")});
            for (const TOrigine& o : ORIGINI) {
                const char* origine = Societa ? (persona ? o.SocietaPersona : o.SocietaDitta)
                                              : (persona ? o.AnagraficaPersona : o.AnagraficaDitta);
                if (!*origine)
                    continue;
                valori.append({IndiceColonnaTracciato(QString::fromLatin1(o.Colonna)),
                               valoreOrigine(q, QString::fromLatin1(origine))});
            }
            Tabella->Append();
            for (const auto& [indice, valore] : valori) {
                const TColonnaTracciato& col = colonne[indice];
                QString v = valore;
                // With a width of 5, "ABCDEFG" is stored as "ABCDE" and the full value goes to
                // Troncati.
                if (v.size() > col.Larghezza) {
                    // the whole value on a line of its own: a report line is cut at the page's width
                    Troncati << QStringLiteral("   ") + c.cf + QStringLiteral("; ") + QString::fromLatin1(col.Nome) +
                                    QStringLiteral(" ridotto a ") + IntToStr(col.Larghezza) + QStringLiteral(" caratteri:")
                             << QStringLiteral("      ") + v;
                    v = v.left(col.Larghezza);
                }
                Tabella->FieldByName(QString::fromLatin1(col.Nome)).SetAsString(v);
            }
            Tabella->Post();
        }
        // The loop updates the panel only at multiples of passo: with 123 companies it would stop
        // at 120, so the final count is written here.
        FStato.ImpostaPannello(2, QStringLiteral("Tabella: ") + nomeTabella + QStringLiteral(" - ") + IntToStr(conta) +
                                      QStringLiteral(" di ") + IntToStr(conta));
        FStato.Ridisegna();
        return true;
    } catch (...) {
        LogEccezione(Societa ? QStringLiteral("ElaboraAziendaAnagraficaSocieta") : QStringLiteral("ElaboraAziendaAnagrafica"));
        return false;
    }
}
