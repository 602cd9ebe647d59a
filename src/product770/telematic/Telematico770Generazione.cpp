// The 770 file from the declarations: the per-declaration driver and the three commands
// that produce a file with it.

#include "product770/telematic/Elementi770.h"
#include "frame/LibConfig.h"
#include "product770/telematic/Telematico770.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "platform/Exceptions.h"
#include "masks/LibDichiarazioneAnno.h"
#include "product770/Tabelle770.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/RegistroTelematici.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>
#include <optional>
#include <utility>

namespace {

TControlloTelematico ControlloInstallato;
TInvioTelematico InvioInstallato;
int Escluse = 0;
int Scritte = 0;

// Declarations that were no longer verified, or no longer stored, at their turn, in a
// supply of the verified ones.
int NonVerificate = 0;
int NonInArchivio = 0;
// The run's supply is of the verified declarations only (the commands' selection).
bool SoloVerificate = false;

// What record B would lack of the declarant's names; empty when its registry card, as
// stored at the declaration's turn, gives them.
QString MancaAnagrafica(const QString& CodFisc)
{
    const bool scheda = CercaAnagraficaUnica(CodFisc);
    return controlli770::MancaAnagrafica770(CodFisc, scheda, scheda ? AUdati.Cognome_denominazione : QString(),
                                            scheda ? AUdati.Nome : QString());
}

// In a supply of verified declarations, whether the declaration is still one to send: its
// flag may have been taken away, or the declaration deleted, after the selection.
enum class TStatoVerifica { Verificata, NonVerificata, NonInArchivio };

TStatoVerifica StatoVerifica(Make770Ord* w, const QString& Key)
{
    if (!SoloVerificate)
        return TStatoVerifica::Verificata;
    const QString tabella = w->NomeTabella(ID_RES_FRONTESPIZIO_770, meMessaggio);
    TRigheDichiarante fr;
    if (tabella.isEmpty() || !w->LeggiRighe(tabella, Key, fr, false))
        throw EDatabaseError(QStringLiteral("Frontespizio non leggibile per il dichiarante ") + Key, TTipoErroreDB::Uso);
    if (fr.Conta() == 0)
        return TStatoVerifica::NonInArchivio;
    if (fr.Valore(0, QStringLiteral("key20")).trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) != 0)
        return TStatoVerifica::NonVerificata;
    return TStatoVerifica::Verificata;
}

QString MotivoNonVerificata(const QString& Key, TStatoVerifica Stato)
{
    if (Stato == TStatoVerifica::NonInArchivio)
        return QStringLiteral("%1 - la dichiarazione non è più in archivio: non inserita nel file.").arg(Key);
    return QStringLiteral("%1 - la dichiarazione non è più verificata (tolta la spunta \"Dichiarazione "
                          "verificata\" dopo la selezione): non inserita nel file.")
        .arg(Key);
}

// The writer lives in TelematicoCorrente for the whole run and is released whatever
// happens, so that no later run finds a stale one.
class TScrittoreCorrente {
public:
    explicit TScrittoreCorrente(std::unique_ptr<Make770Ord> w, bool soloVerificate = false)
        : m_w(std::move(w))
    {
        TelematicoCorrente = m_w.get();
        Escluse = 0;
        Scritte = 0;
        NonVerificate = 0;
        NonInArchivio = 0;
        SoloVerificate = soloVerificate;
        AvvisiGenerazione770().clear();
    }
    ~TScrittoreCorrente()
    {
        TelematicoCorrente = nullptr;
        SoloVerificate = false;
    }
    TScrittoreCorrente(const TScrittoreCorrente&) = delete;
    TScrittoreCorrente& operator=(const TScrittoreCorrente&) = delete;
    Make770Ord* operator->() const { return m_w.get(); }
    Make770Ord* get() const { return m_w.get(); }
    // Closes the file; false when it could not be finished.
    bool Chiudi() { return m_w->Dealloca(true); }

private:
    std::unique_ptr<Make770Ord> m_w;
};

void Gruppo(Make770Ord* w, const char* tipo)
{
    w->Tipo_Record = QString::fromLatin1(tipo);
    w->ScrivoGenerico();
    w->PuliscoFileTemporaneo();
}

