#include "database/locks/LibLockUtils.h"

#include "database/engine/LibDB.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LockTabelleHook.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

namespace {

const QString kSezioneFull = QStringLiteral("FULL_LOCK");
const QString kPrefissoKey = QStringLiteral("KEY_");
const QString kPrefissoTabella = QStringLiteral("TBL_");
const QString kChiudereApplicazione = QStringLiteral("Chiudere l'applicazione?");

const QString kNomeUtente = QStringLiteral("NomeUtente");
const QString kComputer = QStringLiteral("Computer");
const QString kSigla = QStringLiteral("Sigla");
const QString kApplicazione = QStringLiteral("Applicazione");
const QString kAnno = QStringLiteral("Anno");
const QString kInfo = QStringLiteral("Info");
const QString kShared = QStringLiteral("Shared");
const QString kSessione = QStringLiteral("Sessione");
const QString kIstanza = QStringLiteral("Istanza");
const QString kScrittura = QStringLiteral("Scrittura");
const QString kVita = QStringLiteral("Vita");
const QString kInizio = QStringLiteral("Inizio");
const QString kScaduta = QStringLiteral("Scaduta");

constexpr int kPassoSemaforo = 50;
constexpr int kTimeOutRilascio = 3000;
// A dead holder's entry stays in the list for its program to find again this long at
// most: one left by a program that is gone for good goes after it.
constexpr qint64 kDurataTracceSecondi = 24 * 60 * 60;

bool stessoUtente(const IniFile& elenco, const QString& sezione, const TIdentitaLock& io)
{
    return elenco.readString(sezione, kNomeUtente) == io.NomeUtente
           && elenco.readString(sezione, kComputer) == io.Computer;
}

bool stessoTitolare(const IniFile& a, const QString& sa, const IniFile& b, const QString& sb)
{
    for (const QString& k : {kNomeUtente, kComputer, kSigla, kIstanza})
        if (a.readString(sa, k) != b.readString(sb, k))
            return false;
    return true;
}

bool sezioneFull(const QString& sezione)
{
    return sezione.compare(kSezioneFull, Qt::CaseInsensitive) == 0;
}

void copiaSezione(const IniFile& da, const QString& sezione, IniFile& a)
{
    a.addSection(sezione);
    for (const QString& k : da.sectionKeys(sezione))
        a.writeString(sezione, k, da.readString(sezione, k));
}

// The traces of a list this program wrote moved apart, as a plain grant leaves them; false
// when one asks more (its own, unreadable, or due to go), for the semaphore's road.
bool togliTracce(IniFile& lista, IniFile& tracce, const TIdentitaLock& io)
{
    const QDateTime ora = QDateTime::currentDateTimeUtc();
    for (const QString& sezione : lista.sections()) {
        const QString scaduta = lista.readString(sezione, kScaduta);
        if (scaduta.isEmpty())
            continue;
        const QDateTime quando = QDateTime::fromString(scaduta, Qt::ISODate);
        if (VoceLockPropria(lista, sezione, io) || !quando.isValid() || quando.secsTo(ora) >= kDurataTracceSecondi)
            return false;
        copiaSezione(lista, sezione, tracce);
        lista.eraseSection(sezione);
    }
    return true;
}

// The full lock of another holder.
bool fullAltrui(const IniFile& elenco, const TIdentitaLock& io)
{
    return elenco.sectionExists(kSezioneFull) && !VoceLockPropria(elenco, kSezioneFull, io);
}

void rigaDettaglio(QStringList& righe, const QString& caption, const QString& valore)
{
    righe << caption + QStringLiteral(": ") + valore;
}

void dettagliVoce(QStringList& righe, const IniFile& elenco, const QString& sezione)
{
    rigaDettaglio(righe, QStringLiteral("Dettaglio"), elenco.readString(sezione, kInfo));
    rigaDettaglio(righe, QStringLiteral("Nome utente"), elenco.readString(sezione, kNomeUtente));
    rigaDettaglio(righe, QStringLiteral("Computer"), elenco.readString(sezione, kComputer));
    rigaDettaglio(righe, QStringLiteral("Applicazione"), elenco.readString(sezione, kApplicazione));
    rigaDettaglio(righe, QStringLiteral("Anno"), elenco.readString(sezione, kAnno));
    // an older program's entry does not say since when
    const QDateTime inizio = InizioVoceLock(elenco, sezione);
    if (inizio.isValid())
        rigaDettaglio(righe, QStringLiteral("In uso dal"),
                      inizio.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
}

// The forced stop's question; the silent abort it raises when answered Si goes on.
void chiediChiusura()
{
    TerminaApplicazione(true, kChiudereApplicazione);
}

// A server that cannot be reached, or a right the login lacks on the list, is said
// once, naming the server or who lacks which right, instead of a wait that cannot
// end (a server out of reach by the work under way, when it says so); the operation is
// refused.
bool erroreSenzaAttesa(TLocks& locks)
{
    if (locks.ErroreDefinitivo().isEmpty())
        return false;
    if (!locks.ErroreDiPermesso() && locks.ConnessioneDettaAltrove())
        return true;
    if (!locks.ErroreDefinitivoMostrato()) {
        locks.SetErroreDefinitivoMostrato();
        ViewMessaggio(locks.ErroreDefinitivo().split(QStringLiteral("\r\n"))
                          << (locks.ErroreDiPermesso()
                                  ? QStringLiteral("L'operazione non è stata eseguita.")
                                  : QStringLiteral("L'operazione non è stata eseguita: verificare la rete e il server, "
                                                   "poi ripetere l'operazione.")),
                      QString(), MSG_KIND_ERRORE);
    }
    return true;
}

// A right refused on the list ends the window's wait: no attempt will be granted.
bool rifiutato(TLockFormDati& form)
{
    form.Rifiutato = form.Locks && form.Locks->ErroreDiPermesso();
    return form.Rifiutato;
}

// The window's end: reached, or refused and the operator told why.
bool finito(TLockFormDati& form)
{
    if (!form.Rifiutato)
        return true;
    erroreSenzaAttesa(*form.Locks);
    return false;
}

// When a grant's lock counts from: now, or since this program first took it.
QDateTime inizioPresa(const IniFile& elenco, const QString& sezione, const TIdentitaLock& io)
{
    const QDateTime prima = VoceLockPropria(elenco, sezione, io) ? InizioVoceLock(elenco, sezione) : QDateTime();
    return prima.isValid() ? prima : QDateTime::currentDateTimeUtc();
}

std::map<int, TAscoltoLockPersi>& ascoltiLockPersi()
{
    static std::map<int, TAscoltoLockPersi> ascolti;
    return ascolti;
}

// What was lost is told (unless the work that found it told it in its own message), and
// handled by whoever has something open on it, from the event loop: the lock operation
// that found it may run inside what a listener closes.
void consegnaLockPersi(const QList<TLockPerso>& persi, bool mostra)
{
    Guarded(QStringLiteral("LockPersi"), [&persi, mostra] {
        if (mostra)
            ViewMessaggio(RigheLockPersi(persi), QString(), MSG_KIND_ATTENZIONE);
        // a copy: a listener may go while it is told
        const std::map<int, TAscoltoLockPersi> ascolti = ascoltiLockPersi();
        for (const auto& [id, ascolto] : ascolti)
            if (ascolto)
                ascolto(persi);
    });
}

} // namespace

int AggiungiAscoltoLockPersi(TAscoltoLockPersi ascolto)
{
    static int prossimo = 0;
    ascoltiLockPersi()[++prossimo] = std::move(ascolto);
    return prossimo;
}

void RimuoviAscoltoLockPersi(int id)
{
    ascoltiLockPersi().erase(id);
}

struct TLocks::TAvvisoPersi {
    QList<TLockPerso> Persi;
    // told by the work that found them, in its own message
    bool Detto = false;
    bool Consegnato = false;
};

void TLocks::avvisaPersi()
{
    if (m_persi.isEmpty())
        return;
    auto avviso = std::make_shared<TAvvisoPersi>();
    avviso->Persi = std::exchange(m_persi, {});
    QStringList log{QStringLiteral("Lock persi: ") + NomeTabellaLocks()};
    for (const TLockPerso& p : avviso->Persi)
        log << SezioneLock(p.Tipo, p.Identificativo) + QStringLiteral(" -> ")
                   + (p.Titolare.isEmpty() ? QStringLiteral("(libero)") : p.Titolare);
    ScriviLog(log);
    m_avvisi.removeIf([](const std::shared_ptr<TAvvisoPersi>& a) { return a->Consegnato; });
    m_avvisi << avviso;
    const auto consegna = [avviso] {
        avviso->Consegnato = true;
        consegnaLockPersi(avviso->Persi, !avviso->Detto);
    };
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), consegna);
    else
        consegna();
}

QList<TLockPerso> TLocks::PrendiAvvisoPersi()
{
    QList<TLockPerso> persi;
    for (const std::shared_ptr<TAvvisoPersi>& a : m_avvisi)
        if (!a->Detto && !a->Consegnato) {
            a->Detto = true;
            persi += a->Persi;
        }
    return persi;
}

void TLocks::InizioTabelleTrattenute()
{
    ++m_trattieni;
}

bool TLocks::TermineTabelleTrattenute(int TimeOut)
{
    if (m_trattieni == 0 || --m_trattieni > 0)
        return true;
    bool ok = true;
    const QHash<QString, QString> trattenute = std::exchange(m_trattenute, {});
    for (auto it = trattenute.cbegin(); it != trattenute.cend(); ++it)
        ok = endLock(ltTabella, it.value(), TimeOut, QStringLiteral("EndLockTabella"), QStringLiteral("Nome tabella: "))
             && ok;
    return ok;
}

