#include "telematic/AggiornamentoControlli.h"

#include "database/LibDBApi.h"
#include "database/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibUtils.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"
#include "telematic/ControlloTelematico.h"

#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString SITO_AGENZIA = QStringLiteral("Sito: Controlli telematici - Agenzia delle Entrate");
const QString SUFFISSO_SCARICO = QStringLiteral(".scarico");

QString CartellaControlli()
{
    QString c = PrgConf.Dirs.ControlliTelematici;
    if (!c.isEmpty() && !c.endsWith(QLatin1Char('/')))
        c += QLatin1Char('/');
    return c;
}

bool Supporto(const QString& nome)
{
    return nome.compare(QString::fromLatin1(ARCHIVIO_SUPPORTO_CONTROLLI), Qt::CaseInsensitive) == 0;
}

// An archive of a module: deleted unless it is the support archive all modules share.
void EliminaArchivio(const QString& nome)
{
    const QString n = NomeFileLocaleDaUrl(nome);
    if (n.isEmpty() || Supporto(n))
        return;
    QFile::remove(CartellaControlli() + n);
}

// key (lower case) -> value of one line of the agency's files.
QHash<QString, QString> CoppieRiga(const QString& riga)
{
    QString t = riga;
    for (const QChar c : {QLatin1Char('"'), QLatin1Char('['), QLatin1Char(']'), QLatin1Char('{'), QLatin1Char('}')})
        t.remove(c);
    QHash<QString, QString> coppie;
    for (const QString& pezzo : t.split(QLatin1Char(','))) {
        const qsizetype p = pezzo.indexOf(QLatin1Char(':'));
        if (p < 0)
            continue;
        const QString chiave = pezzo.left(p).trimmed().toLower();
        QString valore = pezzo.mid(p + 1).trimmed();
        if (chiave == QStringLiteral("https"))
            valore = QStringLiteral("https:") + valore;
        if (!coppie.contains(chiave))
            coppie.insert(chiave, valore);
    }
    return coppie;
}

