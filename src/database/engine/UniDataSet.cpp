#include "database/engine/UniDataSet.h"

#include "database/locks/AttesaBlocchi.h"
#include "database/engine/DBError.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/SqlTesto.h"
#include "database/engine/UniConnection.h"

namespace {

const QString kColonnaRowId = QStringLiteral("dz_rowid");

QString quota(const QString& nome)
{
    return TDialect::QuotaNome(nome);
}

// The table name as statement text: temporary names stay "#name" for the dialect; a
// name given already quoted is quoted again, so that nothing in it can end the quotes.
QString nomeTabellaSQL(const QString& tabella)
{
    if (tabella.startsWith(QLatin1Char('#')) || tabella.startsWith(QLatin1Char('[')))
        return NomeTabellaSQL(tabella);
    if (tabella.size() > 2 && tabella.startsWith(QLatin1Char('"')) && tabella.endsWith(QLatin1Char('"')))
        return quota(tabella.mid(1, tabella.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\"")));
    return quota(tabella.toLower());
}

// A value read back exactly as the server keeps it: only such a key finds its row by "=".
bool valoreEsatto(TFieldType tipo)
{
    switch (tipo) {
    case ftString:
    case ftMemo:
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftDate:
    case ftBoolean: return true;
    default: return false;
    }
}

} // namespace

TCustomUniDataSet::TCustomUniDataSet(std::shared_ptr<TUniConnection> connessione)
    : m_connessione(std::move(connessione))
{
}

TUniConnection& TCustomUniDataSet::connessione() const
{
    // a session lost, even one not opened again yet, is tried again by the statement
    if (!m_connessione || !m_connessione->InUso())
        Errore(QStringLiteral("Connessione al database non attiva"));
    return *m_connessione;
}

bool TCustomUniDataSet::CanModify() const
{
    return TDataSet::CanModify() && !m_tabellaAggiornamento.isEmpty();
}

QString TCustomUniDataSet::istruzioneSelect(const QString& sql, bool conRowId, QString& tabella) const
{
    tabella.clear();
    const bool filtro = !FilterSQL.trimmed().isEmpty();
    if (!conRowId && !filtro)
        return sql;
    if (!filtro) {
        // the same text is opened again and again (one query per declarant): its
        // reading, which depends on the text and the engine alone, is kept
        struct TLetta {
            QString sql;
            QString tabella;
        };
        static QHash<QString, TLetta> lette;
        const QString chiave = connessione().Dialetto().EspressioneRowId() + QLatin1Char('\n') + sql;
        auto it = lette.constFind(chiave);
        if (it == lette.constEnd()) {
            if (lette.size() >= 512)
                lette.clear();
            TLetta l;
            l.sql = riscriviSelect(sql, conRowId, false, l.tabella);
            it = lette.insert(chiave, l);
        }
        tabella = it->tabella;
        return it->sql;
    }
    return riscriviSelect(sql, conRowId, true, tabella);
}

QString TCustomUniDataSet::riscriviSelect(const QString& sql, bool conRowId, bool filtro, QString& tabella) const
{
    // the text is read once: the row id goes after SELECT, the filter joins the WHERE
    const QVector<TTokenSQL> t = TokenizzaSQL(sql);
    TSelectSemplice s;
    if (!AnalizzaSelectSemplice(t, s)) {
        if (!filtro)
            return sql;
        return QStringLiteral("select * from (") + sql + QStringLiteral(") dz_filtro where ") + FilterSQL;
    }
    const bool rowId = conRowId && !s.tabella.isEmpty();
    if (!rowId && !filtro)
        return sql;
    if (rowId)
        tabella = s.tabella;
    // the condition goes before the statement's ORDER BY / LIMIT
    int where = -1;
    int coda = int(t.size());
    if (filtro) {
        int depth = 0;
        for (int i = 0; i < t.size(); ++i) {
            if (t[i].simbolo("("))
                ++depth;
            else if (t[i].simbolo(")"))
                --depth;
            if (depth != 0)
                continue;
            if (t[i].parola("where") && where < 0)
                where = i;
            if ((t[i].parola("order") || t[i].parola("limit")) && coda == int(t.size()))
                coda = i;
        }
    }
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        if (rowId && i == s.indiceDopoSelect)
            out += QLatin1Char(' ') + connessione().Dialetto().EspressioneRowId() + QStringLiteral(" as ") + kColonnaRowId
                + QLatin1Char(',');
        if (filtro && i == coda)
            out += where < 0 ? QStringLiteral(" where (") + FilterSQL + QStringLiteral(") ") : QStringLiteral(") ");
        out += t[i].testo;
        if (filtro && i == where)
            out += QStringLiteral(" (") + FilterSQL + QStringLiteral(") and (");
    }
    if (filtro && coda == int(t.size()))
        out += where < 0 ? QStringLiteral(" where (") + FilterSQL + QLatin1Char(')') : QStringLiteral(")");
    return out;
}