QStringList TLocks::TabelleTrattenute() const
{
    return QStringList(m_trattenute.cbegin(), m_trattenute.cend());
}

bool TLocks::Tiene(TLockType tipo, const QString& identificativo) const
{
    return m_tenuti.contains(SezioneLock(tipo, identificativo).toUpper());
}

const TLockPerso* TLocks::LockPerso(TLockType tipo, const QString& identificativo) const
{
    const auto it = m_persiTenuti.constFind(SezioneLock(tipo, identificativo).toUpper());
    return it == m_persiTenuti.constEnd() ? nullptr : &it.value();
}

QString IstanzaProcessoLock()
{
    static const QString istanza = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
                                   + QString::number(QDateTime::currentMSecsSinceEpoch());
    return istanza;
}

TIdentitaLock IdentitaLockCorrente()
{
    return TIdentitaLock{PrgConf.AppInfo.UserName, PrgConf.AppInfo.NomeComputer, PrgConf.AppInfo.Sigla,
                         PrgConf.AppInfo.Titolo, IntToStr(ANNO_DICHIARAZIONE), IstanzaProcessoLock()};
}

// ---------------------------------------------------------------- the list as data

QString SezioneLock(TLockType tipo, const QString& identificativo)
{
    switch (tipo) {
    case ltKey:
    case ltShareKey: return kPrefissoKey + identificativo;
    case ltTabella: return kPrefissoTabella + identificativo;
    case ltFull: break;
    }
    return kSezioneFull;
}

QString NormalizzaIdentificativoLock(TLockType tipo, const QString& identificativo)
{
    QString id = identificativo;
    if (tipo == ltTabella) {
        const qsizetype p = qMax(id.lastIndexOf(QLatin1Char('\\')),
                                 qMax(id.lastIndexOf(QLatin1Char('/')), id.lastIndexOf(QLatin1Char(':'))));
        if (p >= 0)
            id = id.mid(p + 1);
    }
    return id.toUpper();
}

bool VoceLockPropria(const IniFile& elenco, const QString& sezione, const TIdentitaLock& io)
{
    return elenco.sectionExists(sezione) && stessoUtente(elenco, sezione, io)
           && elenco.readString(sezione, kSigla) == io.Sigla && elenco.readString(sezione, kIstanza) == io.Istanza;
}

int VerificaLock(const IniFile& elenco, TLockType tipo, const QString& identificativo, const TIdentitaLock& io)
{
    const QString sezione = SezioneLock(tipo, identificativo);
    switch (tipo) {
    case ltKey:
        if (fullAltrui(elenco, io))
            return LOCK_FULL;
        // another program of the same user edits the declarant as much as another user;
        // a key that user's programs only share (a status window) is taken over
        if (elenco.sectionExists(sezione) && !VoceLockPropria(elenco, sezione, io)
            && !(stessoUtente(elenco, sezione, io) && elenco.readString(sezione, kShared) == QLatin1String("1")))
            return LOCK_IN_USO;
        return LOCK_CONCESSO;
    case ltShareKey:
        if (fullAltrui(elenco, io))
            return LOCK_FULL;
        if (elenco.sectionExists(sezione)
            && (!stessoUtente(elenco, sezione, io) || elenco.readString(sezione, kSigla) == io.Sigla))
            return LOCK_IN_USO;
        return LOCK_CONCESSO;
    case ltTabella:
        if (fullAltrui(elenco, io))
            return LOCK_FULL;
        if (elenco.sectionExists(sezione) && !VoceLockPropria(elenco, sezione, io))
            return LOCK_IN_USO;
        return LOCK_CONCESSO;
    case ltFull:
        if (!elenco.isEmpty())
            return elenco.sectionExists(kSezioneFull) ? LOCK_FULL : LOCK_ALTRI_LOCK;
        return LOCK_CONCESSO;
    }
    return LOCK_ERRORE;
}

void ScriviVoceLock(IniFile& elenco, TLockType tipo, const QString& identificativo, const QString& info,
                    const TIdentitaLock& io, const QString& sessione, const QString& segno, const QDateTime& inizio)
{
    const QString sezione = SezioneLock(tipo, identificativo);
    elenco.writeString(sezione, kNomeUtente, io.NomeUtente);
    elenco.writeString(sezione, kComputer, io.Computer);
    elenco.writeString(sezione, kSigla, io.Sigla);
    elenco.writeString(sezione, kApplicazione, io.Applicazione);
    elenco.writeString(sezione, kAnno, io.Anno);
    elenco.writeString(sezione, kInfo, info);
    if (tipo == ltShareKey)
        elenco.writeString(sezione, kShared, QStringLiteral("1"));
    elenco.writeString(sezione, kSessione, sessione);
    if (segno.isEmpty())
        elenco.deleteKey(sezione, kVita);
    else
        elenco.writeString(sezione, kVita, segno);
    elenco.deleteKey(sezione, kScaduta);
    if (io.Istanza.isEmpty())
        elenco.deleteKey(sezione, kIstanza);
    else
        elenco.writeString(sezione, kIstanza, io.Istanza);
    if (inizio.isValid())
        elenco.writeString(sezione, kInizio, inizio.toUTC().toString(Qt::ISODate));
    else
        elenco.deleteKey(sezione, kInizio);
}

QDateTime InizioVoceLock(const IniFile& elenco, const QString& sezione)
{
    const QString testo = elenco.readString(sezione, kInizio);
    return testo.isEmpty() ? QDateTime() : QDateTime::fromString(testo, Qt::ISODate);
}

QString RigaLockPerso(const TLockPerso& p)
{
    QString voce;
    switch (p.Tipo) {
    case ltKey: voce = QStringLiteral("Identificativo ") + p.Identificativo; break;
    case ltShareKey: voce = QStringLiteral("Identificativo condiviso ") + p.Identificativo; break;
    case ltTabella: voce = QStringLiteral("Tabella ") + p.Identificativo; break;
    case ltFull: voce = QStringLiteral("Full lock"); break;
    }
    return QStringLiteral(" - ") + voce
           + (p.Titolare.isEmpty() ? QStringLiteral(", ora non più in uso da nessuno")
                                   : QStringLiteral(", ora in uso da: ") + p.Titolare);
}

QStringList RigheLockPersi(const QList<TLockPerso>& persi)
{
    QStringList righe{QStringLiteral("Il collegamento di questa postazione con la lista dei lock si è interrotto e nel "
                                     "frattempo un'altra postazione ha preso in uso:")};
    for (const TLockPerso& p : persi)
        righe << RigaLockPerso(p);
    righe << QString()
          << QStringLiteral("Questa postazione non li ha più in uso, come per un lock non ottenuto: il dichiarante "
                            "aperto su di essi viene chiuso e le schede aperte non possono più essere salvate.")
          << QStringLiteral("Riaprirli quando saranno liberi: si leggono come li ha lasciati l'altra postazione.");
    return righe;
}

void SegnaVoceScrittura(IniFile& elenco, const QString& sezione, bool inCorso)
{
    if (inCorso)
        elenco.writeString(sezione, kScrittura, QStringLiteral("1"));
    else
        elenco.deleteKey(sezione, kScrittura);
}

QStringList VociScrittura(const IniFile& elenco)
{
    QStringList voci;
    for (const QString& sezione : elenco.sections())
        if (elenco.readString(sezione, kScrittura) == QLatin1String("1"))
            voci << elenco.readString(sezione, kInfo) + QStringLiteral(" (utente: ") + elenco.readString(sezione, kNomeUtente)
                        + QStringLiteral(", computer: ") + elenco.readString(sezione, kComputer) + QLatin1Char(')');
    return voci;
}

QStringList VociLockProprie(const IniFile& elenco, const TIdentitaLock& io)
{
    QStringList voci;
    for (const QString& sezione : elenco.sections()) {
        if (!VoceLockPropria(elenco, sezione, io))
            continue;
        QString voce;
        if (sezione.compare(kSezioneFull, Qt::CaseInsensitive) == 0)
            voce = QStringLiteral("Full lock");
        else if (sezione.startsWith(kPrefissoKey, Qt::CaseInsensitive))
            voce = QStringLiteral("Identificativo ") + sezione.mid(kPrefissoKey.size());
        else if (sezione.startsWith(kPrefissoTabella, Qt::CaseInsensitive))
            voce = QStringLiteral("Tabella ") + sezione.mid(kPrefissoTabella.size());
        else
            continue;
        const QString info = elenco.readString(sezione, kInfo);
        voci << (info.isEmpty() ? voce : voce + QStringLiteral(" (") + info + QLatin1Char(')'));
    }
    return voci;
}