QStringList ArchiviRiga(const TRigaControlli& r)
{
    QStringList a;
    for (const QString& n : r.nomejar.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        a << n.trimmed();
    return a;
}

const TRigaControlli* RigaTabella(const QVector<TRigaControlli>& tabella, const QString& codice)
{
    for (const TRigaControlli& r : tabella)
        if (r.key1.trimmed().compare(codice, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

bool ArchivioPresente(const QString& nome)
{
    const QString n = NomeFileLocaleDaUrl(nome);
    return !n.isEmpty() && QFileInfo(CartellaControlli() + n).isFile();
}

QString NomeTabellaControlli()
{
    return GetNomeTabella(ID_RES_CONTROLLI_TELEMATICI, meNessuno);
}

QStringList RigheTesto(const QString& testo)
{
    QString t = testo;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList righe = t.split(QLatin1Char('\n'));
    while (!righe.isEmpty() && righe.last().trimmed().isEmpty())
        righe.removeLast();
    return righe;
}

} // namespace

bool LeggiRecordControllo(const QString& Riga, TRecordControllo& Record)
{
    const QHash<QString, QString> c = CoppieRiga(Riga);
    Record = {};
    Record.CodiceFornitura = c.value(QStringLiteral("codicefornitura"));
    Record.Descrizione = c.value(QStringLiteral("descrizione"));
    Record.Link1 = c.value(QStringLiteral("link"));
    Record.Link2 = c.value(QStringLiteral("https"));
    Record.MainControllo = c.value(QStringLiteral("maincontrollo"));
    Record.MainDiagnostico = c.value(QStringLiteral("maindiagnostico"));
    Record.NomeFileJar1 = NomeFileLocaleDaUrl(Record.Link1);
    Record.NomeFileJar2 = NomeFileLocaleDaUrl(Record.Link2);
    return !Record.CodiceFornitura.isEmpty() && !Record.Descrizione.isEmpty() && !Record.Link1.isEmpty();
}

bool LeggiRecordIndice(const QString& Riga, TRecordIndice& Record)
{
    const QHash<QString, QString> c = CoppieRiga(Riga);
    Record = {};
    Record.CodiceFornitura = c.value(QStringLiteral("codicefornitura"));
    Record.DataPubblicazione = ConvertiDataIndice(c.value(QStringLiteral("datapubblicazione")));
    Record.OraPubblicazione = c.value(QStringLiteral("orapubblicazione")).remove(QRegularExpression(QStringLiteral("\\D")));
    Record.Link1 = c.value(QStringLiteral("link"));
    Record.Link2 = c.value(QStringLiteral("https"));
    Record.Versione = c.value(QStringLiteral("versione"));
    Record.DataVersione = ConvertiDataIndice(c.value(QStringLiteral("dataversione")));
    Record.NomeFileJar1 = NomeFileLocaleDaUrl(Record.Link1);
    Record.NomeFileJar2 = NomeFileLocaleDaUrl(Record.Link2);
    return !Record.CodiceFornitura.isEmpty() && !Record.DataPubblicazione.isEmpty()
           && !Record.OraPubblicazione.isEmpty() && !Record.Link1.isEmpty();
}

QString ConvertiDataIndice(const QString& Data)
{
    QString d = Data.trimmed();
    if (d.contains(QLatin1Char('/'))) {
        const QStringList p = d.split(QLatin1Char('/'));
        if (p.size() == 3) {
            const QDate data(p[2].toInt(), p[1].toInt(), p[0].toInt());
            if (data.isValid())
                d = data.toString(QStringLiteral("dd/MM/yyyy"));
        }
    }
    return DataToAAAAMMGG(d);
}

bool GetRecordIndice(const QString& Codice, const QStringList& Righe, TRecordIndice& Record)
{
    for (const QString& riga : Righe)
        if (LeggiRecordIndice(riga, Record) && Record.CodiceFornitura.compare(Codice, Qt::CaseInsensitive) == 0)
            return true;
    Record = {};
    return false;
}

bool GetRecordControllo(const QString& Codice, const QStringList& Righe, TRecordControllo& Record)
{
    for (const QString& riga : Righe)
        if (LeggiRecordControllo(riga, Record) && Record.CodiceFornitura.compare(Codice, Qt::CaseInsensitive) == 0)
            return true;
    Record = {};
    return false;
}

bool VerificaRigheFile(const QStringList& Righe)
{
    for (const QString& r : Righe) {
        const QString t = r.trimmed();
        if (!t.startsWith(QLatin1Char('{')) || !t.endsWith(QLatin1Char('}')))
            return false;
    }
    return true;
}

bool CheckValidFileJar(const QString& NomeFile)
{
    QFile f(NomeFile);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly)) {
        ViewMessaggioTesto(QStringLiteral("CheckValidFileJar"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    return f.read(2) == "PK";
}

QString NomeFileLocaleDaUrl(const QString& Url)
{
    const QUrl url(Url.trimmed());
    QString nome = url.isValid() ? url.path() : Url.trimmed();
    nome = nome.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (nome.startsWith(QLatin1Char('.')))
        nome.remove(0, 1);
    if (nome.endsWith(SUFFISSO_SCARICO, Qt::CaseInsensitive))
        return QString();
    return nome;
}

int ConfrontaVersioneControllo(const QString& A, const QString& B)
{
    static const QRegularExpression separatori(QStringLiteral("[^0-9A-Za-z]+"));
    const QStringList a = A.trimmed().split(separatori, Qt::SkipEmptyParts);
    const QStringList b = B.trimmed().split(separatori, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QString pa = a.value(i, QStringLiteral("0"));
        const QString pb = b.value(i, QStringLiteral("0"));
        bool okA = false;
        bool okB = false;
        const qulonglong na = pa.toULongLong(&okA);
        const qulonglong nb = pb.toULongLong(&okB);
        const int c = okA && okB ? (na < nb ? -1 : na > nb ? 1 : 0) : pa.compare(pb, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

QVector<TRigaControlli> LeggiTabellaControlli()
{
    QVector<TRigaControlli> righe;
    const QString tabella = NomeTabellaControlli();
    if (tabella.isEmpty() || !EsisteTabella(tabella, false))
        return righe;
    TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella), false, QString(), false);
    if (!q)
        return righe;
    auto campo = [q](const char* nome) {
        TField* f = q->FindField(QString::fromLatin1(nome));
        return f ? f->AsString().trimmed() : QString();
    };
    for (q->First(); !q->Eof(); q->Next())
        righe.push_back({campo("key1"), campo("descrizione"), campo("nomejar"), campo("classecontrollo"),
                         campo("classevisualizza"), campo("datapubblica"), campo("versione"), campo("dataversione")});
    ChiudiDataSet(q);
    return righe;
}

bool ControlloDaAggiornare(const TRecordControllo& Controllo, const TRecordIndice& Indice,
                           const QVector<TRigaControlli>& Tabella, bool Dimensioni)
{
    const TRigaControlli* riga = RigaTabella(Tabella, Controllo.CodiceFornitura);
    if (!riga)
        return true;
    const bool nellIndice = Indice.CodiceFornitura.compare(Controllo.CodiceFornitura, Qt::CaseInsensitive) == 0
                            && !Indice.CodiceFornitura.isEmpty();
    if (nellIndice) {
        if (Indice.DataPubblicazione + Indice.OraPubblicazione > riga->datapubblica)
            return true;
        if (Indice.DataVersione > riga->dataversione)
            return true;
        if (ConfrontaVersioneControllo(Indice.Versione, riga->versione) > 0)
            return true;
    }
    for (const QString& n : {Controllo.NomeFileJar1, Controllo.NomeFileJar2})
        if (!n.isEmpty() && !ArchivioPresente(n))
            return true;
    for (const QString& n : ArchiviRiga(*riga))
        if (!ArchivioPresente(n))
            return true;
    if (Dimensioni) {
        for (const QString& link : {Controllo.Link1, Controllo.Link2}) {
            if (link.isEmpty())
                continue;
            const qint64 remota = GetDimensioneFileURL(link);
            const QString locale = CartellaControlli() + NomeFileLocaleDaUrl(link);
            const qint64 dimensione = QFileInfo(locale).isFile() ? QFileInfo(locale).size() : -1;
            if (remota != 0 && remota != dimensione)
                return true;
        }
        if (nellIndice)
            for (const QString& link : {Indice.Link1, Indice.Link2}) {
                if (link.isEmpty())
                    continue;
                const QString locale = CartellaControlli() + NomeFileLocaleDaUrl(link);
                if (!QFileInfo(locale).isFile())
                    continue;
                const qint64 remota = GetDimensioneFileURL(link);
                if (remota != 0 && remota != QFileInfo(locale).size())
                    return true;
            }
    }
    return false;
}

QString UrlGestioneControlliTelematici()
{
    const QString base = PrgConf.UpgradeInfo.UrlFileIni.trimmed();
    if (base.isEmpty())
        return QString();
    const QUrl url = QUrl::fromUserInput(base);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.resolved(QUrl(QStringLiteral("/uptxt/GestioneControlliTelematici.txt"))).toString();
}

// ---------------------------------------------------------------- the update

bool TAggiornamentoControlli::ScaricaAgenzia(const QString& url, QStringList& righe, QString& copia, bool silenzioso)
{
    righe.clear();
    const QString nomeLocale = NomeFileLocaleDaUrl(url);
    if (nomeLocale.isEmpty())
        return false;
    copia = CartellaControlli() + QFileInfo(nomeLocale).completeBaseName() + QStringLiteral(".txt");
    QFile::remove(copia);
    if (!GetInetFileURL(url, copia, {}, {SITO_AGENZIA}))
        return false;
    QFile f(copia);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    righe = RigheTesto(QString::fromUtf8(f.readAll()));
    if (!VerificaRigheFile(righe)) {
        righe.clear();
        if (!silenzioso)
            ViewMessaggioTesto(QStringLiteral("Server \"Agenzia Entrate\" non raggiungibile."), QString(),
                               MSG_KIND_ERRORE);
        return false;
    }
    return true;
}

bool TAggiornamentoControlli::LoadInfo(bool Silenzioso, bool Dimensioni)
{
    if (InCorso) {
        if (!Silenzioso)
            ViewMessaggioTesto(QStringLiteral("Attendere completamento operazioni"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    Voci.clear();
    RigheControlli.clear();
    RigheIndice.clear();
    Esclusi.clear();
    const QString url = UrlGestioneControlliTelematici();
    QString testo;
    QString errore;
    if (!url.isEmpty()) {
        if (Silenzioso)
            HTTPLeggiTesto(url, 5000, testo, errore);
        else
            HTTPReadString(url, 0, testo);
    }
    IniFile gestione;
    gestione.loadFromText(testo);
    const QString linkControlli = gestione.readString(QStringLiteral("Globale"), QStringLiteral("LinkControlli")).trimmed();
    const QString linkIndice = gestione.readString(QStringLiteral("Globale"), QStringLiteral("LinkIndice")).trimmed();
    const QString impossibile = QStringLiteral("Impossibile scaricare il file: GestioneControlliTelematici.txt");
    if (linkControlli.isEmpty()) {
        if (!Silenzioso)
            ViewMessaggio({QStringLiteral("Url controlli telematici non trovato"), impossibile}, QString(),
                          MSG_KIND_ERRORE);
        return false;
    }
    if (linkIndice.isEmpty()) {
        if (!Silenzioso)
            ViewMessaggio({QStringLiteral("Url indice controlli telematici non trovato"), impossibile}, QString(),
                          MSG_KIND_ERRORE);
        return false;
    }
    Esclusi = gestione.sectionKeys(QStringLiteral("ControlliDaEscludere"));
    if (!ScaricaAgenzia(linkControlli, RigheControlli, FileControlli, Silenzioso))
        return false;
    if (!ScaricaAgenzia(linkIndice, RigheIndice, FileIndice, Silenzioso) && Silenzioso)
        return false;

    const QVector<TRigaControlli> tabella = LeggiTabellaControlli();
    for (const QString& riga : RigheControlli) {
        TRecordControllo c;
        if (!LeggiRecordControllo(riga, c))
            continue;
        bool escluso = false;
        for (const QString& e : Esclusi)
            escluso = escluso || e.trimmed().compare(c.CodiceFornitura, Qt::CaseInsensitive) == 0;
        if (escluso)
            continue;
        TRecordIndice i;
        GetRecordIndice(c.CodiceFornitura, RigheIndice, i);
        TVoce v;
        v.Codice = c.CodiceFornitura;
        v.Descrizione = c.Descrizione;
        v.DaAggiornare = ControlloDaAggiornare(c, i, tabella, Dimensioni);
        Voci.push_back(v);
    }
    return true;
}

bool TAggiornamentoControlli::AggiornaModulo(TVoce& voce, const std::function<bool(const QString& Url)>& continua)
{
    TRecordControllo c;
    if (!GetRecordControllo(voce.Codice, RigheControlli, c))
        return true;
    TRecordIndice i;
    const bool nellIndice = GetRecordIndice(voce.Codice, RigheIndice, i);
    const QStringList link = nellIndice ? QStringList{i.Link1, i.Link2} : QStringList{c.Link1, c.Link2};
    QStringList nomi;
    for (const QString& l : link)
        if (!l.trimmed().isEmpty())
            nomi << NomeFileLocaleDaUrl(l);
    const QString elencoNomi = nomi.join(QLatin1Char(';'));
    const QString nonDisponibile = QStringLiteral("Download non disponibile: riprovare più tardi ") + elencoNomi;

    // Every archive first arrives under a temporary name; only when all are whole zip
    // archives do they replace the module's old ones.
    QStringList temporanei;
    auto scarta = [&temporanei] {
        for (const QString& t : temporanei)
            QFile::remove(t);
    };
    for (const QString& l : link) {
        if (l.trimmed().isEmpty())
            continue;
        if (StopRichiesto) {
            scarta();
            return false;
        }
        const QString nome = NomeFileLocaleDaUrl(l);
        if (nome.isEmpty()) {
            scarta();
            voce.Stato = nonDisponibile;
            return true;
        }
        const QString temporaneo = CartellaControlli() + nome + SUFFISSO_SCARICO;
        temporanei << temporaneo;
        QFile::remove(temporaneo);
        const bool scaricato = GetInetFileURL(
            l, temporaneo,
            [this, &voce, nome](const QString&, int ricevuti, int totale) {
                if (totale > 0)
                    voce.Stato = QStringLiteral("Download file: \"") + nome + QStringLiteral("\" ")
                                 + IntToStr(qint64(ricevuti) * 100 / totale) + QLatin1Char('%');
                return StopRichiesto ? -1 : 0;
            },
            {SITO_AGENZIA});
        if (!scaricato || !CheckValidFileJar(temporaneo)) {
            scarta();
            voce.Stato = nonDisponibile;
            if (!scaricato && continua && !continua(l))
                return false;
            return true;
        }
    }

    // The old archives go only now; the support archive is never one of them.
    for (const QString& n : {c.NomeFileJar1, c.NomeFileJar2})
        EliminaArchivio(n);
    if (nellIndice)
        for (const QString& n : {i.NomeFileJar1, i.NomeFileJar2})
            EliminaArchivio(n);
    const QVector<TRigaControlli> tabella = LeggiTabellaControlli();
    if (const TRigaControlli* riga = RigaTabella(tabella, voce.Codice))
        for (const QString& n : ArchiviRiga(*riga))
            EliminaArchivio(n);
    for (int k = 0; k < temporanei.size(); ++k) {
        const QString finale = CartellaControlli() + nomi.at(k);
        QFile::remove(finale);
        if (!QFile::rename(temporanei.at(k), finale)) {
            scarta();
            voce.Stato = nonDisponibile;
            return true;
        }
    }

    TUniTable* t = nullptr;
    try {
        t = ApriTabella(NomeTabellaControlli(), QStringLiteral("Aggiornamento tabella controlli telematici"), true,
                        false, true, true);
        if (!t)
            return false;
        if (t->Locate(QStringLiteral("key1"), voce.Codice, loCaseInsensitive))
            t->Edit();
        else
            t->Append();
        auto scrivi = [t](const char* campo, const QString& valore) {
            t->FieldByName(QString::fromLatin1(campo)).SetAsString(valore);
        };
        scrivi("key1", c.CodiceFornitura);
        scrivi("descrizione", c.Descrizione);
        scrivi("nomejar", elencoNomi);
        scrivi("classecontrollo", c.MainControllo);
        scrivi("classevisualizza", c.MainDiagnostico);
        scrivi("datapubblica", nellIndice ? i.DataPubblicazione + i.OraPubblicazione : QString());
        scrivi("versione", nellIndice ? i.Versione : QString());
        scrivi("dataversione", nellIndice ? i.DataVersione : QString());
        t->Post();
        UnlockTabella(t);
    } catch (...) {
        if (t) {
            if (t->State() == dsEdit || t->State() == dsInsert)
                t->Cancel();
            UnlockTabella(t);
        }
        LogEccezione(QStringLiteral("AggiornaControlliTelematici"));
        return false;
    }
    voce.Stato = QStringLiteral("Download completato ") + elencoNomi;
    voce.DaAggiornare = false;
    return true;
}

bool TAggiornamentoControlli::AggiornaControlliTelematici(const std::function<bool(const QString& Url)>& Continua)
{
    if (InCorso)
        return false;
    StopRichiesto = false;
    InCorso = true;
    bool completo = true;
    try {
        for (TVoce& v : Voci)
            v.Stato.clear();
        for (TVoce& v : Voci) {
            if (StopRichiesto) {
                completo = false;
                break;
            }
            if (v.DaAggiornare && !AggiornaModulo(v, Continua)) {
                completo = false;
                break;
            }
        }
    } catch (...) {
        completo = false;
        LogEccezione(QStringLiteral("AggiornaControlliTelematici"));
    }
    StopRichiesto = false;
    InCorso = false;
    return completo;
}

void TAggiornamentoControlli::EliminaControllo(const QString& Codice)
{
    TRecordControllo c;
    if (!GetRecordControllo(Codice, RigheControlli, c))
        return;
    EliminaArchivio(c.NomeFileJar1);
    EliminaArchivio(c.NomeFileJar2);
}

void TAggiornamentoControlli::ResetControlliTelematici()
{
    try {
        const QString tabella = NomeTabellaControlli();
        if (!tabella.isEmpty())
            SvuotaTabella(tabella, 0);
        for (const QFileInfo& f : QDir(CartellaControlli()).entryInfoList({QStringLiteral("*.jar")}, QDir::Files))
            EliminaArchivio(f.fileName());
    } catch (...) {
        LogEccezione(QStringLiteral("ResetControlliTelematici"));
    }
}

// ---------------------------------------------------------------- start-up and window

void CheckAggiornamentoControlliTelematici()
{
    try {
        if (PrgConf.AppInfo.SiglaTel.isEmpty())
            return;
        const QString tabella = NomeTabellaControlli();
        if (tabella.isEmpty() || !EsisteTabella(tabella, false))
            return;
        TAggiornamentoControlli a;
        if (!a.LoadInfo(true, false))
            return;
        bool daAggiornare = false;
        for (const auto& v : a.Voci)
            daAggiornare = daAggiornare || v.DaAggiornare;
        if (daAggiornare
            && ViewQueryMessaggioRigheSemplice({QStringLiteral("Attenzione: controlli telematici da aggiornare."),
                                                QString(), QStringLiteral("Procedere con l'aggiornamento?")},
                                               QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   == MR_YES)
            OpenAggiornamentoControlliTelematiciForm();
    } catch (...) {
        LogEccezione(QStringLiteral("CheckAggiornamentoControlliTelematici"));
    }
}

namespace {

class TAggCtrlTelemForm : public QDialog {
public:
    TAggCtrlTelemForm()
    {
        setObjectName(QStringLiteral("TAggCtrlTelemForm"));
        setWindowTitle(QStringLiteral("Aggiornamento controlli telematici"));
        auto* l = new QVBoxLayout(this);
        Lista = new QTreeWidget(this);
        Lista->setObjectName(QStringLiteral("Elenco controlli telematici"));
        Lista->setRootIsDecorated(false);
        Lista->setHeaderLabels({QStringLiteral("Codice"), QStringLiteral("Descrizione"),
                                QStringLiteral("Da aggiornare"), QStringLiteral("Stato")});
        l->addWidget(Lista);
        auto* bottoni = new QHBoxLayout;
        auto bottone = [&](const QString& testo, auto azione) {
            auto* b = new QPushButton(testo, this);
            b->setObjectName(testo);
            connect(b, &QPushButton::clicked, this, azione);
            bottoni->addWidget(b);
            return b;
        };
        bottone(QStringLiteral("Verifica"), [this] { Verifica(); });
        Aggiorna = bottone(QStringLiteral("Aggiorna"), [this] { AggiornaOInterrompi(); });
        bottone(QStringLiteral("Elimina controllo"), [this] { Elimina(); });
        auto* riscarica = bottone(QStringLiteral("Riscarica controlli"), [this] { Riscarica(); });
        riscarica->setToolTip(QStringLiteral("Riscarica tutti i controlli"));
        bottone(QStringLiteral("Apri file controlli"), [this] { Apri(m_a.FileControlli); });
        bottone(QStringLiteral("Apri file indice"), [this] { Apri(m_a.FileIndice); });
        bottone(QStringLiteral("Apri cartella controlli"), [] { RunShellOpen(CartellaControlli()); });
        l->addLayout(bottoni);
        Stato = new QLabel(this);
        l->addWidget(Stato);
        resize(800, 500);
    }

    static void Apri(const QString& file)
    {
        if (!file.isEmpty() && QFileInfo::exists(file))
            RunShellOpen(file);
    }
    void Verifica()
    {
        if (m_a.InCorso) {
            ViewMessaggioTesto(QStringLiteral("Attendere completamento operazioni"), QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        try {
            m_a.LoadInfo();
        } catch (...) {
            LogEccezione(QStringLiteral("LoadInfo"));
        }
        Mostra();
    }
    void Mostra()
    {
        Lista->clear();
        for (const auto& v : m_a.Voci)
            new QTreeWidgetItem(Lista, {v.Codice, v.Descrizione, v.DaAggiornare ? QStringLiteral("Si") : QString(),
                                        v.Stato});
        if (Lista->topLevelItemCount() > 0)
            Lista->setCurrentItem(Lista->topLevelItem(0));
        Stato->setText(QStringLiteral("Totale controlli: ") + IntToStr(Lista->topLevelItemCount()));
    }
    void AggiornaOInterrompi()
    {
        if (m_a.InCorso) {
            if (ViewQueryMessaggioSemplice(QStringLiteral("Interrompere l'operazione corrente?"), QString(),
                                           MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
                == MR_YES)
                m_a.StopRichiesto = true;
            return;
        }
        if (m_a.Voci.isEmpty())
            Verifica();
        if (m_a.Voci.isEmpty())
            return;
        Aggiorna->setText(QStringLiteral("Interrompi"));
        const bool completo = m_a.AggiornaControlliTelematici([](const QString& url) {
            return ViewQueryMessaggioRigheSemplice({QStringLiteral("Impossibile effettuare il download del file:"), url,
                                                    QStringLiteral("Continuare con l'operazione")},
                                                   QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   == MR_YES;
        });
        Aggiorna->setText(QStringLiteral("Aggiorna"));
        Mostra();
        if (completo)
            ViewMessaggioTesto(QStringLiteral("Aggiornamento controlli telematici completato"), QString(),
                               MSG_KIND_INFORMAZIONE);
    }
    void Elimina()
    {
        QTreeWidgetItem* i = Lista->currentItem();
        if (!i)
            return;
        if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Attenzione: il controllo "), i->text(1),
                                             QStringLiteral("verrà cancellato."),
                                             QStringLiteral("Procedere con l'operazione?")},
                                            QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
            == MR_NO)
            return;
        m_a.EliminaControllo(i->text(0));
        Verifica();
    }
    void Riscarica()
    {
        if (m_a.InCorso) {
            ViewMessaggioTesto(QStringLiteral("Attendere completamento operazioni"), QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Attenzione: verranno riscaricati tutti i controlli telematici."),
                                             QString(), QStringLiteral("Procedere con l'operazione?")},
                                            QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
            != MR_YES)
            return;
        m_a.ResetControlliTelematici();
        Verifica();
    }

    QTreeWidget* Lista;
    QPushButton* Aggiorna;
    QLabel* Stato;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        if (!m_caricato) {
            m_caricato = true;
            QMetaObject::invokeMethod(this, [this] { Verifica(); }, Qt::QueuedConnection);
        }
    }

private:
    TAggiornamentoControlli m_a;
    bool m_caricato = false;
};

} // namespace

void OpenAggiornamentoControlliTelematiciForm()
{
    const QString lock = QStringLiteral("Lock_Agg_Ctrl_Telem");
    if (!StartLockOperazione(lock, QStringLiteral("Aggiornamento tabella controlli telematici"), true))
        return;
    try {
        const QString tabella = NomeTabellaControlli();
        if (tabella.isEmpty() || !EsisteTabella(tabella, false)) {
            ViewMessaggioTesto(QStringLiteral("Tabella non trovata: ") + tabella, QString(), MSG_KIND_INFORMAZIONE);
        } else {
            TAggCtrlTelemForm form;
            Ui().exec(form);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("OpenAggiornamentoControlliTelematiciForm"));
    }
    EndLockOperazione(lock);
}