QString ConPunto(const QString& testo)
{
    return testo.isEmpty() || testo.endsWith(QLatin1Char('.')) ? testo : testo + QLatin1Char('.');
}

QStringList Riepilogo()
{
    QStringList righe;
    righe << QStringLiteral("%1 dichiarazioni inserite nel file").arg(Scritte);
    if (Escluse > 0)
        righe << QStringLiteral("%1 dichiarazioni escluse per errori").arg(Escluse);
    if (NonVerificate > 0)
        righe << QStringLiteral("%1 dichiarazioni escluse perché non più verificate").arg(NonVerificate);
    if (NonInArchivio > 0)
        righe << QStringLiteral("%1 dichiarazioni escluse perché non più in archivio").arg(NonInArchivio);
    righe << AvvisiGenerazione770();
    return righe;
}

void MostraRiepilogo()
{
    if (Escluse > 0 || NonVerificate > 0 || NonInArchivio > 0 || !AvvisiGenerazione770().isEmpty())
        ViewMessaggio(Riepilogo(), QStringLiteral("Generazione file telematico"), MSG_KIND_ATTENZIONE);
}

// The field of record B that holds a position, as the frontispiece and the registry card
// name it; empty for a position no text field covers.
QString CampoRecordB770(int Posizione)
{
    static const std::pair<int, const char*> campi[] = {
        {2, "Codice fiscale del dichiarante"}, {18, ""},
        {116, "Cognome"}, {140, "Nome"}, {160, "Denominazione"}, {220, "Comune di nascita"},
        {260, "Provincia di nascita"}, {270, "Sesso"}, {279, "Codice attività"},
        {285, "Indirizzo di posta elettronica"}, {385, "Telefono"}, {397, ""}, {479, "Codice fiscale estero"},
        {503, ""}, {797, "Codice fiscale del firmatario"}, {813, ""}, {894, "Cognome del firmatario"},
        {918, "Nome del firmatario"}, {938, "Sesso del firmatario"}, {939, ""},
        {947, "Comune di nascita del firmatario"}, {987, "Provincia di nascita del firmatario"}, {989, ""},
        {992, "Stato federato, provincia, contea del firmatario"}, {1016, "Località di residenza estera del firmatario"},
        {1040, "Indirizzo estero del firmatario"}, {1075, "Telefono del firmatario"}, {1087, ""},
        {1152, "Codice fiscale (primo invio separato)"}, {1168, ""}, {1174, "Codice fiscale (secondo invio separato)"},
        {1190, ""}, {1199, "Revisione, soggetto 1: codice fiscale"}, {1215, ""},
        {1217, "Revisione, soggetto 2: codice fiscale"}, {1233, ""}, {1235, "Revisione, soggetto 3: codice fiscale"},
        {1251, ""}, {1253, "Revisione, soggetto 4: codice fiscale"}, {1269, ""},
        {1271, "Revisione, soggetto 5: codice fiscale"}, {1287, ""}, {1715, "Codice fiscale dell'intermediario"},
        {1731, ""}, {1746, "Codice fiscale del responsabile del CAF"}, {1762, ""},
        {1773, "Codice fiscale del professionista"}, {1789, ""}};
    QString campo;
    for (const auto& [inizio, nome] : campi)
        if (Posizione >= inizio)
            campo = QString::fromUtf8(nome);
    return campo;
}

// Where a value the file cannot carry sits (a character outside its code page, a value
// its import refuses): the declarant, the field, the value and why.
QString AvvisoDato(const QString& Key, const Exception& e)
{
    QString dove;
    QString motivo = e.message();
    if (e.errorCode() > 0) {
        const QString campo = CampoRecordB770(e.errorCode());
        dove = campo.isEmpty() ? QStringLiteral("frontespizio") : QStringLiteral("frontespizio, campo \"%1\"").arg(campo);
    } else {
        static const QRegularExpression elemento(
            QStringLiteral(" ?Elemento ([A-Z]{2})(\\d{3})(\\d{3}), modulo (\\d+)\\.?"));
        const auto m = elemento.match(motivo);
        dove = m.hasMatch() ? QStringLiteral("quadro %1, modulo %2, rigo %3, colonna %4")
                                  .arg(m.captured(1), m.captured(4), QString::number(m.captured(2).toInt()),
                                       QString::number(m.captured(3).toInt()))
                            : QStringLiteral("quadri");
        // the element's code and module are said in the form's words
        if (m.hasMatch())
            motivo.remove(m.capturedStart(), m.capturedLength());
    }
    return QStringLiteral("%1 - %2: %3 Dichiarazione non inserita nel file: correggere il dato e generare di nuovo.")
        .arg(Key, dove, motivo.trimmed());
}

} // namespace

