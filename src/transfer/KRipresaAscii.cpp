#include "transfer/KRipresaAscii.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockUtils.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

namespace {

constexpr int ID_RES_DICHIARANTI = 3;
constexpr int ID_RES_MAX_RIPRESA = 100;

// The take-over stopped without an error of its own (a refused lock, a table id
// without a table): nothing is kept, and the operator is told so.
class EInterruzioneRipresa : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EInterruzioneRipresa"); }
};

QString sezione(int id)
{
    return QLatin1Char('[') + IntToStr(id) + QLatin1Char(']');
}

// The name of a "NAME=VALUE" line as written; a line without "=" names nothing.
bool nomeValore(const QString& riga, QString& nome, QString& valore)
{
    const qsizetype p = riga.indexOf(QLatin1Char('='));
    if (p < 0)
        return false;
    nome = riga.left(p);
    valore = riga.mid(p + 1);
    return true;
}

bool isImporto(const TField& f)
{
    return f.DataType() == ftFloat || ((f.DataType() == ftBCD || f.DataType() == ftFMTBcd) && f.Size() > 0);
}

// Closes the table and releases its lock on every path.
struct TTabellaAperta {
    TUniTable* t = nullptr;
    ~TTabellaAperta() { UnlockTabella(t); }
};

// Keys a statement at most in the condition that reads a run of rows' own (SQLite takes
// 32,766 values a statement); a longer run reads the whole table.
constexpr qsizetype MAX_CHIAVI_LETTURA = 500;