QStringList RigheLockRifiutato(const IniFile& elenco, TLockType tipo, const QString& item, int risultato,
                               const QString& nomeSemaforo)
{
    QStringList righe;
    if (risultato == LOCK_ERRORE) {
        righe << QStringLiteral("  Attesa sincronizzazione semaforo");
        rigaDettaglio(righe, QStringLiteral("Nome tabella"), nomeSemaforo);
        return righe;
    }
    switch (tipo) {
    case ltKey:
    case ltTabella:
    case ltShareKey: {
        if (risultato != LOCK_IN_USO && risultato != LOCK_FULL)
            break;
        if (tipo == ltKey)
            righe << QStringLiteral("  Identificativo (") + item + QStringLiteral(") già in uso da:");
        else if (tipo == ltTabella)
            righe << QStringLiteral("  Tabella (") + item + QStringLiteral(") già in uso da:");
        else
            righe << QStringLiteral("  Identificativo condiviso (") + item + QStringLiteral(") già in uso da:");
        // a refusal for a full lock names its holder
        dettagliVoce(righe, elenco, risultato == LOCK_FULL ? kSezioneFull : SezioneLock(tipo, item));
        break;
    }
    case ltFull:
        if (risultato != LOCK_FULL && risultato != LOCK_ALTRI_LOCK)
            break;
        righe << QStringLiteral("  Attendere per la modalità esclusiva (Full Lock)");
        for (const QString& sezione : elenco.sections()) {
            if (sezione.compare(kSezioneFull, Qt::CaseInsensitive) == 0)
                rigaDettaglio(righe, QStringLiteral("Tipo lock"), QStringLiteral("Full lock"));
            else if (sezione.startsWith(kPrefissoKey, Qt::CaseInsensitive))
                rigaDettaglio(righe, QStringLiteral("Identificativo"), sezione.mid(kPrefissoKey.size()));
            else if (sezione.startsWith(kPrefissoTabella, Qt::CaseInsensitive))
                rigaDettaglio(righe, QStringLiteral("Tabella"), sezione.mid(kPrefissoTabella.size()));
            else
                continue;
            dettagliVoce(righe, elenco, sezione);
            righe << QString();
        }
        break;
    }
    return righe;
}

// ---------------------------------------------------------------- the lock manager

TLocks* Locks = nullptr;

TLocks::TLocks(std::unique_ptr<TLockBackend> backend, TIdentitaLock identita)
    : m_backend(std::move(backend)), m_identita(std::move(identita))
{
}

TLocks::~TLocks()
{
    m_active = false;
}

QString TLocks::NomeTabellaSemaforo() const
{
    return m_backend->NomeSemaforo();
}

QString TLocks::NomeTabellaLocks() const
{
    return m_backend->NomeTabellaLocks();
}

bool TLocks::Aperta() const
{
    return m_backend->Aperta();
}

bool TLocks::erroreDefinitivo(const EDatabaseError& e)
{
    if (e.kind() != TTipoErroreDB::Connessione && e.kind() != TTipoErroreDB::Permesso)
        return false;
    m_erroreDefinitivo = e.message();
    m_erroreDiPermesso = e.kind() == TTipoErroreDB::Permesso;
    return true;
}

bool TLocks::permessoNegato(const QString& routine)
{
    try {
        throw;
    } catch (const EDatabaseError& e) {
        if (e.kind() != TTipoErroreDB::Permesso)
            return false;
        erroreDefinitivo(e);
        ScriviLog({routine + QLatin1Char(' ') + NomeTabellaLocks(), m_erroreDefinitivo});
        erroreSenzaAttesa(*this);
        return true;
    } catch (...) {
        return false;
    }
}

bool TLocks::AcquisisciSemaforo(int TimeOut)
{
    // another workstation holds it for a moment (a list read and written): asked again
    // soon, then less and less often, until the time-out's worth of waits
    const int attesaMassima = (qMax(TimeOut, kPassoSemaforo) / kPassoSemaforo - 1) * kPassoSemaforo;
    QElapsedTimer attesa;
    attesa.start();
    m_erroreDefinitivo.clear();
    m_erroreDiPermesso = false;
    for (int passo = 1;; passo = qMin(2 * passo, kPassoSemaforo)) {
        // an engine that waits in its own queue hands it over as soon as it is let go: a
        // sleep would let the next change of the list go first
        std::optional<bool> preso;
        const qint64 resto = attesaMassima - attesa.elapsed();
        try {
            if (resto > 0)
                preso = m_backend->AttendiSemaforo(int(resto));
            if (!preso)
                preso = m_backend->ProvaSemaforo();
        } catch (const EDatabaseError& e) {
            if (!erroreDefinitivo(e))
                throw;
            ScriviLog({QStringLiteral("Semaforo ") + NomeTabellaSemaforo(), m_erroreDefinitivo});
            return false;
        }
        if (*preso)
            return true;
        if (attesa.elapsed() + passo > attesaMassima)
            return false;
        QThread::msleep(passo);
    }
}

bool TLocks::RilasciaSemaforo(int TimeOut)
{
    const int tentativi = qMax(TimeOut, kPassoSemaforo) / kPassoSemaforo;
    for (int i = 0; i < tentativi; ++i) {
        if (m_backend->RilasciaSemaforo())
            return true;
        if (i + 1 < tentativi)
            QThread::msleep(kPassoSemaforo);
    }
    return false;
}

bool TLocks::CreaTabellaLocks()
{
    try {
        m_backend->CreaTabellaLocks();
        return true;
    } catch (...) {
        if (!permessoNegato(QStringLiteral("CreaTabellaLocks")))
            LogEccezioneParametri(QStringLiteral("CreaTabellaLocks"),
                                  {QStringLiteral("Nome tabella: ") + NomeTabellaLocks()});
        return false;
    }
}

bool TLocks::ApriTabellaLocks()
{
    try {
        m_backend->ApriTabellaLocks();
        return true;
    } catch (...) {
        if (!permessoNegato(QStringLiteral("ApriTabellaLocks")))
            LogEccezioneParametri(QStringLiteral("ApriTabellaLocks"),
                                  {QStringLiteral("Nome tabella: ") + NomeTabellaLocks()});
        return false;
    }
}

bool TLocks::ChiudiTabellaLocks()
{
    try {
        chiudiPrenotazione();
        m_backend->ChiudiTabellaLocks();
    } catch (...) {
        LogEccezione(QStringLiteral("ChiudiTabellaLocks"));
    }
    return true;
}

// An unreadable or unwritable list starts again empty; this attempt fails.
bool TLocks::recupera(const QString& routine)
{
    LogEccezioneParametri(routine, {QStringLiteral("Nome tabella: ") + NomeTabellaLocks()});
    try {
        m_backend->Ricrea();
        m_backend->ChiudiTabellaLocks();
        m_backend->ApriTabellaLocks();
    } catch (...) {
        LogEccezione(routine);
    }
    m_fileLocks.clear();
    return false;
}

bool TLocks::LeggiTabellaLocks()
{
    if (!m_backend->Aperta())
        return false;
    try {
        m_fileLocks.loadFromText(m_backend->LeggiTesto());
        return true;
    } catch (const EDatabaseError& e) {
        // a list this login may not read, or whose session was lost, is not damaged:
        // starting it again would throw the others' locks away
        if (e.kind() == TTipoErroreDB::Connessione) {
            m_listaPersa = e.message();
            return false;
        }
        if (e.kind() != TTipoErroreDB::Permesso)
            return recupera(QStringLiteral("LeggiTabellaLocks"));
        erroreDefinitivo(e);
        ScriviLog({QStringLiteral("Lettura lista lock ") + NomeTabellaLocks(), m_erroreDefinitivo});
        return false;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        return recupera(QStringLiteral("LeggiTabellaLocks"));
    }
}

bool TLocks::ScriviTabellaLocks()
{
    if (!m_backend->Aperta())
        return false;
    try {
        m_backend->ScriviTesto(testoDaScrivere());
        return true;
    } catch (const EDatabaseError& e) {
        if (e.kind() == TTipoErroreDB::Connessione) {
            m_listaPersa = e.message();
            return false;
        }
        if (e.kind() != TTipoErroreDB::Permesso)
            return recupera(QStringLiteral("ScriviTabellaLocks"));
        erroreDefinitivo(e);
        ScriviLog({QStringLiteral("Scrittura lista lock ") + NomeTabellaLocks(), m_erroreDefinitivo});
        return false;
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        return recupera(QStringLiteral("ScriviTabellaLocks"));
    }
}

// Entries of sessions that are gone (a workstation that crashed) are dropped, so that
// a crash never keeps a declarant locked. This program's own are never judged so: its
// lock session taken again writes them anew. An entry judged by its mark stays in the
// list as a trace, free to be taken: its holder's program may live on, its lock session
// lost, and finds it there as long as nobody else had the lock.
bool TLocks::eliminaVociScadute()
{
    m_tracce.clear();
    const QString propria = m_backend->Sessione();
    const QDateTime ora = QDateTime::currentDateTimeUtc();
    QHash<QString, bool> vive;
    bool cambiato = false;
    for (const QString& sezione : m_fileLocks.sections()) {
        if (VoceLockPropria(m_fileLocks, sezione, m_identita))
            continue;
        // an entry with a mark is judged by it; an older program's entry by its session
        const QString segno = m_fileLocks.readString(sezione, kVita);
        const QString sessione = m_fileLocks.readString(sezione, kSessione);
        if (segno.isEmpty() && (sessione.isEmpty() || sessione == propria))
            continue;
        const QString chiave = segno.isEmpty() ? QStringLiteral("s:") + sessione : QStringLiteral("v:") + segno;
        auto it = vive.find(chiave);
        if (it == vive.end())
            it = vive.insert(chiave, segno.isEmpty() ? m_backend->SessioneViva(sessione) : m_backend->SegnoVivo(segno));
        if (it.value())
            continue;
        QDateTime scaduta;
        if (!segno.isEmpty()) {
            scaduta = QDateTime::fromString(m_fileLocks.readString(sezione, kScaduta), Qt::ISODate);
            if (!scaduta.isValid())
                scaduta = ora;
        }
        if (scaduta.isValid() && scaduta.secsTo(ora) < kDurataTracceSecondi) {
            // written with the list's next change: no write of its own
            copiaSezione(m_fileLocks, sezione, m_tracce);
            m_tracce.writeString(sezione, kScaduta, scaduta.toString(Qt::ISODate));
        } else {
            cambiato = true;
        }
        m_fileLocks.eraseSection(sezione);
    }
    return cambiato;
}