int DichiarazioniEscluse770()
{
    return Escluse;
}

void InstallaControlloTelematico770(TControlloTelematico Controllo, TInvioTelematico Invio)
{
    ControlloInstallato = std::move(Controllo);
    InvioInstallato = std::move(Invio);
}

bool EliminaFilediComodo(const QString& Key)
{
    for (char c = 'a'; c <= 'z'; ++c) {
        QFile f(GetDirectoryTemp() + Key + QLatin1Char('.') + QLatin1Char(c));
        if ((f.exists() && !f.remove()) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            LogEccezioneParametri(QStringLiteral("EliminaFilediComodo"), {QStringLiteral("File: ") + f.fileName()});
            return false;
        }
    }
    return true;
}

namespace {

enum class TEsitoDichiarazione { Scritta, Esclusa };

// One declaration at its turn, from what is stored now: raises ELetturaSuperata when
// rows read meanwhile turned out newer than the others, and what stops the run.
TEsitoDichiarazione ScriviDichiarazione(Make770Ord* w, const QString& Key, bool Rileggi)
{
    // what a failure takes back starts here, never at an earlier declaration's records
    w->SegnaInizioDichiarazione();
    w->InizioDichiarazione(Key, Rileggi);
    if (w->Target == TELEMATICO) {
        if (const TStatoVerifica stato = StatoVerifica(w, Key); stato != TStatoVerifica::Verificata) {
            AvvisiGenerazione770() << MotivoNonVerificata(Key, stato);
            ++(stato == TStatoVerifica::NonInArchivio ? NonInArchivio : NonVerificate);
            w->FineDichiarazione();
            return TEsitoDichiarazione::Esclusa;
        }
        // the agency refuses a record B without the declarant's names: the declaration stays out, named
        if (w->ElaboroQuadro(QStringLiteral("FR#")))
            if (const QString manca = MancaAnagrafica(PrgConf.CurrDich.CodFiscReale); !manca.isEmpty()) {
                AvvisiGenerazione770() << QStringLiteral("%1 - anagrafica unica: %2. Dichiarazione non inserita nel "
                                                         "file: compilare la scheda \"Anagrafica unica\" del "
                                                         "dichiarante e generare di nuovo.")
                                              .arg(Key, manca);
                ++Escluse;
                w->FineDichiarazione();
                return TEsitoDichiarazione::Esclusa;
            }
    }
    if (w->ElaboroQuadro(QStringLiteral("FR#")) && !w->ScriviRecordB770())
        GeneraEccezione(QStringLiteral("Frontespizio non leggibile per il dichiarante ") + Key,
                        QStringLiteral("GeneraTelematico770"));
    w->PuliscoFileTemporaneo();
    const std::pair<const char*, void (*)()> gruppoE[] = {
        {"SF#", StampaQuadroSF}, {"SG#", StampaQuadroSG}, {"SH#", StampaQuadroSH}, {"SI#", StampaQuadroSI},
        {"SK#", StampaQuadroSK}, {"SL#", StampaQuadroSL}, {"SM#", StampaQuadroSM}, {"SO#", StampaQuadroSO},
        {"SP#", StampaQuadroSP}, {"SQ#", StampaQuadroSQ}};
    for (const auto& [codice, scrittore] : gruppoE)
        if (w->ElaboroQuadro(QString::fromLatin1(codice)))
            scrittore();
    Gruppo(w, "E");
    if (w->ElaboroQuadro(QStringLiteral("ST#"))) {
        StampaQuadroST();
        StampaQuadroST3();
        StampaQuadroST2();
    }
    if (w->ElaboroQuadro(QStringLiteral("SV#")))
        StampaQuadroSV();
    if (w->ElaboroQuadro(QStringLiteral("SX#")))
        StampaQuadroSX();
    if (w->ElaboroQuadro(QStringLiteral("DI#")))
        StampaQuadroDI();
    Gruppo(w, "D");
    if (w->ElaboroQuadro(QStringLiteral("SY#")))
        StampaQuadroSY();
    Gruppo(w, "I");
    if (w->ElaboroQuadro(QStringLiteral("SS#")))
        StampaQuadroSS();
    w->Tipo_Record = QStringLiteral("J");
    w->ScrivoGenerico();
    w->FineDichiarazione();
    return TEsitoDichiarazione::Scritta;
}

// The records of a declaration that will not be in the file go, and its turn ends.
void TogliDichiarazione(Make770Ord* w, const QString& Key)
{
    try {
        w->AnnullaDichiarazione();
        w->PuliscoFileTemporaneo();
        w->FineDichiarazione();
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GeneraTelematico770"), {QStringLiteral("Dichiarazione: ") + Key});
    }
}

} // namespace