// Whether the table has key1, by which a run of rows reads its own.
bool conKey1(const QString& nome)
{
    if (UniDB && UniDB->Connessione())
        for (const TFieldDef& d : UniDB->Connessione()->ColonneTabella(nome))
            if (d.Name.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

// Reads into the open table only the rows of these keys: a row is looked for by key1
// (its finders compare texts exactly, the engine's test without regard to case takes in
// as many rows or more), so each run costs its own rows, not the whole table's. Without
// key1, or with too many keys, the whole table.
void leggiRigheDelleChiavi(TUniTable& t, bool perKey1, const QSet<QString>& chiavi)
{
    t.FilterSQL.clear();
    t.Params.clear();
    if (perKey1 && !chiavi.isEmpty() && chiavi.size() <= MAX_CHIAVI_LETTURA) {
        const TIstruzioneSQL c = SQLCondizioneTestoIn(QStringLiteral("key1"), QStringList(chiavi.cbegin(), chiavi.cend()));
        // a row without key1 reads as an empty one
        t.FilterSQL = chiavi.contains(QString()) ? c.Testo + QStringLiteral(" or key1 is null") : c.Testo;
        t.Params = c.Parametri;
    }
    ReExecuteDataSetOnError(&t);
}

// The table of a run of rows, with only the rows of its keys.
TUniTable* apriTabellaRipresa(const QString& nome, const QSet<QString>& chiavi)
{
    TUniTable* t = ApriTabella(nome, QString::fromLatin1(LOCK_RIPRESA_ASCII), false, true, true, false);
    if (!t)
        throw EInterruzioneRipresa(QStringLiteral("Tabella non disponibile: ") + nome);
    try {
        leggiRigheDelleChiavi(*t, conKey1(nome), chiavi);
    } catch (...) {
        UnlockTabella(t);
        throw;
    }
    return t;
}

// Moves to the first row whose fields hold exactly these values. Looked up without its
// element number, the declarant's first stored row is the one of the lowest element:
// the order in which a server hands rows out changes as rows are written.
bool trovaRiga(TDataSet& ds, const QStringList& campi, const QStringList& valori)
{
    const TField* key2 = campi.contains(QStringLiteral("key2")) ? nullptr : ds.FindField(QStringLiteral("key2"));
    TBookmark migliore = 0;
    double elementoMigliore = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        bool uguale = true;
        for (int i = 0; i < campi.size() && uguale; ++i) {
            const TField* f = ds.FindField(campi[i]);
            uguale = f && f->AsString() == valori[i];
        }
        if (!uguale)
            continue;
        if (!key2)
            return true;
        const double elemento = key2->AsFloat();
        if (migliore == 0 || elemento < elementoMigliore) {
            migliore = ds.GetBookmark();
            elementoMigliore = elemento;
        }
    }
    return migliore != 0 && ds.GotoBookmark(migliore);
}

// The highest progressive (key3) of the table, as a whole number; 0 when it has none.
int massimoProgressivo(const QString& tabella)
{
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key3")}) + SQLFrom(tabella), false, QString(), false);
    if (!q)
        GeneraEccezione(QStringLiteral("Impossibile leggere i progressivi della tabella ") + tabella);
    int massimo = 0;
    for (q->First(); !q->Eof(); q->Next())
        massimo = qMax(massimo, StrToIntDef(q->Fields(0).AsString().trimmed(), 0));
    ChiudiDataSet(q);
    return massimo;
}

// The rows of an open table by key1, read once: a record of a registry file finds its
// row as trovaRiga would, without walking the table.
class TRighePerChiave {
public:
    explicit TRighePerChiave(TDataSet& ds)
        : m_ds(ds), m_key1(ds.FindField(QStringLiteral("key1"))), m_key2(ds.FindField(QStringLiteral("key2")))
    {
        if (!m_key1 || !ds.Active())
            return;
        for (ds.First(); !ds.Eof(); ds.Next())
            m_righe[m_key1->AsString()].append(ds.RecNo());
    }
    // On the key's row: its first, or that of its lowest element.
    bool Trova(const QString& chiave)
    {
        const auto r = m_righe.constFind(chiave);
        if (r == m_righe.constEnd())
            return false;
        int migliore = r->first();
        if (m_key2) {
            double elementoMigliore = 0;
            for (const int n : *r) {
                m_ds.SetRecNo(n);
                const double elemento = m_key2->AsFloat();
                if (n == r->first() || elemento < elementoMigliore) {
                    migliore = n;
                    elementoMigliore = elemento;
                }
            }
        }
        m_ds.SetRecNo(migliore);
        return true;
    }
    // The row just appended (the current one), under the key it was written with.
    void Aggiunta()
    {
        if (m_key1)
            m_righe[m_key1->AsString()].append(m_ds.RecNo());
    }

private:
    TDataSet& m_ds;
    const TField* m_key1;
    const TField* m_key2;
    QHash<QString, QVector<int>> m_righe; // record numbers, in the table's order
};

QString chiaveRecordAU(const QStringList& Record)
{
    return TRipresaAscii::GetCampoTxt(&Record, QStringLiteral("key1"), QString()).toUpper().trimmed();
}

// A record of a registry file written into its row, found or appended.
void ripresaRecordAU(TUniTable& t, TRighePerChiave& righe, const QStringList& Record)
{
    const QString k = chiaveRecordAU(Record);
    if (k.isEmpty())
        return;
    const bool nuova = !righe.Trova(k);
    if (!nuova)
        t.Edit();
    else if (k != QLatin1String(CF_NULLO_AU))
        t.Append();
    else
        return;
    QString nome;
    QString valore;
    for (qsizetype i = 1; i < Record.size(); ++i) {
        if (!nomeValore(Record[i], nome, valore))
            continue;
        const QString n = nome.trimmed();
        TField* f = n.isEmpty() ? nullptr : t.FindField(n);
        if (!f)
            continue;
        // the value of the first line whose name, as written, is the trimmed name
        QString v;
        QString altroNome;
        QString altroValore;
        for (qsizetype j = 1; j < Record.size(); ++j)
            if (nomeValore(Record[j], altroNome, altroValore) && altroNome.compare(n, Qt::CaseInsensitive) == 0) {
                v = altroValore.toUpper().trimmed();
                break;
            }
        if (!v.isEmpty())
            f->SetAsString(v);
        else if (IsTipoNumerico(f->DataType()))
            f->SetAsString(QStringLiteral("0"));
        else if (IsTipoTesto(f->DataType()))
            f->SetAsString(QString());
        else
            f->Clear();
    }
    if (TField* u = t.FindField(QStringLiteral("username")))
        u->SetAsString(TRipresaAscii::UserNameRipresa());
    try {
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
    if (nuova)
        righe.Aggiunta();
}

void messaggioInterruzione(const QString& file, const QString& causa)
{
    ViewMessaggio({QStringLiteral("Ripresa dati interrotta: nessun dato del file è stato importato."), causa,
                   QStringLiteral("File: ") + file},
                  QString(), MSG_KIND_ATTENZIONE);
}

} // namespace

QString TRipresaAscii::UserNameRipresa()
{
    return QStringLiteral("trv-imp-ascii-") + PrgConf.AppInfo.Sigla;
}

QStringList TRipresaAscii::LeggiRighe(const QString& NomeFile)
{
    QFile f(NomeFile);
    if (!f.open(QIODevice::ReadOnly))
        GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + NomeFile, QStringLiteral("LeggiRighe"));
    const QByteArray dati = f.readAll();
    QString testo;
    if (dati.startsWith("\xEF\xBB\xBF"))
        testo = QString::fromUtf8(dati.mid(3));
    else if (dati.startsWith("\xFF\xFE") || dati.startsWith("\xFE\xFF")) {
        QStringDecoder d(dati.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        testo = d(dati.mid(2));
    } else
        testo = Cp1252::decode(dati);
    // CR LF, CR or LF end a line; a final line break opens none
    QStringList righe;
    qsizetype inizio = 0;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        righe << testo.mid(inizio, i - inizio);
        if (c == QLatin1Char('\r') && i + 1 < testo.size() && testo.at(i + 1) == QLatin1Char('\n'))
            ++i;
        inizio = i + 1;
    }
    if (inizio < testo.size())
        righe << testo.mid(inizio);
    return righe;
}