QString TLocks::testoDaScrivere() const
{
    if (m_tracce.isEmpty())
        return m_fileLocks.toText();
    // a trace goes once another holder has had its lock: taken now, or under a full lock
    // (a full lock's trace, under any other lock)
    QString altroFull;
    QStringList altreVoci;
    for (const QString& sezione : m_fileLocks.sections()) {
        if (sezioneFull(sezione))
            altroFull = sezione;
        else
            altreVoci << sezione;
    }
    IniFile lista = m_fileLocks;
    for (const QString& traccia : m_tracce.sections()) {
        if (m_fileLocks.sectionExists(traccia))
            continue;
        if (!altroFull.isEmpty() && !stessoTitolare(m_fileLocks, altroFull, m_tracce, traccia))
            continue;
        if (sezioneFull(traccia)
            && std::any_of(altreVoci.cbegin(), altreVoci.cend(), [&](const QString& v) {
                   return !stessoTitolare(m_fileLocks, v, m_tracce, traccia);
               }))
            continue;
        copiaSezione(m_tracce, traccia, lista);
    }
    return lista.toText();
}

QString TLocks::sessioneCorrente()
{
    return m_backend->Sessione() + QLatin1Char('|') + m_backend->Segno();
}

bool TLocks::riprendiVociProprie()
{
    m_sessioneLetta = sessioneCorrente();
    if (m_sessioneLetta == m_sessioneVoci || m_tenuti.isEmpty())
        return false;
    const QString sessione = m_backend->Sessione();
    const QString segno = m_backend->Segno();
    bool cambiato = false;
    for (const QString& chiave : m_tenuti.keys()) {
        const TVoceTenuta v = m_tenuti.value(chiave);
        const QString sezione = SezioneLock(v.Tipo, v.Identificativo);
        if (VoceLockPropria(m_fileLocks, sezione, m_identita)) {
            m_fileLocks.writeString(sezione, kSessione, sessione);
            if (segno.isEmpty())
                m_fileLocks.deleteKey(sezione, kVita);
            else
                m_fileLocks.writeString(sezione, kVita, segno);
            m_fileLocks.deleteKey(sezione, kScaduta);
            cambiato = true;
            continue;
        }
        // Gone: another holder had it meanwhile (its grant took the entry's place, a full
        // lock ended it), free again or not; what this program read under it is old.
        QString chi;
        if (m_fileLocks.sectionExists(sezione))
            chi = sezione;
        else if (m_fileLocks.sectionExists(kSezioneFull))
            chi = kSezioneFull;
        const TLockPerso perso{v.Tipo, v.Identificativo,
                               chi.isEmpty() ? QString()
                                             : m_fileLocks.readString(chi, kNomeUtente) + QStringLiteral(" / ")
                                                   + m_fileLocks.readString(chi, kComputer)};
        m_persi << perso;
        m_persiTenuti.insert(chiave, perso);
        m_tenuti.remove(chiave);
    }
    return cambiato;
}

bool TLocks::scriviRilasci()
{
    bool cambiato = false;
    for (const QString& sezione : m_fileLocks.sections()) {
        if (!VoceLockPropria(m_fileLocks, sezione, m_identita))
            continue;
        const QString chiave = sezione.toUpper();
        const auto r = m_rilasci.constFind(chiave);
        if (m_rimuoviTutto ? m_tenuti.contains(chiave) : r == m_rilasci.constEnd())
            continue;
        // a shared key's release leaves the entry a key lock of this program took over
        if (!m_rimuoviTutto && r.value() == ltShareKey && !m_fileLocks.readBool(sezione, kShared))
            continue;
        m_fileLocks.eraseSection(sezione);
        cambiato = true;
    }
    return cambiato;
}

int TLocks::sottoSemaforo(int TimeOut, const QString& routine, const QStringList& parametri,
                          const std::function<int(bool& scrivi)>& cambio)
{
    chiudiPrenotazione();
    // the list's session lost under the change (a connection cut): the change is made once
    // more, on a new session, from the list as it is then
    for (int tentativo = 0;; ++tentativo) {
        m_listaPersa.clear();
        if (!AcquisisciSemaforo(TimeOut))
            return LOCK_ERRORE;
        int risultato = LOCK_ERRORE;
        try {
            if (LeggiTabellaLocks()) {
                const bool scadute = eliminaVociScadute();
                const bool riprese = riprendiVociProprie();
                const bool rilasci = scriviRilasci();
                bool scrivi = false;
                risultato = cambio(scrivi);
                bool scritto = true;
                if (scrivi || scadute || riprese || rilasci) {
                    scritto = ScriviTabellaLocks();
                    if (!scritto && (scrivi || rilasci))
                        risultato = LOCK_ERRORE;
                }
                if (scritto) {
                    m_sessioneVoci = m_sessioneLetta;
                    m_rilasci.clear();
                    m_rimuoviTutto = false;
                }
            }
        } catch (...) {
            RilasciaSemaforo(kTimeOutRilascio);
            avvisaPersi();
            if (IsSilentAbort(std::current_exception()))
                throw;
            LogEccezioneParametri(routine, parametri);
            chiediChiusura();
            return LOCK_ERRORE;
        }
        RilasciaSemaforo(kTimeOutRilascio);
        avvisaPersi();
        if (!m_listaPersa.isEmpty()) {
            if (tentativo == 0)
                continue;
            // lost again at once: a server out of reach, said once as any other
            erroreDefinitivo(EDatabaseError(QStringLiteral("Connessione al server persa durante l'aggiornamento della "
                                                           "lista dei lock %1: %2")
                                                .arg(NomeTabellaLocks(), m_listaPersa),
                                            TTipoErroreDB::Connessione));
            ScriviLog({routine + QLatin1Char(' ') + NomeTabellaLocks(), m_erroreDefinitivo});
            return LOCK_ERRORE;
        }
        // the list answered: an error met again later is told again
        if (m_erroreDefinitivo.isEmpty())
            m_erroreMostrato.clear();
        return risultato;
    }
}

void TLocks::tieni(TLockType tipo, const QString& identificativo, const QString& info, const QDateTime& inizio)
{
    const QString chiave = SezioneLock(tipo, identificativo).toUpper();
    m_persiTenuti.remove(chiave);
    m_rilasci.remove(chiave);
    TVoceTenuta& v = m_tenuti[chiave];
    if (v.Conta == 0)
        v = TVoceTenuta{tipo, identificativo, info, inizio, 0};
    ++v.Conta;
}

int TLocks::startLock(TLockType tipo, const QString& identificativo, const QString& info, int TimeOut,
                      const QString& routine, const QString& parametro)
{
    const QString sezione = SezioneLock(tipo, identificativo);
    if (tipo == ltTabella && m_trattieni > 0) {
        const auto tenuta = m_tenuti.find(sezione.toUpper());
        if (tenuta != m_tenuti.end() && tenuta->Conta > 0 && !m_persiTenuti.contains(sezione.toUpper())) {
            ++tenuta->Conta;
            return LOCK_CONCESSO;
        }
    }
    QDateTime inizio;
    if (tipo == ltKey) {
        chiudiPrenotazione();
        if (passaSuListaScritta(QString(), identificativo, info, inizio)) {
            tieni(tipo, identificativo, info, inizio);
            if (m_erroreDefinitivo.isEmpty())
                m_erroreMostrato.clear();
            return LOCK_CONCESSO;
        }
    }
    const QStringList parametri = parametro.isEmpty() ? QStringList() : QStringList{parametro + identificativo};
    const int r = sottoSemaforo(TimeOut, routine, parametri, [&](bool& scrivi) {
        const int esito = VerificaLock(m_fileLocks, tipo, identificativo, m_identita);
        if (esito == LOCK_CONCESSO) {
            inizio = inizioPresa(m_fileLocks, sezione, m_identita);
            ScriviVoceLock(m_fileLocks, tipo, identificativo, info, m_identita, m_backend->Sessione(),
                           m_backend->Segno(), inizio);
            scrivi = true;
        }
        return esito;
    });
    if (r == LOCK_CONCESSO)
        tieni(tipo, identificativo, info, inizio);
    return r;
}

int TLocks::StartLockKey(const QString& Key, const QString& Info, int TimeOut)
{
    return startLock(ltKey, Key, Info, TimeOut, QStringLiteral("StartLockKey"), QStringLiteral("Key: "));
}

int TLocks::StartLockShareKey(const QString& ShareKey, const QString& Info, int TimeOut)
{
    return startLock(ltShareKey, ShareKey, Info, TimeOut, QStringLiteral("StartLockShareKey"),
                     QStringLiteral("ShareKey: "));
}

int TLocks::StartLockTabella(const QString& NomeTabella, const QString& Info, int TimeOut)
{
    return startLock(ltTabella, NomeTabella, Info, TimeOut, QStringLiteral("StartLockTabella"),
                     QStringLiteral("Nome tabella: "));
}

int TLocks::StartLockFull(const QString& Info, int TimeOut)
{
    return startLock(ltFull, QString(), Info, TimeOut, QStringLiteral("StartLockFull"), QString());
}