int GeneraTelematico770(const QString& Key, bool Checked, bool DocuWare)
{
    Q_UNUSED(DocuWare);
    Make770Ord* w = TelematicoCorrente;
    if (!w)
        return 0;
    FlagForzatura = Checked;
    // the traces are written, and so emptied first, only for the print
    if (w->Target == STAMPA)
        EliminaFilediComodo(PrgConf.CurrDich.CodFiscReale);
    MostraMessaggioAttesa(QStringLiteral("elaborazione dati: ") + PrgConf.AppInfo.Titolo);
    for (bool rileggi = false;; rileggi = true) {
        try {
            // a declarant never inherits the extinct subject of the one before
            CFEstintoCorrente.clear();
            if (ScriviDichiarazione(w, Key, rileggi) == TEsitoDichiarazione::Scritta)
                ++Scritte;
            break;
        } catch (const ELetturaSuperata&) {
            // another workstation saved while the declaration was read: it is read again
            // whole, in one state
            TogliDichiarazione(w, Key);
            if (!rileggi)
                continue;
            AvvisiGenerazione770() << QStringLiteral("%1 - i dati sono stati cambiati da un'altra postazione durante "
                                                     "la lettura. Dichiarazione non inserita nel file: generare di "
                                                     "nuovo.")
                                          .arg(Key);
        } catch (...) {
            // a supply that can no longer be finished was told why: what failed after is no
            // fault of the declaration
            if (!w->ErroreScrittura().isEmpty()) {
                ChiudiMessaggioAttesa();
                return -1;
            }
            try {
                throw;
            } catch (const EEncodingError& e) {
                AvvisiGenerazione770() << AvvisoDato(Key, e);
            } catch (const EConvertError& e) {
                AvvisiGenerazione770() << AvvisoDato(Key, e);
            } catch (...) {
                // every declaration left out is named with its reason, not only counted
                AvvisiGenerazione770() << QStringLiteral("%1 - errore durante la lettura o la scrittura della "
                                                         "dichiarazione: %2 Dichiarazione non inserita nel file: "
                                                         "generare di nuovo.")
                                              .arg(Key, ConPunto(GetMessaggioEccezione().simplified()));
            }
            // a supply names it once, in its summary, and keeps the details in the log; the
            // print has no summary
            if (w->Target == TELEMATICO)
                DettaglioEccezione(false, QStringLiteral("GeneraTelematico770"), {QStringLiteral("Dichiarazione: ") + Key},
                                   {}, 0);
            else
                LogEccezioneParametri(QStringLiteral("GeneraTelematico770"), {QStringLiteral("Dichiarazione: ") + Key});
            // half a declaration must not reach the agency
            TogliDichiarazione(w, Key);
        }
        ++Escluse;
        break;
    }
    ChiudiMessaggioAttesa();
    // a supply that cannot be written (a full disk) ends the run: the operator was told
    return w->ErroreScrittura().isEmpty() ? 0 : -1;
}

bool GeneraFile770(const QString& NomeFile, const QStringList& Chiavi, bool Forzatura)
{
    TScrittoreCorrente w(std::make_unique<Make770Ord>(NomeFile, QString(), true, TELEMATICO));
    if (!w->ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT))
        return false;
    w->StringaElaborazione.clear();
    const TPrgConfCurrDich salvato = PrgConf.CurrDich;
    w->DichiarazioniPreviste(Chiavi);
    for (const QString& chiave : Chiavi) {
        PrgConf.CurrDich.CodFiscEsteso = chiave;
        PrgConf.CurrDich.CodFiscReale = GetCodFiscReale(chiave);
        GeneraTelematico770(chiave, Forzatura, false);
    }
    PrgConf.CurrDich = salvato;
    if (Scritte == 0)
        return false;
    const bool chiuso = w.Chiudi();
    MostraRiepilogo();
    return chiuso;
}

