/*
 * Keeps the operator accounts of tbl_accounts: it creates the table, writes and renames rows,
 * reads them back and tells whether an account has expired. The account routines pass through
 * CheckTabellaAccounts first, so the first call on a new database makes the table. SalvaAccount
 * and RinominaAccount work on a row of the locked table, held by TabellaAccounts for the length of
 * the call, while the readers go through SQL helpers and take no such lock. Passwords are
 * scrambled on the way in by SalvaAccount and unscrambled on the way out by decripta.
 */
#include "database/engine/LibSecurityGlobals.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibSplashForm.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibMessaggi.h"

namespace {

const QString K_NOME = QStringLiteral("key1");
const QString K_TIPO = QStringLiteral("tipoaccount");
const QString K_SCAD_ACCOUNT = QStringLiteral("scadenzaaccount");
const QString K_SCAD_PSW = QStringLiteral("scadenzapsw");
const QString K_DISAB_SCAD = QStringLiteral("disabilitascadenzapsw");
const QString K_STAMPA = QStringLiteral("dirittidistampa");
const QString K_PSW = QStringLiteral("psw");
const QString K_DESCR = QStringLiteral("descrizione");
const QString K_INFO = QStringLiteral("info");
const QString K_RESERVED = QStringLiteral("reserved");

QString tabella()
{
    return QString::fromLatin1(TABELLA_ACCOUNTS);
}

// Sets the positions used by SalvaAccount and LeggiAccount: values are written and read by index,
// so reordering or adding a column here means changing both, and ListaCampiAccounts as well.
QStringList colonne()
{
    return {K_NOME, K_TIPO, K_SCAD_ACCOUNT, K_SCAD_PSW, K_DISAB_SCAD, K_STAMPA, K_PSW, K_DESCR, K_INFO, K_RESERVED};
}

// Empty text and text that does not parse both give an invalid QVariant, so a mistyped date is
// stored the same way as a missing one.
QVariant dataDaTesto(const QString& testo)
{
    QDate d;
    if (testo.trimmed().isEmpty() || !TryStrToDate(testo.trimmed(), d))
        return QVariant();
    return d;
}

// A date column as the data set gives it: a date, or its text.
QDate dataDaValore(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QDate();
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
        return v.toDate();
    // Text is tried first in the program's own date format; toDate then reads a string as an ISO
    // date, such as "2025-03-15". If both fail the result is an invalid QDate, which callers test
    // with isValid.
    QDate d;
    return TryStrToDate(v.toString().trimmed(), d) ? d : v.toDate();
}

QString testoDaData(const QVariant& v)
{
    const QDate d = dataDaValore(v);
    return d.isValid() ? DateToStr(d) : QString();
}

QString decripta(const QVariant& v)
{
    const QString esadecimale = v.toString().trimmed();
    if (esadecimale.isEmpty())
        return QString();
    try {
        return DecriptaPassword(esadecimale);
    } catch (...) {
        // A value that is not the scrambled form matches no typed password.
        return QString();
    }
}

TIstruzioneSQL condizioneNome(const QString& nome)
{
    return SQLCondizioneTesto(K_NOME, opUguale, nome);
}

// The table opened for writing under its lock, released in every case.
class TabellaAccounts {
public:
    // The pointer stays null when the table did not open, so callers test the object before using
    // it. Copying is disabled because two owners would unlock the same table twice.
    TabellaAccounts()
        : m_t(ApriTabella(tabella(), QStringLiteral("Aggiornamento accounts in corso..."), true, false, true, false))
    {
    }
    ~TabellaAccounts()
    {
        if (m_t)
            UnlockTabella(m_t);
    }
    TabellaAccounts(const TabellaAccounts&) = delete;
    TabellaAccounts& operator=(const TabellaAccounts&) = delete;
    TUniTable* operator->() const { return m_t; }
    TUniTable* get() const { return m_t; }
    explicit operator bool() const { return m_t != nullptr; }

private:
    TUniTable* m_t;
};

} // namespace

// Sizes count only for the text columns; the others pass 0. With MAX_LEN_PASSWORD at 16 the psw
// column is 32 characters wide.
TListaCampiDef ListaCampiAccounts()
{
    return CreaListaCampi({
        {K_NOME, tcText, MAX_LEN_NOME_ACCOUNT},
        {K_TIPO, tcInteger, 0},
        {K_SCAD_ACCOUNT, tcDate, 0},
        {K_SCAD_PSW, tcDate, 0},
        {K_DISAB_SCAD, tcInteger, 0},
        {K_STAMPA, tcInteger, 0},
        // Two hexadecimal digits for each of the password's up to 16 characters.
        {K_PSW, tcText, 2 * MAX_LEN_PASSWORD},
        {K_DESCR, tcText, MAX_LEN_DESCRIZIONE_ACCOUNT},
        {K_INFO, tcText, 50},
        {K_RESERVED, tcText, 50},
    });
}