// A lock taken several times by this program is released by the last release. Only
// this holder's entry is ever erased: a release asked for a lock that another holder
// owns (a refused lock, a key taken over) leaves that holder's entry alone. The lock is
// no longer held from the release on: one that cannot be written is written at the next
// use of the list, never written back as held.
bool TLocks::endLock(TLockType tipo, const QString& identificativo, int TimeOut, const QString& routine,
                     const QString& parametro)
{
    if (tipo != ltFull && identificativo.isEmpty())
        return true;
    const QString chiave = SezioneLock(tipo, identificativo).toUpper();
    const auto tenuto = m_tenuti.find(chiave);
    if (tenuto != m_tenuti.end() && tenuto->Conta > 1) {
        --tenuto->Conta;
        return true;
    }
    if (tipo == ltTabella && m_trattieni > 0 && tenuto != m_tenuti.end()) {
        m_trattenute.insert(chiave, identificativo);
        return true;
    }
    m_trattenute.remove(chiave);
    m_tenuti.remove(chiave);
    m_persiTenuti.remove(chiave);
    if (!m_rimuoviTutto)
        m_rilasci.insert(chiave, tipo);
    if (tipo == ltKey) {
        chiudiPrenotazione();
        QDateTime inizio;
        if (passaSuListaScritta(QString(), QString(), QString(), inizio)) {
            if (m_erroreDefinitivo.isEmpty())
                m_erroreMostrato.clear();
            return true;
        }
    }
    const QStringList parametri = parametro.isEmpty() ? QStringList() : QStringList{parametro + identificativo};
    return sottoSemaforo(TimeOut, routine, parametri, [](bool&) { return 0; }) == 0;
}

// The list unchanged since this program wrote it (or read it, a pass refused) holds what
// that write knew: the grant is judged on it as the semaphore's road would judge it after
// its purge, only when it is a plain one (the key free, or a trace's). Anything that asks
// more (a holder to judge alive, a release other than a key's or a session to write back,
// a trace due to go) goes that road. Vecchia empty: a key taken, none let go with it; Nuova
// empty: the keys let go written alone. Another workstation's lock thus holds the semaphore
// for no longer than its statement, never across a round trip of its program.
bool TLocks::passaSuListaScritta(const QString& Vecchia, const QString& Nuova, const QString& Info, QDateTime& inizio)
{
    if (m_rimuoviTutto || m_sessioneVoci.isEmpty() || !m_backend->Aperta())
        return false;
    // refused, the pass is judged again on the list as it then stood: a few times, as a
    // busy list (another workstation's run passing from key to key) may change again
    // before the next statement comes, and each try holds the semaphore only for itself
    for (int tentativo = 0; tentativo < 4; ++tentativo) {
        const std::optional<QString> scritta = m_backend->ListaScritta();
        if (!scritta)
            return false;
        IniFile lista;
        lista.loadFromText(*scritta);
        IniFile tracce;
        QStringList rilasci;
        if (!togliTracce(lista, tracce, m_identita) || !togliRilasci(lista, rilasci))
            return false;
        if (!Vecchia.isEmpty()) {
            const QString sezioneVecchia = SezioneLock(ltKey, Vecchia);
            if (!VoceLockPropria(lista, sezioneVecchia, m_identita))
                return false;
            lista.eraseSection(sezioneVecchia);
        } else if (Nuova.isEmpty() && rilasci.isEmpty()) {
            // nothing of this program's to take off the list as it knows it
            return false;
        }
        QDateTime presa;
        if (!Nuova.isEmpty()) {
            if (VerificaLock(lista, ltKey, Nuova, m_identita) != LOCK_CONCESSO)
                return false;
            presa = inizioPresa(lista, SezioneLock(ltKey, Nuova), m_identita);
            ScriviVoceLock(lista, ltKey, Nuova, Info, m_identita, m_backend->Sessione(), m_backend->Segno(), presa);
        }
        m_fileLocks = std::move(lista);
        m_tracce = std::move(tracce);
        // the turn's question rides a pass from key to key only, as the semaphore's road asks none
        const std::optional<TDomandaPassaggio> domanda =
            Vecchia.isEmpty() ? std::nullopt : DomandaPerPassaggio(Nuova);
        std::vector<QVector<QVariant>> risposta;
        const bool scritto = m_backend->ScambiaTesto(testoDaScrivere(), domanda ? &*domanda : nullptr, &risposta);
        m_tracce.clear();
        if (scritto) {
            if (domanda)
                ConsegnaRispostaPassaggio({domanda->Chiave, domanda->Marca, std::move(risposta)});
            inizio = presa;
            for (const QString& r : std::as_const(rilasci))
                m_rilasci.remove(r);
            return true;
        }
        m_fileLocks.clear();
    }
    return false;
}

int TLocks::PassaLockKey(const QString& Vecchia, const QString& Nuova, const QString& Info, int TimeOut,
                         const QString& Prossima)
{
    // an answer is only ever the pass's own
    PrendiRispostaPassaggio();
    const QString vecchia = SezioneLock(ltKey, Vecchia).toUpper();
    const auto tenuta = m_tenuti.find(vecchia);
    QDateTime presa;
    if (!Vecchia.isEmpty() && tenuta != m_tenuti.end() && tenuta->Conta == 1 && prendiPrenotazione(Nuova, presa)) {
        // the old key's entry goes with the next write of the list
        m_tenuti.remove(vecchia);
        m_persiTenuti.remove(vecchia);
        m_rilasci.insert(vecchia, ltKey);
        tieni(ltKey, Nuova, Info, presa);
        if (m_erroreDefinitivo.isEmpty())
            m_erroreMostrato.clear();
        if (!Prossima.isEmpty())
            prenota(Nuova, Prossima, Info);
        return LOCK_CONCESSO;
    }
    chiudiPrenotazione();
    // held more than once: only the count goes, and only once the next key is answered
    if (Vecchia.isEmpty() || (tenuta != m_tenuti.end() && tenuta->Conta > 1)) {
        const int r = StartLockKey(Nuova, Info, TimeOut);
        if (r != LOCK_ERRORE && !Vecchia.isEmpty())
            if (const auto ancora = m_tenuti.find(vecchia); ancora != m_tenuti.end() && ancora->Conta > 1)
                --ancora->Conta;
        return r;
    }
    const QString sezioneVecchia = SezioneLock(ltKey, Vecchia);
    QDateTime inizio;
    if (passaSuListaScritta(Vecchia, Nuova, Info, inizio)) {
        m_tenuti.remove(vecchia);
        m_persiTenuti.remove(vecchia);
        tieni(ltKey, Nuova, Info, inizio);
        if (m_erroreDefinitivo.isEmpty())
            m_erroreMostrato.clear();
        if (!Prossima.isEmpty())
            prenota(Nuova, Prossima, Info);
        return LOCK_CONCESSO;
    }
    const int r = sottoSemaforo(TimeOut, QStringLiteral("PassaLockKey"), {QStringLiteral("Key: ") + Nuova},
                                [&](bool& scrivi) {
                                    if (VoceLockPropria(m_fileLocks, sezioneVecchia, m_identita)) {
                                        m_fileLocks.eraseSection(sezioneVecchia);
                                        scrivi = true;
                                    }
                                    const int esito = VerificaLock(m_fileLocks, ltKey, Nuova, m_identita);
                                    if (esito == LOCK_CONCESSO) {
                                        inizio = inizioPresa(m_fileLocks, SezioneLock(ltKey, Nuova), m_identita);
                                        ScriviVoceLock(m_fileLocks, ltKey, Nuova, Info, m_identita,
                                                       m_backend->Sessione(), m_backend->Segno(), inizio);
                                        scrivi = true;
                                    }
                                    return esito;
                                });
    if (r == LOCK_ERRORE)
        return r;
    m_tenuti.remove(vecchia);
    m_persiTenuti.remove(vecchia);
    if (r == LOCK_CONCESSO) {
        tieni(ltKey, Nuova, Info, inizio);
        if (!Prossima.isEmpty())
            prenota(Nuova, Prossima, Info);
    }
    return r;
}

// The keys this program let go and has not written yet go from the list as it writes it
// (their sections in tolti); false where a release is another's than a key's, which only
// the semaphore's road writes.
bool TLocks::togliRilasci(IniFile& lista, QStringList& tolti) const
{
    for (auto r = m_rilasci.constBegin(); r != m_rilasci.constEnd(); ++r)
        if (r.value() != ltKey)
            return false;
    for (const QString& sezione : lista.sections())
        if (m_rilasci.contains(sezione.toUpper()) && VoceLockPropria(lista, sezione, m_identita)) {
            lista.eraseSection(sezione);
            tolti << sezione.toUpper();
        }
    return true;
}

// Judged as passaSuListaScritta judges a pass, on the list this program last wrote: the
// next key's grant is written beside the key held, so the run never works on a key it
// does not hold, and the releases not written yet (the key before) go with it.
void TLocks::prenota(const QString& Tenuta, const QString& Prossima, const QString& Info)
{
    // the answer the pass to the key held brought stays for its turn
    struct TRisposta {
        std::optional<TRispostaPassaggio> r = PrendiRispostaPassaggio();
        ~TRisposta()
        {
            if (r)
                ConsegnaRispostaPassaggio(std::move(*r));
        }
    } risposta;
    if (m_prenotazione || m_rimuoviTutto || m_sessioneVoci.isEmpty() || !m_backend->Aperta()
        || Prossima.compare(Tenuta, Qt::CaseInsensitive) == 0)
        return;
    const QString sezioneProssima = SezioneLock(ltKey, Prossima);
    if (m_tenuti.contains(sezioneProssima.toUpper()))
        return;
    const std::optional<QString> scritta = m_backend->ListaScritta();
    if (!scritta)
        return;
    IniFile lista;
    lista.loadFromText(*scritta);
    if (!VoceLockPropria(lista, SezioneLock(ltKey, Tenuta), m_identita))
        return;
    IniFile tracce;
    QStringList rilasci;
    if (!togliTracce(lista, tracce, m_identita) || !togliRilasci(lista, rilasci))
        return;
    if (VerificaLock(lista, ltKey, Prossima, m_identita) != LOCK_CONCESSO)
        return;
    const QDateTime presa = inizioPresa(lista, sezioneProssima, m_identita);
    ScriviVoceLock(lista, ltKey, Prossima, Info, m_identita, m_backend->Sessione(), m_backend->Segno(), presa);
    // the text as the list's writer makes it, the list kept as it stood
    const IniFile lette = std::exchange(m_fileLocks, lista);
    const IniFile tracceLette = std::exchange(m_tracce, tracce);
    const QString testo = testoDaScrivere();
    m_fileLocks = lette;
    m_tracce = tracceLette;
    std::optional<TDomandaPassaggio> domanda = DomandaPerPassaggio(Prossima);
    if (!m_backend->InviaScambio(testo, domanda ? &*domanda : nullptr))
        return;
    m_prenotazione = TPrenotazione{Prossima, Info, presa, std::move(lista), rilasci, std::move(domanda)};
}