namespace {

// The end of a generation: where the file is now, and in which state. A checked file
// was moved among the checked ones.
void DoveEIlFile(const QString& nomeFile, int esito)
{
    const QFileInfo scritto(nomeFile);
    const QString finale = scritto.exists() ? scritto.absoluteFilePath()
                                            : QDir(PrgConf.Dirs.Telematici).filePath(scritto.fileName());
    QStringList righe{QStringLiteral("File telematico creato: ") + QFileInfo(finale).fileName(),
                      QStringLiteral("Cartella: ") + QDir::toNativeSeparators(QFileInfo(finale).absolutePath())};
    if (esito == 1)
        righe << QStringLiteral("Il file è stato controllato ed è pronto per l'invio (Telematico > FILE controllati).");
    else if (esito == 0)
        righe << QStringLiteral("Il controllo ha rilevato errori: il file resta tra i file non controllati "
                                "(Telematico > file NON controllati).");
    else
        righe << QStringLiteral("Il file non è stato controllato: si trova tra i file non controllati "
                                "(Telematico > file NON controllati).");
    ViewMessaggio(righe, QStringLiteral("Generazione"), MSG_KIND_INFORMAZIONE);
}

// A file made whose register row could not be written (the register's lock not obtained,
// the wait stopped): the operator learns that the register does not list it.
void FileNonRegistrato(const QString& nomeFile)
{
    const QFileInfo scritto(nomeFile);
    ViewMessaggio({QStringLiteral("File telematico creato ma NON registrato nel Registro telematico: ")
                       + scritto.fileName(),
                   QStringLiteral("Cartella: ") + QDir::toNativeSeparators(scritto.absolutePath()),
                   QStringLiteral("Il registro non è stato aggiornato (in uso da un'altra postazione o non "
                                  "raggiungibile): il file non è stato controllato e non compare nel registro."),
                   QStringLiteral("Ripetere la Generazione quando il registro è libero; questo file può essere "
                                  "eliminato.")},
                  QStringLiteral("Generazione"), MSG_KIND_ATTENZIONE);
}

} // namespace