bool CreaTabellaAccounts()
{
    try {
        const TListaCampiDef lista = ListaCampiAccounts();
        if (EsisteTabella(tabella(), false)) {
            // A table with the expected columns is kept with its rows; one that differs is dropped
            // here, and its accounts go with it.
            if (ConfrontaListaCampi(GetListaCampiTabella(tabella()), lista))
                return true;
            if (!EliminaTabella(tabella()))
                return false;
        }
        SetDescrSplashForm(QStringLiteral("Creazione tabella: ") + tabella() + QStringLiteral(" in corso.."));
        // The index is attempted only once the table has been made.
        const bool ok = CreaTabella(tabella(), lista) && CreaIndice(tabella());
        SetDescrSplashForm(QString());
        return ok;
    } catch (...) {
        // An exception skips the reset above, so the splash text is cleared here too.
        SetDescrSplashForm(QString());
        LogEccezione(QStringLiteral("CreaTabellaAccounts"), QStringLiteral("Nome tabella: ") + tabella());
        return false;
    }
}

// Only the table's existence is tested here: the columns are compared in CreaTabellaAccounts,
// which runs from here just when the table was not found. The database test comes first because
// the other calls need one assigned.
bool CheckTabellaAccounts()
{
    if (!IsDBAssegnato())
        return false;
    return EsisteTabella(tabella(), false) || CreaTabellaAccounts();
}

// The result is 0 both when there is no administrator and when the table is unavailable.
int GetNumeroAmministratori()
{
    if (!CheckTabellaAccounts())
        return 0;
    return SQLGetCount(tabella(), K_TIPO, SQLCondizioneNumero(K_TIPO, opUguale, ACCOUNT_AMMINISTRATORE), 0).toInt();
}

bool EsisteAccount(const QString& NomeAccount)
{
    if (!CheckTabellaAccounts())
        return false;
    return SQLGetCount(tabella(), K_NOME, condizioneNome(NomeAccount), 0).toInt() > 0;
}

bool CancellaAccount(const QString& NomeAccount)
{
    if (!CheckTabellaAccounts())
        return false;
    return DeleteRecords(tabella(), {K_NOME}, {NomeAccount}, QStringLiteral("and"));
}

bool RinominaAccount(const QString& NomeVecchio, const QString& NomeNuovo)
{
    try {
        if (!CheckTabellaAccounts())
            return false;
        // Destroyed on each return, and during unwinding before the catch block runs, so the lock
        // is already released when the exception is logged.
        TabellaAccounts t;
        if (!t || !t->Locate(K_NOME, NomeVecchio, loCaseInsensitive))
            return false;
        t->Edit();
        if (!SetValoreCampo(t.get(), {K_NOME}, {NomeNuovo}, true)) {
            // Leaves edit mode without posting, so the row keeps its old name.
            t->Cancel();
            return false;
        }
        t->Post();
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("RinominaAccount"),
                              {QStringLiteral("Nome account: ") + NomeVecchio, QStringLiteral("Nuovo nome: ") + NomeNuovo});
        return false;
    }
}

bool SalvaAccount(const TAccountData& Dati)
{
    try {
        if (!CheckTabellaAccounts())
            return false;
        // An empty password is stored as empty text, which decripta gives back as empty.
        // Scrambling comes before the table is opened, so a failure there takes no lock.
        const QString psw = Dati.Password.isEmpty() ? QString() : CriptaPassword(Dati.Password);
        TabellaAccounts t;
        if (!t)
            return false;
        // The search ignores case: saving "MARIO" over "Mario" edits that row, and since the name
        // is among the written columns the row takes the new spelling.
        if (t->Locate(K_NOME, Dati.NomeAccount, loCaseInsensitive))
            t->Edit();
        else
            t->Append();
        // Same order as colonne(), ten values for ten columns; the two dates go from text to date
        // values on the way.
        const QVariantList valori{Dati.NomeAccount,
                                  Dati.Tipo,
                                  dataDaTesto(Dati.DataScadenzaAccount),
                                  dataDaTesto(Dati.DataScadenzaPassword),
                                  Dati.DisabilitaScadenzaPassword,
                                  Dati.DirittiDiStampa,
                                  psw,
                                  Dati.Descrizione,
                                  Dati.Info,
                                  Dati.Reserved};
        if (!SetValoreCampo(t.get(), colonne(), valori, true)) {
            t->Cancel();
            return false;
        }
        t->Post();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("SalvaAccount"));
        return false;
    }
}