bool TLocks::prendiPrenotazione(const QString& Nuova, QDateTime& inizio)
{
    if (!m_prenotazione || m_prenotazione->Chiave.compare(Nuova, Qt::CaseInsensitive) != 0)
        return false;
    TPrenotazione p = std::move(*m_prenotazione);
    m_prenotazione.reset();
    std::vector<QVector<QVariant>> risposta;
    if (!m_backend->RicaviScambio(&risposta))
        return false;
    for (const QString& r : p.Rilasci)
        m_rilasci.remove(r);
    // the answer holds for the question the work would ask now: the work may have moved on
    // (a new block, writes of its own open) since it was sent
    if (p.Domanda) {
        const std::optional<TDomandaPassaggio> ora = DomandaPerPassaggio(Nuova);
        if (ora && ora->Chiave == p.Domanda->Chiave && ora->Marca == p.Domanda->Marca && ora->Sql == p.Domanda->Sql
            && ora->Valori == p.Domanda->Valori)
            ConsegnaRispostaPassaggio({p.Domanda->Chiave, p.Domanda->Marca, std::move(risposta)});
    }
    m_fileLocks = std::move(p.Lista);
    m_tracce.clear();
    inizio = p.Inizio;
    return true;
}

void TLocks::chiudiPrenotazione()
{
    if (!m_prenotazione)
        return;
    const TPrenotazione p = std::move(*m_prenotazione);
    m_prenotazione.reset();
    if (!m_backend->RicaviScambio(nullptr))
        return;
    // written: the releases are, and the grant nobody took goes at the next use of the list
    for (const QString& r : p.Rilasci)
        m_rilasci.remove(r);
    const QString chiave = SezioneLock(ltKey, p.Chiave).toUpper();
    if (!m_tenuti.contains(chiave))
        m_rilasci.insert(chiave, ltKey);
    m_fileLocks.clear();
}

bool TLocks::EndLockKey(const QString& Key, int TimeOut)
{
    return endLock(ltKey, Key, TimeOut, QStringLiteral("EndLockKey"), QStringLiteral("Key: "));
}

bool TLocks::EndLockShareKey(const QString& ShareKey, int TimeOut)
{
    return endLock(ltShareKey, ShareKey, TimeOut, QStringLiteral("EndLockShareKey"), QStringLiteral("ShareKey: "));
}

bool TLocks::EndLockTabella(const QString& NomeTabella, int TimeOut)
{
    return endLock(ltTabella, NomeTabella, TimeOut, QStringLiteral("EndLockTabella"),
                   QStringLiteral("Nome tabella: "));
}

bool TLocks::EndLockFull(int TimeOut)
{
    return endLock(ltFull, QString(), TimeOut, QStringLiteral("EndLockFull"), QString());
}

bool TLocks::RimuoviUser(int TimeOut)
{
    // nothing is held from here on, written or not
    m_tenuti.clear();
    m_persiTenuti.clear();
    m_rilasci.clear();
    m_rimuoviTutto = true;
    return sottoSemaforo(TimeOut, QStringLiteral("RimuoviUser"), {}, [](bool&) { return 0; }) == 0;
}

bool TLocks::ConfermaLockPropri(int TimeOut)
{
    chiudiPrenotazione();
    const bool rilasci = !m_rilasci.isEmpty() || m_rimuoviTutto;
    if (m_tenuti.isEmpty() && !rilasci)
        return true;
    // the session the entries were written under still answers: they are there
    if (!rilasci && !m_sessioneVoci.isEmpty() && m_backend->VerificaSessione() && sessioneCorrente() == m_sessioneVoci)
        return true;
    return sottoSemaforo(TimeOut, QStringLiteral("ConfermaLockPropri"), {}, [](bool&) { return 0; }) == 0;
}

bool TLocks::RimuoviUserLocks()
{
    return ::RimuoviUserLocks(this);
}

int TLocks::StartLockTipo(TLockType tipo, const QString& identificativo, const QString& info, int TimeOut)
{
    switch (tipo) {
    case ltKey: return StartLockKey(identificativo, info, TimeOut);
    case ltTabella: return StartLockTabella(identificativo, info, TimeOut);
    case ltShareKey: return StartLockShareKey(identificativo, info, TimeOut);
    case ltFull: return StartLockFull(info, TimeOut);
    }
    return LOCK_ERRORE;
}

bool TLocks::EndLockTipo(TLockType tipo, const QString& identificativo, int TimeOut)
{
    switch (tipo) {
    case ltKey: return EndLockKey(identificativo, TimeOut);
    case ltTabella: return EndLockTabella(identificativo, TimeOut);
    case ltShareKey: return EndLockShareKey(identificativo, TimeOut);
    case ltFull: return EndLockFull(TimeOut);
    }
    return false;
}

bool TLocks::SegnaScrittura(TLockType tipo, const QString& identificativo, bool inCorso, int TimeOut)
{
    const QString sezione = SezioneLock(tipo, identificativo);
    const int r = sottoSemaforo(TimeOut, QStringLiteral("SegnaScrittura"), {}, [&](bool& scrivi) {
        if (!VoceLockPropria(m_fileLocks, sezione, m_identita))
            return LOCK_ERRORE;
        SegnaVoceScrittura(m_fileLocks, sezione, inCorso);
        scrivi = true;
        return LOCK_CONCESSO;
    });
    return r == LOCK_CONCESSO;
}

bool TLocks::LeggiElenco(IniFile& elenco, int TimeOut)
{
    const int r = sottoSemaforo(TimeOut, QStringLiteral("LeggiTabellaLocks"), {}, [](bool&) { return 0; });
    if (r != 0)
        return false;
    elenco = m_fileLocks;
    return true;
}

// ---------------------------------------------------------------- hooks of the rest of the program

namespace {

// The frame's named operation locks are table locks on names that are no table.
class TLockOperazioniDB : public TLockOperazioni {
public:
    bool StartLock(const QString& nome, const QString& info, bool attendi) override
    {
        return ::StartLock(nome, ltTabella, info, attendi);
    }
    bool EndLock(const QString& nome) override { return ::EndLock(nome, ltTabella); }
};

TLockOperazioniDB g_lockOperazioni;

// The database object locks the tables it opens, queries and changes in the list.
class TLockTabelleDB : public TLockTabelleHook {
public:
    bool StartLockTabella(const QString& nomeTabella, const QString& info, bool abortLockOp) override
    {
        return StartLockTabellaDB(nomeTabella, info, abortLockOp);
    }
    bool EndLockTabella(const QString& nomeTabella) override { return EndLockTabellaDB(nomeTabella); }
    bool StartLockTabelle(const QStringList& nomiTabelle, const QString& info, bool abortLockOp) override
    {
        return StartLockTabelleDB(nomiTabelle, info, abortLockOp);
    }
    bool EndLockTabelle(const QStringList& nomiTabelle) override
    {
        // every table of the list, also after a failure: the others are still to release
        bool ok = true;
        for (const QString& nome : nomiTabelle)
            ok = EndLockTabellaDB(nome) && ok;
        return ok;
    }
    bool ConsolidaConsentita() override
    {
        // work under this program's full lock commits only while the full lock is held in
        // the current lock session
        if (!Locks || !Locks->Active() || (!Locks->Tiene(ltFull, QString()) && !Locks->LockPerso(ltFull, QString())))
            return true;
        if (!Locks->ConfermaLockPropri(kTimeOutRilascio)) {
            erroreSenzaAttesa(*Locks);
            return false;
        }
        return !Locks->LockPerso(ltFull, QString());
    }
    bool LavoroFermato() const override { return Locks && Locks->Active() && Locks->LockPerso(ltFull, QString()); }
};

bool g_hookTabelle = false;

void installaHook()
{
    SetLockOperazioni(&g_lockOperazioni);
    SetLockTabelleHook(std::make_unique<TLockTabelleDB>());
    g_hookTabelle = true;
}

void rimuoviHook()
{
    TLockOperazioni* precedente = SetLockOperazioni(nullptr);
    if (precedente != &g_lockOperazioni)
        SetLockOperazioni(precedente);
    if (g_hookTabelle) {
        std::unique_ptr<TLockTabelleHook> nostro = SetLockTabelleHook(nullptr);
        if (!dynamic_cast<TLockTabelleDB*>(nostro.get()))
            SetLockTabelleHook(std::move(nostro));
        g_hookTabelle = false;
    }
}

} // namespace