void createlematico770()
{
    // told already: what fails after it is the loss's doing
    bool sessionePersa = false;
    try {
        if (IntermediarioAttivoCodFisc.isEmpty())
            AttivaIntermediario();
        if (IntermediarioAttivoCodFisc.isEmpty()) {
            ViewMessaggio({QStringLiteral("Nessun intermediario attivo: il file telematico non è stato creato.")},
                          QStringLiteral("Generazione"), MSG_KIND_ATTENZIONE);
            return;
        }
        const int selezionate = CreaSelezioneTelematico(QStringLiteral("key1,cognome,nome"));
        // a selection that failed said why where it failed: it found nothing only when it ran
        if (selezionate < 0)
            return;
        if (selezionate == 0) {
            ViewMessaggio(QStringList{QStringLiteral("Nessuna dichiarazione trovata"), QString()}
                              + PercheNessunaDichiarazione(),
                          QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE);
            return;
        }
        // The selection lives in this session: lost from here on (the operator naming the
        // file meanwhile), it is the supply's loss, told once and never reconnected under
        // the supply. The writer, while it lives, tells it naming the file.
        QString nomeFile;
        std::optional<TLegameSessione> legame(std::in_place, UniDB ? UniDB->Connessione() : nullptr,
                                              [&](const EDatabaseError& e) {
                                                  // the lock list's loss may have told it first
                                                  if (std::exchange(sessionePersa, true))
                                                      return;
                                                  MostraConnessionePersaTelematico(nomeFile, e);
                                              });
        nomeFile = GetNomeFileTelematico(true, QStringLiteral("770"), 0);
        if (nomeFile.isEmpty() || sessionePersa)
            return;
        TScrittoreCorrente w(std::make_unique<Make770Ord>(nomeFile, QString(), true, TELEMATICO), true);
        if (!w->ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT))
            return;
        w->StringaElaborazione.clear();
        // the lock list out of reach (its server stopped, the network cut) is the supply's
        // lost connection too: told here, in the supply's words, once
        struct TListaInSilenzio {
            TListaInSilenzio()
            {
                if (Locks)
                    Locks->SetConnessioneDettaAltrove(true);
            }
            ~TListaInSilenzio()
            {
                if (Locks)
                    Locks->SetConnessioneDettaAltrove(false);
            }
        };
        bool eseguito = false;
        {
            const TListaInSilenzio silenzio;
            // the declarations are read ahead in the order the batch window runs them
            eseguito = ExecuteBatchForm(GeneraTelematico770, true, {}, true, true, false,
                                        QStringLiteral("Flag forzatura"), QStringLiteral("Selezione"), false,
                                        QStringLiteral("key1"), QStringLiteral("#Selezione"),
                                        [&w](const QStringList& chiavi) { w->DichiarazioniPreviste(chiavi); });
        }
        // a supply that could not be written was explained when it failed
        if (!w->ErroreScrittura().isEmpty())
            return;
        // so was a right refused on the lock list that stopped the run
        if (!eseguito && Locks && !Locks->ErroreDefinitivo().isEmpty()) {
            // through the writer, which tells a loss once: its session may meet it too
            if (!Locks->ErroreDiPermesso() && !sessionePersa)
                w->ConnessionePersa(EDatabaseError(Locks->ErroreDefinitivo(), TTipoErroreDB::Connessione));
            return;
        }
        // a run cancelled or that wrote no declaration leaves no file and no register row
        if (!eseguito || Scritte == 0) {
            ViewMessaggio({eseguito ? QStringLiteral("Nessuna dichiarazione scritta: il file telematico non è stato "
                                                     "creato.")
                                    : QStringLiteral("Generazione annullata: il file telematico non è stato creato.")},
                          QStringLiteral("Generazione"), MSG_KIND_ATTENZIONE);
            MostraRiepilogo();
            return;
        }
        if (!w.Chiudi())
            return;
        // the file is made: what comes after no longer needs the selection
        legame.reset();
        MostraRiepilogo();
        if (!MemorizzaRegistroTelematici(nomeFile)) {
            FileNonRegistrato(nomeFile);
            return;
        }
        const int esito = ControlloInstallato ? ControlloInstallato(nomeFile, PrgConf.AppInfo.SiglaTel) : -1;
        if (esito == 0)
            MemorizzaDataControlloNelRegistroTelematici(nomeFile, QString::fromLatin1(STATO_PRESENZA_ERRORI));
        else if (esito == 1 && InvioInstallato)
            InvioInstallato(nomeFile);
        DoveEIlFile(nomeFile, esito);
    } catch (...) {
        if (!sessionePersa)
            LogEccezione(QStringLiteral("createlematico770"));
    }
}

void CreaTelematico770DaStatoQuadro()
{
    try {
        const QString nomeFile = GetDirectoryTemp() + QStringLiteral("Test");
        {
            QFile f(nomeFile);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                ViewMessaggio({QStringLiteral("Impossibile creare il file ") + nomeFile}, QStringLiteral("Errore"),
                              MSG_KIND_ERRORE);
                return;
            }
        }
        TScrittoreCorrente w(std::make_unique<Make770Ord>(nomeFile, QString(), true, TELEMATICO));
        w->ScrivoRecordA_Fittizio(PrgConf.AppInfo.SiglaTel);
        GeneraTelematico770(PrgConf.CurrDich.CodFiscReale, false, false);
        // a declaration left out leaves nothing to check: the reason is the answer
        if (Scritte == 0) {
            MostraRiepilogo();
            return;
        }
        if (!w.Chiudi())
            return;
        MostraRiepilogo();
        // The test file is only worth what its check says: every end is told.
        const QString titolo = QStringLiteral("Controllo Entratel");
        if (!PrgConf.Impostazioni.Globale.ControlloTelematico) {
            ViewMessaggio({QStringLiteral("Il controllo dei file telematici è disattivato nelle impostazioni:"),
                           QStringLiteral("la dichiarazione non è stata controllata.")},
                          titolo, MSG_KIND_ATTENZIONE);
            return;
        }
        if (!ControlloInstallato) {
            ViewMessaggio({QStringLiteral("Il modulo di controllo non è disponibile in questa installazione:"),
                           QStringLiteral("la dichiarazione non è stata controllata.")},
                          titolo, MSG_KIND_ATTENZIONE);
            return;
        }
        const int esito = ControlloInstallato(nomeFile, PrgConf.AppInfo.SiglaTel);
        if (esito == 1)
            ViewMessaggio({QStringLiteral("Controllo superato: nessun errore rilevato nella dichiarazione di ")
                           + PrgConf.CurrDich.CodFiscReale + QLatin1Char('.')},
                          titolo, MSG_KIND_INFORMAZIONE);
        else if (esito == 0)
            ViewMessaggio({QStringLiteral("Il controllo ha rilevato errori nella dichiarazione di ")
                               + PrgConf.CurrDich.CodFiscReale + QLatin1Char('.'),
                           QStringLiteral("Il rapporto del controllo elenca gli errori da correggere.")},
                          titolo, MSG_KIND_ATTENZIONE);
        // any other answer: the check did not run and said why
    } catch (...) {
        LogEccezione(QStringLiteral("CreaTelematico770DaStatoQuadro"));
    }
}