bool LeggiAccount(const QString& NomeAccount, TAccountData& Dati)
{
    // After a false result Dati holds the defaults, whose Tipo is ACCOUNT_AMMINISTRATORE, so
    // callers must check the result before reading any field.
    Dati = TAccountData();
    if (!CheckTabellaAccounts())
        return false;
    // One slot for each column of colonne(); the indexes below follow that order, for example 6 is
    // the password and 9 the reserved text.
    QVariantList v(colonne().size());
    if (!SQLGetValoreCampi(tabella(), {K_NOME}, {NomeAccount}, colonne(), v, false))
        return false;
    Dati.NomeAccount = v.at(0).toString().trimmed();
    Dati.Tipo = v.at(1).toInt();
    Dati.DataScadenzaAccount = testoDaData(v.at(2));
    Dati.DataScadenzaPassword = testoDaData(v.at(3));
    Dati.DisabilitaScadenzaPassword = v.at(4).toInt();
    Dati.DirittiDiStampa = v.at(5).toInt();
    Dati.Password = decripta(v.at(6));
    Dati.Descrizione = v.at(7).toString();
    Dati.Info = v.at(8).toString();
    Dati.Reserved = v.at(9).toString();
    return true;
}

int GetTipoAccount(const QString& NomeAccount)
{
    if (!CheckTabellaAccounts())
        return -1;
    const int tipo =
        SQLGetValoreCampo(tabella(), K_NOME, NomeAccount, K_TIPO, -1, false, varInteger).toInt();
    // Failure needs a value of its own because 0 means administrator: a stored 1 comes back as 1,
    // a stored 2 as -1.
    return tipo == ACCOUNT_AMMINISTRATORE || tipo == ACCOUNT_UTENTE_STANDARD ? tipo : -1;
}

// An empty result may mean no table, no account, no password, or a stored text that cannot be
// unscrambled.
QString GetPasswordAccount(const QString& NomeAccount)
{
    if (!CheckTabellaAccounts())
        return QString();
    return decripta(SQLGetValoreCampo(tabella(), K_NOME, NomeAccount, K_PSW, QString(), false, varString));
}

std::optional<QStringList> GetListaAccounts()
{
    if (!CheckTabellaAccounts())
        return std::nullopt;
    // The table and column names are written out here, so they must be kept equal to
    // TABELLA_ACCOUNTS and K_NOME.
    TUniQuery* q = EseguiQuery("select key1 from tbl_accounts");
    if (!q)
        return std::nullopt;
    QStringList nomi;
    try {
        for (q->First(); !q->Eof(); q->Next()) {
            const QString nome = q->Fields(0).AsString().trimmed();
            if (!nome.isEmpty())
                nomi << nome;
        }
    } catch (...) {
        // The query is closed on this path as well as on the normal one; names gathered before the
        // failure are dropped, so a caller never takes a partial list for the whole. An empty list
        // means the table was read and held no names.
        ChiudiDataSet(q);
        LogEccezione(QStringLiteral("GetListaAccounts"));
        return std::nullopt;
    }
    ChiudiDataSet(q);
    return nomi;
}

bool AccountScaduto(const QString& NomeAccount, const QDate& Oggi)
{
    if (NomeAccount.trimmed().isEmpty() || !CheckTabellaAccounts())
        return false;
    QVariantList v(3);
    if (!SQLGetValoreCampi(tabella(), {K_NOME}, {NomeAccount}, {K_NOME, K_TIPO, K_SCAD_ACCOUNT}, v, false))
        return false;
    // A blank name in the result counts as no account, and administrators leave before their date
    // is looked at.
    if (v.at(0).toString().trimmed().isEmpty() || v.at(1).toInt() == ACCOUNT_AMMINISTRATORE)
        return false;
    // With an expiry of 15/03/2025 the account is still valid on the 14th and expired from the
    // 15th on. A standard user saved without a date is therefore expired at once.
    const QDate scadenza = dataDaValore(v.at(2));
    // An empty or unreadable expiry counts as the earliest date.
    return !scadenza.isValid() || scadenza <= Oggi;
}