bool InitLocks(const QString& nomeDatabase)
{
    if (!UniDB)
        return false;
    std::unique_ptr<TLockBackend> backend;
    try {
        backend = CreaLockBackend(UniDB->ParametriServer(), nomeDatabase);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("InitLocks"), {QStringLiteral("Database: ") + nomeDatabase});
        return false;
    }
    return InitLocksConBackend(std::move(backend), IdentitaLockCorrente());
}

bool InitLocksConBackend(std::unique_ptr<TLockBackend> backend, const TIdentitaLock& identita)
{
    ResetLocks();
    Locks = new TLocks(std::move(backend), identita);
    installaHook();
    return Locks->CreaTabellaLocks() && Locks->ApriTabellaLocks() && Locks->RimuoviUserLocks();
}

void DoneLocks()
{
    if (!UniDB && !Locks)
        return;
    // a list never opened (a start that failed) has nothing of ours to remove
    if (Locks && Locks->Aperta() && InterfacciaAttiva && !ApplicazioneTerminata) {
        Locks->RimuoviUserLocks();
        Locks->ChiudiTabellaLocks();
    }
    ResetLocks();
}

void InstallaLocks()
{
    // Without a database object (no connection installed) there is no lock list to start.
    FrameHooks().InitLocks = [](const QString& nomeDatabase) { return !UniDB || InitLocks(nomeDatabase); };
    FrameHooks().DoneLocks = DoneLocks;
}

void ResetLocks()
{
    rimuoviHook();
    delete Locks;
    Locks = nullptr;
}

// ---------------------------------------------------------------- StartLock and EndLock

namespace {

TLiberaLockPropri g_liberaLockPropri;
// The program let go of what it held for the full lock it asked: taken again when that
// lock ends (or was not obtained).
bool g_lockPropriLiberati = false;

void riprendiLockPropri(const TLocks* locks)
{
    if (locks != Locks || !g_lockPropriLiberati)
        return;
    g_lockPropriLiberati = false;
    if (g_liberaLockPropri)
        g_liberaLockPropri(false);
}

// A full lock refused: the entries of this very program never go while it waits for
// them, so they are not waited for. What the program can let go it lets go first (the
// declarant open in the main window) and asks again; entries that stay are told at
// once and the lock is not obtained (false). True: the lock obtained (esito
// LOCK_CONCESSO) or refused by others' entries only, to be waited for. Liberati: this
// call let go of what the program held.
bool fullLockSenzaLockPropri(TLocks* locks, const QString& info, int& esito, bool& liberati)
{
    IniFile elenco;
    if (esito == LOCK_CONCESSO || esito == LOCK_ERRORE || !locks->LeggiElenco(elenco, 1000))
        return true;
    QStringList propri = VociLockProprie(elenco, locks->Identita());
    if (!propri.isEmpty() && locks == Locks && g_liberaLockPropri && !g_lockPropriLiberati) {
        g_lockPropriLiberati = liberati = true;
        g_liberaLockPropri(true);
        esito = locks->StartLockFull(info, 1000);
        if (esito == LOCK_CONCESSO || esito == LOCK_ERRORE || !locks->LeggiElenco(elenco, 1000))
            return true;
        propri = VociLockProprie(elenco, locks->Identita());
    }
    if (propri.isEmpty())
        return true;
    QStringList righe{QStringLiteral("Operazione non avviata: richiede l'uso esclusivo del database (Full Lock)")};
    if (!info.isEmpty())
        righe << QStringLiteral("Operazione: ") + info;
    righe << QString() << QStringLiteral("Questo programma ha ancora in uso:");
    for (const QString& v : propri)
        righe << QStringLiteral(" - ") + v;
    righe << QString() << QStringLiteral("Chiudere i quadri aperti e ripetere l'operazione.");
    ViewMessaggio(righe, QString(), MSG_KIND_ATTENZIONE);
    return false;
}

} // namespace

void SetLiberaLockPropri(TLiberaLockPropri Libera)
{
    g_liberaLockPropri = std::move(Libera);
    g_lockPropriLiberati = false;
}

bool StartLock(TLocks* locks, const QString& Identificativo, TLockType Tipo, const QString& Info, bool AbortLockOp)
{
    if (!locks || !locks->Active())
        return false;
    if (Tipo != ltFull && Identificativo.isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione: StartLock"), QStringLiteral("Identificativo non assegnato!")},
                      QString(), MSG_KIND_ERRORE);
        return false;
    }
    // the work under this program's full lock, lost, goes no further: it stops as after
    // any failure, the loss told once
    const auto fullPerso = [locks, Tipo] { return Tipo != ltFull && locks->LockPerso(ltFull, QString()); };
    if (fullPerso())
        return false;
    const QString id = NormalizzaIdentificativoLock(Tipo, Identificativo);
    int esito = locks->StartLockTipo(Tipo, id, Info, 1000);
    if (fullPerso()) {
        if (esito == LOCK_CONCESSO)
            locks->EndLockTipo(Tipo, id, 1000);
        // told now, before the work says it stopped
        if (const QList<TLockPerso> persi = locks->PrendiAvvisoPersi(); !persi.isEmpty())
            ViewMessaggio(RigheLockPersi(persi), QString(), MSG_KIND_ATTENZIONE);
        return false;
    }
    bool liberati = false;
    if (esito != LOCK_CONCESSO && Tipo == ltFull && !fullLockSenzaLockPropri(locks, Info, esito, liberati)) {
        if (liberati)
            riprendiLockPropri(locks);
        return false;
    }
    if (esito == LOCK_CONCESSO)
        return true;
    bool ok = false;
    if (!erroreSenzaAttesa(*locks)) {
        ok = ExecuteLockForm(locks, id, Info, Tipo, 1000, AbortLockOp, StartLockCallBack);
        Ui().processEvents(false);
    }
    if (!ok && liberati)
        riprendiLockPropri(locks);
    return ok;
}

bool StartLock(const QString& Identificativo, TLockType Tipo, const QString& Info, bool AbortLockOp)
{
    return StartLock(Locks, Identificativo, Tipo, Info, AbortLockOp);
}

namespace {

QString dettagliAttesa(const TLocks& locks, const QString& primaRiga)
{
    QStringList righe;
    if (!primaRiga.isEmpty())
        righe << primaRiga;
    righe << QStringLiteral(" Attesa sincronizzazione semaforo: ") + locks.NomeTabellaSemaforo()
          << QStringLiteral(" Attesa lettura tabella: ") + locks.NomeTabellaLocks();
    return righe.join(QStringLiteral("\r\n"));
}

// The release, with the unlock window while it cannot be written.
bool rilasciaConAttesa(TLocks* locks, const QString& id, TLockType Tipo)
{
    if (locks->EndLockTipo(Tipo, id, 1000))
        return true;
    if (erroreSenzaAttesa(*locks))
        return false;
    QString riga;
    switch (Tipo) {
    case ltKey: riga = QStringLiteral("Identificativo: ") + id; break;
    case ltTabella: riga = QStringLiteral("Tabella: ") + id; break;
    case ltShareKey: riga = QStringLiteral("Identificativo condiviso: ") + id; break;
    case ltFull: riga = QStringLiteral("Full-Lock"); break;
    }
    const bool ok = ExecuteUnlockForm(locks, id, QStringLiteral("Attendere completamento operazione"),
                                      dettagliAttesa(*locks, riga), 250, true, EndLockCallBack, Tipo);
    if (!ok && !locks->ErroreDiPermesso())
        chiediChiusura();
    if (InterfacciaAttiva)
        Ui().processEvents(false);
    return ok;
}

} // namespace

bool EndLock(TLocks* locks, const QString& Identificativo, TLockType Tipo)
{
    if (!locks || !locks->Active())
        return false;
    const bool ok = rilasciaConAttesa(locks, NormalizzaIdentificativoLock(Tipo, Identificativo), Tipo);
    // what was let go for the full lock is taken again once that lock is over
    if (Tipo == ltFull)
        riprendiLockPropri(locks);
    return ok;
}

bool EndLock(const QString& Identificativo, TLockType Tipo)
{
    return EndLock(Locks, Identificativo, Tipo);
}

bool PassaLock(const QString& Vecchia, const QString& Nuova, const QString& Info, bool AbortLockOp,
               const QString& Prossima)
{
    if (!Locks || !Locks->Active())
        return false;
    if (!Vecchia.isEmpty() && !Nuova.isEmpty()) {
        const int esito = Locks->PassaLockKey(
            NormalizzaIdentificativoLock(ltKey, Vecchia), NormalizzaIdentificativoLock(ltKey, Nuova), Info, 1000,
            Prossima.isEmpty() ? QString() : NormalizzaIdentificativoLock(ltKey, Prossima));
        if (esito == LOCK_CONCESSO)
            return true;
        // the old key is released; the new one waits in the lock window as any other
        if (esito != LOCK_ERRORE)
            return StartLock(Nuova, ltKey, Info, AbortLockOp);
    }
    if (!Vecchia.isEmpty() && !EndLock(Vecchia, ltKey) && !Locks->ErroreDefinitivo().isEmpty())
        return false;
    return StartLock(Nuova, ltKey, Info, AbortLockOp);
}

bool EndLockSenzaAvviso(const QString& Identificativo, TLockType Tipo)
{
    if (!Locks || !Locks->Active())
        return false;
    return Locks->EndLockTipo(Tipo, NormalizzaIdentificativoLock(Tipo, Identificativo), 1000);
}