void TCustomUniDataSet::carica(const QString& sql, bool conRowId)
{
    // each row goes straight into its compact form, in the rows' store, as it is read
    class TRaccolta : public TRaccoltaRighe {
    public:
        explicit TRaccolta(bool rowId) : m_rowId(rowId) {}
        // the store before the rows, which point into it
        std::shared_ptr<TArchivioRighe> archivio = std::make_shared<TArchivioRighe>();
        std::vector<TRiga> righe;
        void Ricomincia() override
        {
            Campi.clear();
            righe.clear();
            archivio = std::make_shared<TArchivioRighe>();
        }
        bool RowIdInTesta() const override { return m_rowId; }
        void RigaCompatta(TCostruttoreRiga& riga) override { righe.push_back(TRiga{archivio->Conserva(riga), 0}); }
        void Riga(QVector<QVariant>& v) override { righe.push_back(TRiga{compatta(v.constData(), int(v.size())), 0}); }
        void Rivedi(const QVector<int>& colonne, const std::function<void(QVector<QVariant>&)>& f) override
        {
            QVector<QVariant> v(colonne.size());
            for (TRiga& r : righe) {
                for (int k = 0; k < colonne.size(); ++k)
                    v[k] = valore(r, colonne[k]);
                const QVector<QVariant> prima = v;
                f(v);
                // most values stay as they were (the row id): the row is written again only when one changed
                bool cambiata = false;
                for (int k = 0; k < colonne.size() && !cambiata; ++k)
                    cambiata = v[k].typeId() != prima[k].typeId() || v[k] != prima[k];
                if (!cambiata)
                    continue;
                QVector<QVariant> tutti = r.valori.valori();
                if (m_rowId)
                    tutti.prepend(r.rowId());
                for (int k = 0; k < colonne.size(); ++k)
                    tutti[colonne[k]] = v[k];
                r.valori = compatta(tutti.constData(), int(tutti.size()));
            }
        }

    private:
        QVariant valore(const TRiga& r, int colonna) const
        {
            if (!m_rowId)
                return r.valori.value(colonna);
            return colonna == 0 ? r.rowId() : r.valori.value(colonna - 1);
        }
        TValoriRiga compatta(const QVariant* v, int n)
        {
            const bool rowId = m_rowId && n > 0;
            m_costruttore.Inizia(n - (rowId ? 1 : 0), rowId);
            for (int i = 0; i < n; ++i)
                m_costruttore.Variante(v[i]);
            return archivio->Conserva(m_costruttore);
        }
        bool m_rowId;
        TCostruttoreRiga m_costruttore;
    } raccolta(conRowId);
    connessione().Interroga(sql, Params, raccolta);
    TFieldDefs defs = raccolta.Campi;
    if (conRowId && !defs.isEmpty())
        defs.removeFirst();
    ImpostaDati(defs, std::move(raccolta.righe), std::move(raccolta.archivio));
}

void TCustomUniDataSet::DoOpen()
{
    m_tabellaAggiornamento.clear();
    m_scrittura = TScrittura();
    QString tabella;
    const QString sql = Istruzione(true, tabella);
    if (!tabella.isEmpty()) {
        try {
            carica(sql, true);
            m_tabellaAggiornamento = tabella;
            return;
        } catch (const EDatabaseError& e) {
            // a view has no row id: it is read as it is, and cannot be written back
            if (e.kind() != TTipoErroreDB::Generico)
                throw;
        }
    }
    QString nessuna;
    carica(Istruzione(false, nessuna), false);
}

void TCustomUniDataSet::Refresh()
{
    TDataSet::Refresh();
    const TRiga* corrente = RigaCorrenteDati();
    const QVariant rowId = corrente ? corrente->rowId() : QVariant();
    DoOpen();
    quint64 segno = 0;
    if (rowId.isValid()) {
        for (const TRiga& r : Righe()) {
            if (r.rowId() == rowId) {
                segno = r.id;
                break;
            }
        }
    }
    RicostruisciVista(segno);
    Notifica(TCambioDataSet::Tutto);
}