bool createlematicoZR()
{
    auto fallito = [](const QString& perche) {
        ViewMessaggio({QStringLiteral("Esportazione non eseguita: ") + perche}, QStringLiteral("Esportazione"),
                      MSG_KIND_ERRORE);
        return false;
    };
    try {
        AttivaPrimoIntermediario();
        if (IntermediarioAttivoCodFisc.isEmpty())
            return fallito(QStringLiteral("nessun intermediario in archivio."));
        const QString nomeFile = PrgConf.Dirs.Porting + PrgConf.AppInfo.SiglaTel + QStringLiteral("2025");
        const QString frontespizio = GetNomeTabella(ID_RES_FRONTESPIZIO_770, meMessaggio);
        if (frontespizio.isEmpty())
            return fallito(QStringLiteral("tabella del frontespizio non definita."));
        TScrittoreCorrente w(std::make_unique<Make770Ord>(nomeFile, QString(), true, TELEMATICO), true);
        if (!w->ScrivoRecordA(PrgConf.AppInfo.SiglaTel, LIGHT))
            return fallito(QStringLiteral("record di testa non scritto."));
        w->StringaElaborazione.clear();
        TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(frontespizio)
                                   + SQLWhere(SQLCondizioneTesto(QStringLiteral("key20"), opUguale, QStringLiteral("X")))
                                   + SQLOrderBy({QStringLiteral("key1")}, true));
        if (!q)
            return fallito(QStringLiteral("selezione delle dichiarazioni verificate non riuscita."));
        const bool copiata = CreaTabellaTemp(q, QStringLiteral("#tempord"), batCopy, false);
        const int verificate = q->RecordCount();
        ChiudiDataSet(q);
        if (!copiata)
            return fallito(QStringLiteral("selezione delle dichiarazioni verificate non riuscita."));
        if (verificate == 0)
            return fallito(QStringLiteral("nessuna dichiarazione verificata."));
        const bool eseguito =
            ExecuteBatchForm(GeneraTelematico770, true, {}, true, true, false, QString(), QStringLiteral("Selezione"),
                             false, QStringLiteral("key1"), QStringLiteral("#tempord"),
                             [&w](const QStringList& chiavi) { w->DichiarazioniPreviste(chiavi); });
        if (!w->ErroreScrittura().isEmpty())
            return fallito(w->ErroreScrittura());
        // a run stopped part way (declarations passed over, the lock list out of reach)
        // would leave the file short of them
        if (!eseguito)
            return fallito(QStringLiteral("elaborazione delle dichiarazioni interrotta."));
        if (Scritte == 0)
            return fallito(QStringLiteral("nessuna dichiarazione scritta nel file."));
        if (!w.Chiudi())
            return fallito(QStringLiteral("il file ") + nomeFile + QStringLiteral(" non è stato completato."));
        MostraRiepilogo();
        if (Escluse > 0)
            return fallito(QStringLiteral("%1 dichiarazioni escluse per errori").arg(Escluse));
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("createlematicoZR"));
        return fallito(QStringLiteral("errore durante la scrittura del file."));
    }
}