namespace {

QStringList righePersi(TLocks& locks, const QStringList& Identificativi, TLockType Tipo)
{
    // what was not told yet is told here; a lock whose loss was told before is named again
    QList<TLockPerso> persi = locks.PrendiAvvisoPersi();
    for (const QString& id : Identificativi)
        if (const TLockPerso* p = locks.LockPerso(Tipo, NormalizzaIdentificativoLock(Tipo, id)))
            if (std::none_of(persi.cbegin(), persi.cend(), [p](const TLockPerso& q) {
                    return SezioneLock(q.Tipo, q.Identificativo) == SezioneLock(p->Tipo, p->Identificativo);
                }))
                persi << *p;
    return RigheLockPersi(persi);
}

} // namespace

bool ControllaLockPropri(const QStringList& Identificativi, TLockType Tipo, QStringList* Righe)
{
    if (!Locks || !Locks->Active())
        return true;
    bool perso = false;
    for (const QString& id : Identificativi)
        perso = perso || (!id.isEmpty() && Locks->LockPerso(Tipo, NormalizzaIdentificativoLock(Tipo, id)));
    if (!perso)
        return true;
    if (Righe)
        *Righe = righePersi(*Locks, Identificativi, Tipo);
    return false;
}

bool ConfermaLockPropri(const QStringList& Identificativi, TLockType Tipo, QStringList* Righe)
{
    if (!Locks || !Locks->Active())
        return true;
    if (!Locks->ConfermaLockPropri(kTimeOutRilascio)) {
        if (!Righe) {
            erroreSenzaAttesa(*Locks);
        } else if (!Locks->ErroreDefinitivo().isEmpty()) {
            *Righe = Locks->ErroreDefinitivo().split(QStringLiteral("\r\n"));
            Locks->SetErroreDefinitivoMostrato();
        } else {
            *Righe = QStringList{QStringLiteral("La lista dei lock ") + Locks->NomeTabellaLocks()
                                 + QStringLiteral(" è occupata da un'altra postazione: riprovare tra qualche istante.")};
        }
        return false;
    }
    return ControllaLockPropri(Identificativi, Tipo, Righe);
}

bool RimuoviUserLocks(TLocks* locks)
{
    if (!locks || !locks->Active())
        return false;
    if (locks->RimuoviUser(1000))
        return true;
    if (erroreSenzaAttesa(*locks))
        return false;
    const bool ok = ExecuteUnlockForm(
        locks, QString(), QStringLiteral("Attendere completamento operazione"), dettagliAttesa(*locks, QString()), 250,
        true, [](TLockFormDati& form) { return form.Locks->RimuoviUser(0) || rifiutato(form); }, ltKey);
    if (!ok && !locks->ErroreDiPermesso())
        chiediChiusura();
    if (InterfacciaAttiva)
        Ui().processEvents(false);
    return ok;
}

TTabelleTrattenute::TTabelleTrattenute()
{
    if (Locks && Locks->Active()) {
        m_locks = Locks;
        m_locks->InizioTabelleTrattenute();
    }
}

TTabelleTrattenute::~TTabelleTrattenute()
{
    if (m_locks && m_locks == Locks)
        m_locks->TermineTabelleTrattenute(kTimeOutRilascio);
}

bool TTabelleTrattenute::Conferma(QStringList* Righe) const
{
    if (!m_locks || m_locks != Locks)
        return true;
    return ConfermaLockPropri(m_locks->TabelleTrattenute(), ltTabella, Righe);
}

void SetLocksActive(bool Value)
{
    if (Locks)
        Locks->SetActive(Value);
}

bool SegnaScritturaDatabase(const QString& Identificativo, TLockType Tipo, bool InCorso)
{
    if (!Locks || !Locks->Active())
        return true;
    return Locks->SegnaScrittura(Tipo, NormalizzaIdentificativoLock(Tipo, Identificativo), InCorso, 1000);
}

QStringList TitolariScritturaDatabase()
{
    if (!Locks || !Locks->Active())
        return {};
    IniFile elenco;
    if (!Locks->LeggiElenco(elenco, 1000))
        return {};
    return VociScrittura(elenco);
}

bool StartLockTabellaDB(const QString& NomeTabella, const QString& Info, bool AbortLockOp)
{
    if (!Locks || !Locks->Active())
        return true;
    return StartLock(NomeTabella, ltTabella, Info, AbortLockOp);
}

bool EndLockTabellaDB(const QString& NomeTabella)
{
    if (!Locks || !Locks->Active())
        return true;
    return EndLock(NomeTabella, ltTabella);
}

bool StartLockTabelleDB(const QStringList& NomiTabelle, const QString& Info, bool AbortLockOp)
{
    if (!Locks || !Locks->Active())
        return true;
    // the locks taken before a refusal stay held: the caller releases the whole list
    for (const QString& nome : NomiTabelle)
        if (!StartLock(nome, ltTabella, Info, AbortLockOp))
            return false;
    return true;
}

bool EndLockTabelleDB(const QStringList& NomiTabelle)
{
    if (!Locks || !Locks->Active())
        return true;
    for (const QString& nome : NomiTabelle)
        if (!EndLock(nome, ltTabella))
            return false;
    return true;
}

// ---------------------------------------------------------------- the retry windows

bool StartLockCallBack(TLockFormDati& form)
{
    form.Righe.clear();
    if (!form.Locks)
        return false;
    try {
        const int r = form.Locks->StartLockTipo(form.LockType, form.Item, form.Info, 0);
        if (r == LOCK_CONCESSO || (r == LOCK_ERRORE && rifiutato(form)))
            return true;
        IniFile elenco;
        if (r == LOCK_ERRORE && !form.Locks->ErroreDefinitivo().isEmpty())
            form.Righe = form.Locks->ErroreDefinitivo().split(QStringLiteral("\r\n"));
        else if (r == LOCK_ERRORE || form.Locks->LeggiElenco(elenco, kTimeOutRilascio))
            form.Righe = RigheLockRifiutato(elenco, form.LockType, form.Item, r, form.Locks->NomeTabellaSemaforo());
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
    }
    return false;
}

bool EndLockCallBack(TLockFormDati& form)
{
    try {
        return form.Locks && (form.Locks->EndLockTipo(form.LockType, form.Item, 0) || rifiutato(form));
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        return false;
    }
}

bool ExecuteLockForm(TLocks* locks, const QString& Item, const QString& Info, TLockType LockType, int Intervallo,
                     bool AbortLockOp, const TCallBackLock& CallBack)
{
    if (!CallBack)
        return false;
    try {
        TLockFormDati form;
        form.Item = Item;
        form.Info = Info;
        form.LockType = LockType;
        form.Locks = locks;
        // the first attempt fills the list the window shows
        if (CallBack(form))
            return finito(form);
        for (;;) {
            UiRetry attesa;
            attesa.title = PrgConf.AppInfo.Titolo;
            attesa.lines = form.Righe;
            attesa.intervalMs = Intervallo;
            if (Ui().retry(attesa, [&] {
                    ++form.Count;
                    return CallBack(form);
                }))
                return finito(form);
            if (AbortLockOp) {
                if (ViewQueryMessaggioSemplice(QStringLiteral("Interrompere l'operazione?"), QString(),
                                               MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
                    == MR_YES)
                    return false;
            } else if (ViewQueryMessaggioRigheSemplice(
                           {QStringLiteral("L'interruzione di questa operazione può provocare la perdita dei dati."),
                            QStringLiteral("Si vuole procedere comunque?")},
                           QString(), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_NO)
                       == MR_YES) {
                chiediChiusura();
                return false;
            }
            // No: the window stays and the attempts go on
        }
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezione(QStringLiteral("ExecuteLockForm"));
        return false;
    }
}

bool ExecuteUnlockForm(TLocks* locks, const QString& Item, const QString& Info, const QString& Dettagli,
                       int Intervallo, bool AbortVisible, const TCallBackLock& CallBack, TLockType LockType)
{
    Q_UNUSED(AbortVisible);
    if (!CallBack)
        return false;
    try {
        TLockFormDati form;
        form.Item = Item;
        form.Info = Info;
        form.LockType = LockType;
        form.Locks = locks;
        UiRetry spec;
        spec.title = PrgConf.AppInfo.Titolo;
        spec.lines << QStringLiteral("  ") + Info;
        spec.lines << Dettagli.split(QStringLiteral("\r\n"));
        spec.intervalMs = Intervallo;
        for (;;) {
            if (Ui().retry(spec, [&] {
                    ++form.Count;
                    return CallBack(form);
                }))
                return finito(form);
            if (ViewQueryMessaggioRigheSemplice(
                    {QStringLiteral("L'applicazione verrà chiusa."),
                     QStringLiteral("L'interruzione di questa operazione può provocare la perdita dei dati."),
                     QStringLiteral("Si vuole procedere comunque?")},
                    QString(), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_NO)
                == MR_YES)
                return false;
        }
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezione(QStringLiteral("ExecuteUnlockForm"));
        return false;
    }
}

bool FileInUseWF(const QString& NomeFile, int IntervalloSecondi, const QStringList& Righe)
{
    try {
        UiRetry spec;
        spec.title = QStringLiteral("Attendere completamento operazioni");
        spec.lines = Righe;
        if (spec.lines.isEmpty())
            spec.lines = QStringList{QStringLiteral("Il file: \"") + NomeFile
                                         + QStringLiteral("\" è già in uso da un altro utente o programma."),
                                     QString(), QStringLiteral("Chiudere il programma che sta utilizzando il file.")};
        spec.intervalMs = (IntervalloSecondi > 0 ? IntervalloSecondi : 1) * 1000;
        return !Ui().retry(spec, [&NomeFile] { return !IsFileInUse(NomeFile); });
    } catch (...) {
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezione(QStringLiteral("FileInUseWF"));
        return true;
    }
}