QString TRipresaAscii::ValoreDopoUguale(const QString& Riga)
{
    const qsizetype p = Riga.indexOf(QLatin1Char('='));
    return (p < 0 ? Riga : Riga.mid(p + 1)).toUpper();
}

QString TRipresaAscii::GetCampoTxt(const QStringList* List, const QString& NomeCampo, const QString& DefaultValue)
{
    if (!List)
        return DefaultValue;
    QString nome;
    QString valore;
    for (const QString& r : *List)
        if (nomeValore(r, nome, valore) && nome.compare(NomeCampo, Qt::CaseInsensitive) == 0)
            return valore.isEmpty() ? DefaultValue : valore;
    return DefaultValue;
}

QStringList TRipresaAscii::cfDaRighe(const QStringList& Righe)
{
    QStringList cf;
    const QString tre = sezione(ID_RES_DICHIARANTI);
    for (qsizetype i = 0; i < Righe.size(); ++i) {
        if (Righe[i] != tre)
            continue;
        if (i + 1 >= Righe.size())
            GeneraEccezione(QStringLiteral("Il file termina con la riga \"[3]\" senza il codice fiscale del dichiarante"),
                            QStringLiteral("ListCFfromFile"));
        cf << ValoreDopoUguale(Righe[i + 1]);
    }
    return cf;
}

QStringList TRipresaAscii::ListCFfromFile(const QString& FileName)
{
    return cfDaRighe(LeggiRighe(FileName));
}

QHash<QString, QStringList> TRipresaAscii::blocchiDaRighe(const QStringList& Righe)
{
    const QString tre = sezione(ID_RES_DICHIARANTI);
    QHash<QString, QStringList> blocchi;
    QString cfCorsa;
    bool inCorsa = false;
    bool prima = false; // the run being read is its code's first
    for (qsizetype i = 0; i < Righe.size(); ++i) {
        if (Righe[i] == tre) {
            const QString cf = i + 1 < Righe.size() ? ValoreDopoUguale(Righe[i + 1]) : QString();
            // blocks of one code one after the other make one run
            if (!inCorsa || cf != cfCorsa) {
                inCorsa = true;
                cfCorsa = cf;
                prima = !blocchi.contains(cf);
                if (prima)
                    blocchi.insert(cf, QStringList());
            }
        }
        if (prima && !Righe[i].trimmed().isEmpty())
            blocchi[cfCorsa] << Righe[i];
    }
    return blocchi;
}