const TCustomUniDataSet::TScrittura& TCustomUniDataSet::scrittura() const
{
    TUniConnection& c = connessione();
    if (m_scrittura.pronta && m_scrittura.generazione == c.GenerazioneCatalogo())
        return m_scrittura;
    TScrittura s;
    s.tabella = nomeTabellaSQL(m_tabellaAggiornamento);
    // the fields that are columns of the table (not expressions of the statement)
    QSet<QString> colonneTabella;
    for (const TFieldDef& col : c.ColonneTabella(m_tabellaAggiornamento))
        colonneTabella.insert(col.Name.toLower());
    for (int i = 0; i < FieldCount(); ++i) {
        const TFieldDef& f = FieldDefs()[i];
        s.nomi << quota(f.Name);
        if (colonneTabella.isEmpty() || colonneTabella.contains(f.Name.toLower()))
            s.colonne << i;
    }
    // the table's key finds the row when every part of it is read back exactly
    for (const QString& k : c.ChiaveTabella(m_tabellaAggiornamento)) {
        const TField* f = FindField(k);
        if (!f || !valoreEsatto(f->DataType())) {
            s.chiave.clear();
            break;
        }
        s.chiave << f->Index();
    }
    // the columns by name: one added meanwhile by another session changes nothing here
    s.ritorno = QStringLiteral(" returning ") + c.Dialetto().EspressioneRowId();
    for (int i : s.colonne)
        s.ritorno += QStringLiteral(", ") + s.nomi[i];
    s.pronta = true;
    s.generazione = c.GenerazioneCatalogo();
    m_scrittura = std::move(s);
    return m_scrittura;
}

QString TCustomUniDataSet::condizioneRiga(const TRiga& riga, QVariantList& parametri) const
{
    const TScrittura& s = scrittura();
    const TDialect& d = connessione().Dialetto();
    QString w;
    // the table's key finds the row; without one, the row id does, but a row id is
    // given again to another row once the old one is gone (PostgreSQL's ctid)
    bool perChiave = !s.chiave.isEmpty();
    for (int k : s.chiave) {
        const QVariant v = riga.valori.value(k);
        if (!v.isValid() || v.isNull()) {
            perChiave = false;
            break;
        }
    }
    if (perChiave) {
        for (int k : s.chiave) {
            if (!w.isEmpty())
                w += QStringLiteral(" and ");
            w += s.nomi[k] + QStringLiteral(" = ?");
            parametri << riga.valori.value(k);
        }
    } else {
        w = d.EspressioneRowId() + QStringLiteral(" = ") + d.SegnapostoRowId();
        parametri << riga.rowId();
    }
    // and it must still hold the values read: otherwise another user changed it
    for (int i : s.colonne)
        w += QStringLiteral(" and ")
            + d.CondizioneValoreLetto(s.nomi[i], FieldDefs()[i].DataType, riga.valori.value(i), parametri);
    return w;
}

void TCustomUniDataSet::rigaDalServer(TRigaModifica& riga, const QVector<QVariant>& valori) const
{
    const TScrittura& s = scrittura();
    riga.rowId = valori.value(0);
    for (int k = 0; k < s.colonne.size() && k + 1 < valori.size(); ++k) {
        const TFieldDef& f = FieldDefs()[s.colonne[k]];
        const QVariant v = TUniConnection::ValoreDaMotore(valori[k + 1], f);
        try {
            riga.valori[s.colonne[k]] = ConvertiValoreCampo(v, f);
        } catch (const EDatabaseError&) {
            riga.valori[s.colonne[k]] = v;
        }
    }
}

void TCustomUniDataSet::DoUpdateRow(TRigaModifica& riga, const TRiga& originale, const QVector<bool>& cambiati)
{
    TUniConnection& c = connessione();
    const TScrittura& s = scrittura();
    QString set;
    QVariantList parametri;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!cambiati.value(i))
            continue;
        if (!set.isEmpty())
            set += QStringLiteral(", ");
        set += s.nomi[i] + QStringLiteral(" = ?");
        parametri << riga.valori.value(i);
    }
    if (set.isEmpty())
        return;
    // the row as the server keeps it now: its row id (PostgreSQL moves the row at each
    // update) and its values, which the next change of it is checked against
    const QString sql = QStringLiteral("update ") + s.tabella + QStringLiteral(" set ") + set + QStringLiteral(" where ")
        + condizioneRiga(originale, parametri) + s.ritorno;
    QVector<QVariant> valori(1 + s.colonne.size());
    EseguiConAttesaBlocchi(&c, [&]() {
        if (!c.EseguiRiga(sql, parametri, valori))
            GeneraErroreRecordCambiato(m_tabellaAggiornamento);
        rigaDalServer(riga, valori);
    });
}