QStringList TRipresaAscii::ListRESfromFile(const QString& FileName, const QString& CF)
{
    return blocchiDaRighe(LeggiRighe(FileName)).value(CF.toUpper());
}

std::optional<QStringList> TRipresaAscii::ListExctractRes(const QStringList& List, int Numres, int& NumOfEle)
{
    NumOfEle = 0;
    const QString s = sezione(Numres);
    const qsizetype inizio = List.indexOf(s);
    if (inizio < 0)
        return std::nullopt;
    QStringList righe;
    qsizetype i = inizio;
    for (; i < List.size(); ++i) {
        if (List[i].startsWith(QLatin1Char('[')) && List[i] != s)
            break;
        if (List[i] == s)
            ++NumOfEle;
        righe << List[i];
    }
    PosizioneRiga = int(i);
    return righe;
}

std::optional<QStringList> TRipresaAscii::ListExctractFinal(const QStringList& List, int Numres)
{
    const QString s = sezione(Numres);
    const qsizetype inizio = List.indexOf(s, qMax(0, PosizioneRiga));
    if (inizio < 0)
        return std::nullopt;
    QStringList riga{List[inizio]};
    for (qsizetype i = inizio + 1; i < List.size(); ++i) {
        if (List[i].startsWith(QLatin1Char('['))) {
            PosizioneRiga = int(i);
            return riga;
        }
        riga << List[i];
    }
    return riga;
}

void TRipresaAscii::ripresaBlocco(const QStringList& Blocco)
{
    QString dichiarante; // the declarant whose row of the declarants' table was written
    QString tabellaDichiaranti;
    for (int n = ID_RES_DICHIARANTI; n <= ID_RES_MAX_RIPRESA; ++n) {
        int numOfEle = 0;
        PosizioneRiga = 0;
        if (!ListExctractRes(Blocco, n, numOfEle))
            continue;
        PosizioneRiga = 0;
        const QString tabella = GetNomeTabella(n, meEccezione);
        if (tabella.isEmpty())
            throw EInterruzioneRipresa(QStringLiteral("La tabella %1 non ha un nome nella definizione").arg(n));
        // one open table for the run of rows: located and written under its lock, and
        // closed before the section state is recomputed from the table
        QList<QStringList> righe;
        QSet<QString> chiavi;
        for (int e = 0; e < numOfEle; ++e) {
            std::optional<QStringList> riga = ListExctractFinal(Blocco, n);
            if (!riga)
                break;
            chiavi.insert(GetCampoTxt(&*riga, QStringLiteral("key1"), QString()).toUpper().trimmed());
            righe << std::move(*riga);
        }
        TTabellaAperta aperta;
        if (!righe.isEmpty())
            aperta.t = apriTabellaRipresa(tabella, chiavi);
        QString k1;
        for (const QStringList& r : std::as_const(righe)) {
            const QStringList* riga = &r;
            k1 = GetCampoTxt(riga, QStringLiteral("key1"), QString()).toUpper().trimmed();
            const QString k2 = GetCampoTxt(riga, QStringLiteral("key2"), QString()).toUpper();
            TUniTable& t = *aperta.t;
            const bool trovata = k2.isEmpty()
                                     ? trovaRiga(t, {QStringLiteral("key1")}, {k1})
                                     : trovaRiga(t, {QStringLiteral("key1"), QStringLiteral("key2")}, {k1, k2});
            if (trovata) {
                t.Edit();
                for (int c = 0; c < t.FieldCount(); ++c) {
                    TField& f = t.Fields(c);
                    if (f.FieldName().compare(QLatin1String("key3"), Qt::CaseInsensitive) == 0)
                        continue;
                    const QString v = GetCampoTxt(riga, f.FieldName(), QString()).toUpper().trimmed();
                    if (!v.isEmpty())
                        f.SetAsString(v);
                }
            } else {
                if (n == ID_RES_DICHIARANTI) {
                    if (!m_massimoProgressivo)
                        m_massimoProgressivo = t.FindField(QStringLiteral("key3")) ? massimoProgressivo(tabella) : 0;
                    m_ultimoProgressivo = *m_massimoProgressivo;
                }
                t.Append();
                for (int c = 0; c < t.FieldCount(); ++c) {
                    TField& f = t.Fields(c);
                    if (f.FieldName().compare(QLatin1String("key3"), Qt::CaseInsensitive) == 0) {
                        f.SetAsString(IntToStr(m_ultimoProgressivo + 1));
                        continue;
                    }
                    if (!f.IsNull() && !f.AsString().isEmpty())
                        continue;
                    const QString v = GetCampoTxt(riga, f.FieldName(), QString()).toUpper().trimmed();
                    if (!v.isEmpty())
                        f.SetAsString(v);
                    else if (isImporto(f))
                        f.SetAsString(QStringLiteral("0"));
                }
            }
            if (TField* u = t.FindField(QStringLiteral("username")))
                u->SetAsString(UserNameRipresa());
            try {
                t.Post();
            } catch (...) {
                t.Cancel();
                throw;
            }
            // the declarants' highest progressive follows the rows the run adds
            if (n == ID_RES_DICHIARANTI && !trovata)
                if (const TField* k3 = t.FindField(QStringLiteral("key3")))
                    m_massimoProgressivo = qMax(*m_massimoProgressivo, StrToIntDef(k3->AsString().trimmed(), 0));
        }
        UnlockTabella(aperta.t);
        if (n == ID_RES_DICHIARANTI) {
            dichiarante = k1;
            tabellaDichiaranti = tabella;
        }
        UpdateStatusSQ(n, k1);
    }
    // writing the section states stamps the declarant's row with the program's user:
    // the row taken over keeps the take-over's mark
    if (!dichiarante.isEmpty()
        && !SetValoreCampo(tabellaDichiaranti, {QStringLiteral("key1")}, {dichiarante}, {QStringLiteral("username")},
                           {UserNameRipresa()}, MODO_AGGIORNA, true))
        GeneraEccezione(QStringLiteral("Impossibile segnare la ripresa del dichiarante ") + dichiarante);
}

bool TRipresaAscii::RipresaDaAscii(const QString& NomefileAscii, int Tipo)
{
    PosizioneRiga = 0;
    m_ultimoProgressivo = 0;
    m_massimoProgressivo.reset();
    bool consolidata = false;
    try {
        const QStringList righe = LeggiRighe(NomefileAscii);
        const QStringList cf = cfDaRighe(righe);
        const QHash<QString, QStringList> blocchi = blocchiDaRighe(righe);
        // a code named again takes its first run of blocks, taken over already
        QSet<QString> ripresi;
        {
            const TCacheAmpia cache(UniDB ? UniDB->Connessione() : nullptr);
            // each declarant opens its tables again: their locks stay from the first opening
            // to the end, and are confirmed before the commit
            const TTabelleTrattenute trattenute;
            TTransazione transazione;
            if (!transazione.Inizia())
                GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
            for (int d = 0; d < cf.size(); ++d) {
                if (Tipo == 1 && Progresso)
                    Progresso(CalcolaPercentuale(int(cf.size()), d));
                if (ripresi.contains(cf[d]))
                    continue;
                ripresi.insert(cf[d]);
                ripresaBlocco(blocchi.value(cf[d]));
            }
            QStringList persi;
            if (!trattenute.Conferma(&persi))
                throw EInterruzioneRipresa(persi.join(QLatin1Char('\n')));
            if (!transazione.Consolida())
                GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"));
            consolidata = true;
        }
        if (Tipo == 2)
            ModificaAscii(NomefileAscii);
        return true;
    } catch (const EInterruzioneRipresa& e) {
        messaggioInterruzione(NomefileAscii, e.message());
        return false;
    } catch (...) {
        QStringList righe{QStringLiteral("NomeFileAscii: ") + NomefileAscii, QStringLiteral("Tipo: ") + IntToStr(Tipo)};
        righe << (consolidata ? QStringLiteral("I dati sono stati importati, ma il file non è stato segnato come ripreso")
                              : QStringLiteral("Nessun dato del file è stato importato"));
        LogEccezioneParametri(QStringLiteral("RipresaDaAscii"), righe);
        return consolidata;
    }
}