void TCustomUniDataSet::DoInsertRow(TRigaModifica& nuova, const QVector<bool>& assegnati)
{
    TUniConnection& c = connessione();
    scrittura();
    TScrittura& s = m_scrittura;
    QByteArray dati(FieldCount(), '0');
    QVariantList parametri;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!assegnati.value(i))
            continue;
        dati[i] = '1';
        parametri << nuova.valori.value(i);
    }
    // rows appended one after the other give the same fields: the text is made once
    if (s.inserimenti.size() >= 64 && !s.inserimenti.contains(dati))
        s.inserimenti.clear();
    QString& testo = s.inserimenti[dati];
    if (testo.isEmpty()) {
        QString colonne;
        QString segnaposto;
        for (int i = 0; i < FieldCount(); ++i) {
            if (dati[i] != '1')
                continue;
            if (!colonne.isEmpty()) {
                colonne += QStringLiteral(", ");
                segnaposto += QStringLiteral(", ");
            }
            colonne += s.nomi[i];
            segnaposto += QLatin1Char('?');
        }
        testo = QStringLiteral("insert into ") + s.tabella;
        if (colonne.isEmpty())
            testo += QStringLiteral(" default values");
        else
            testo += QStringLiteral(" (") + colonne + QStringLiteral(") values (") + segnaposto + QLatin1Char(')');
        // the row as the server stored it: defaults included
        testo += s.ritorno;
    }
    const QString sql = testo;
    QVector<QVariant> valori(1 + s.colonne.size());
    bool tornata = false;
    EseguiConAttesaBlocchi(&c, [&]() { tornata = c.EseguiRiga(sql, parametri, valori); });
    if (tornata)
        rigaDalServer(nuova, valori);
}

void TCustomUniDataSet::DoDeleteRow(const TRiga& riga)
{
    TUniConnection& c = connessione();
    QVariantList parametri;
    const QString sql = QStringLiteral("delete from ") + scrittura().tabella + QStringLiteral(" where ")
        + condizioneRiga(riga, parametri);
    EseguiConAttesaBlocchi(&c, [&]() {
        if (c.Esegui(sql, parametri) == 0)
            GeneraErroreRecordCambiato(m_tabellaAggiornamento);
    });
}

// ---------------------------------------------------------------- query and table

QString TUniQuery::Istruzione(bool conRowId, QString& tabella) const
{
    return istruzioneSelect(SQL, conRowId, tabella);
}

QString TUniTable::Istruzione(bool conRowId, QString& tabella) const
{
    if (TableName.trimmed().isEmpty())
        Errore(QStringLiteral("Nome tabella non specificata"));
    tabella = TableName.trimmed();
    TUniConnection& c = connessione();
    // key order, as the tables' clustered index gave it; the row id breaks ties in
    // the order the rows were written
    QStringList ordine;
    const TFieldDefs colonne = c.ColonneTabella(tabella);
    bool key1 = false;
    bool key2 = false;
    for (const TFieldDef& d : colonne) {
        key1 = key1 || d.Name.compare(QLatin1String("key1"), Qt::CaseInsensitive) == 0;
        key2 = key2 || d.Name.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0;
    }
    if (key1) {
        ordine << QStringLiteral("key1");
        if (key2)
            ordine << QStringLiteral("key2");
    } else if (!colonne.isEmpty()) {
        ordine << quota(colonne.front().Name);
    }
    QString sql = QStringLiteral("select ");
    if (conRowId) {
        ordine << c.Dialetto().EspressioneRowId();
        sql += c.Dialetto().EspressioneRowId() + QStringLiteral(" as ") + kColonnaRowId + QStringLiteral(", ");
    }
    sql += QStringLiteral("* from ") + nomeTabellaSQL(tabella);
    if (!FilterSQL.trimmed().isEmpty())
        sql += QStringLiteral(" where (") + FilterSQL + QLatin1Char(')');
    if (!ordine.isEmpty())
        sql += QStringLiteral(" order by ") + ordine.join(QStringLiteral(", "));
    return sql;
}

// ---------------------------------------------------------------- commands

void TUniSQL::Execute()
{
    if (!m_connessione || !m_connessione->InUso())
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    RowsAffected = 0;
    const QStringList istruzioni = DividiScript(SQL);
    int usati = 0;
    for (const QString& s : istruzioni) {
        const int n = ContaParametri(s);
        const QVariantList p = Params.mid(usati, n);
        usati += n;
        // each statement waits out locks on its own: the ones before it are not repeated
        EseguiConAttesaBlocchi(m_connessione.get(), [&]() { RowsAffected += qMax(0, m_connessione->Esegui(s, p)); });
    }
}

void TUniScript::Execute()
{
    if (!m_connessione || !m_connessione->InUso())
        throw EDatabaseError(QStringLiteral("Connessione al database non attiva"), TTipoErroreDB::Connessione);
    RowsAffected = 0;
    for (const QString& s : DividiScript(SQL))
        EseguiConAttesaBlocchi(m_connessione.get(), [&]() { RowsAffected += qMax(0, m_connessione->Esegui(s)); });
}