void TRipresaAscii::ModificaAscii(const QString& NomeAscii)
{
    QFile f(NomeAscii);
    if (!f.exists() || !f.open(QIODevice::ReadWrite))
        GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + NomeAscii, QStringLiteral("ModificaAscii"));
    if (f.write("[#]", 3) != 3 || !f.flush())
        throw EFCreateError(QStringLiteral("Impossibile scrivere il file: ") + NomeAscii);
}

QList<QStringList> TRipresaAscii::recordsAU(const QStringList& Righe, int IdRes)
{
    const QString s = sezione(IdRes);
    QList<QStringList> records;
    for (const QString& r : Righe) {
        if (r.trimmed().isEmpty())
            continue;
        if (r == s)
            records.append(QStringList());
        if (!records.isEmpty())
            records.last() << r;
    }
    return records;
}

QStringList TRipresaAscii::ListCFfromAU(const QString& FileName, int IdRes, int XXX)
{
    return recordsAU(LeggiRighe(FileName), IdRes).value(XXX);
}

bool TRipresaAscii::RipresaDaAsciiPerAU(const QString& FileName, int IdRes)
{
    try {
        // one reading of the file, one of the table: each record finds its row by key
        const QStringList righe = LeggiRighe(FileName);
        int p = 0;
        for (const QString& r : righe) {
            const QString t = r.trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
                ++p;
        }
        const QList<QStringList> records = recordsAU(righe, IdRes);
        // a long write: the table's pages stay in the session's cache (SQLite)
        const TCacheAmpia cache(UniDB ? UniDB->Connessione() : nullptr);
        TTransazione transazione;
        if (!transazione.Inizia())
            GeneraEccezione(QStringLiteral("Impossibile iniziare la transazione"));
        if (p > 0) {
            const QString tabella = GetNomeTabella(IdRes, meNessuno);
            // told by the table's opening when it is not granted
            TTabellaAperta aperta;
            aperta.t = ApriTabella(tabella, QString::fromLatin1(LOCK_RIPRESA_ASCII), false, true, true, false);
            if (!aperta.t)
                return false;
            // the records a run at a time, with the rows of their keys alone: what is held
            // and looked through stays the same for a file of any length
            const bool perKey1 = conKey1(tabella);
            if (perKey1)
                PreparaRicercaPerChiavi(tabella);
            qsizetype c = 0;
            while (c < p) {
                qsizetype fine = c;
                QSet<QString> chiavi;
                for (; fine < records.size() && (chiavi.size() < MAX_CHIAVI_LETTURA || !perKey1); ++fine)
                    chiavi.insert(chiaveRecordAU(records[fine]));
                if (fine == c)
                    fine = p; // the header lines past the last record
                chiavi.remove(QString());
                // a run of records without a key writes nothing
                if (!perKey1 || !chiavi.isEmpty())
                    leggiRigheDelleChiavi(*aperta.t, perKey1, chiavi);
                TRighePerChiave perChiave(*aperta.t);
                // the progress counts every header line, whatever its table
                for (; c < fine; ++c) {
                    if (Progresso)
                        Progresso(CalcolaPercentuale(p, int(c)));
                    if (c < records.size())
                        ripresaRecordAU(*aperta.t, perChiave, records[c]);
                }
            }
        }
        if (!transazione.Consolida())
            GeneraEccezione(QStringLiteral("Impossibile confermare la transazione"));
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RipresaDaAsciiPerAU"),
                              {QStringLiteral("NomeFile: ") + FileName, QStringLiteral("IdRes: ") + IntToStr(IdRes),
                               QStringLiteral("Nessun dato del file è stato importato")});
        return false;
    }
}
