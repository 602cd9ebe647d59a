// The import of a 770 supply file, both engines: a round trip through the program's
// own writer (every row of the sections it reads comes back field by field, and the
// file written again is the same), hand-made files that show each rule of the reader,
// the files it refuses whole, and the command's window driven as the operator does.

#include "product770/imports/RipresaTelematico770.h"
#include "Prodotto770Test.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "platform/Cp1252.h"
#include "product770/Prg770.h"
#include "product770/imports/RipresaTelematico770Form.h"
#include "product770/telematic/Telematico770.h"
#include "support/FotoFinestra.h"
#include "support/LetturaFornitura.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>

namespace {

// ---- hand-made records, laid out as the agency's record layout says

QByteArray Vuoto(char tipo)
{
    QByteArray r(1900, ' ');
    r[0] = tipo;
    r[1897] = 'A';
    r[1898] = '\r';
    r[1899] = '\n';
    return r;
}

void Metti(QByteArray& r, int posizione, const QString& testo)
{
    const QByteArray b = Cp1252::encode(testo);
    r.replace(posizione - 1, b.size(), b);
}

QByteArray RecordA(const QString& fornitura = QStringLiteral("77025"))
{
    QByteArray r = Vuoto('A');
    Metti(r, 16, fornitura);
    return r;
}

QByteArray RecordB(const QString& cf, const QString& cognome, const QString& nome = QString())
{
    QByteArray r = Vuoto('B');
    Metti(r, 2, cf);
    Metti(r, 18, QStringLiteral("00000001"));
    if (nome.isEmpty()) {
        Metti(r, 160, cognome);
    } else {
        Metti(r, 116, cognome);
        Metti(r, 140, nome);
    }
    return r;
}

// A detail record; each element is code and its 16 value characters as they stand.
QByteArray Dettaglio(char tipo, const QString& cf, int modulo, const QList<QPair<QString, QString>>& elementi)
{
    QByteArray r = Vuoto(tipo);
    Metti(r, 2, cf);
    Metti(r, 18, QStringLiteral("%1").arg(modulo, 8, 10, QLatin1Char('0')));
    int k = 0;
    for (const auto& [codice, valore] : elementi) {
        Metti(r, 90 + 24 * k, codice);
        Metti(r, 98 + 24 * k, valore.leftJustified(16, QLatin1Char(' ')));
        ++k;
    }
    return r;
}

// A right-aligned number element, as the writer lays amounts out.
QPair<QString, QString> Numero(const QString& codice, const QString& valore)
{
    return {codice, valore.rightJustified(16, QLatin1Char(' '))};
}

const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF2 = QStringLiteral("VRDLGU70C03F205Z");
const QString ESTINTO = QStringLiteral("01234567890");

using TRighe = QList<QStringList>;

} // namespace

class RipresaTelematico770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList({QStringLiteral("*.DEF")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(dati.filePath(n), temp + n)) << n.toStdString();
        PrgConf.AppInfo.SiglaTel = QStringLiteral("77025");
        PrgConf.AppInfo.UserName = QStringLiteral("prova");
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = true;
        AzzeraIntermediarioAttivo();
        inserisci(QStringLiteral("tel_fornitori"), {{QStringLiteral("key1"), QStringLiteral("BNCGNN60M12L219E")},
                                                    {QStringLiteral("cognome"), QStringLiteral("BIANCHI")},
                                                    {QStringLiteral("tipo_utent"), QStringLiteral("10")}});
        messaggi();
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        ResetComandiPrg();
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.Impostazioni.Globale.DisabilitaSchedaAC = false;
        Prodotto770Test::TearDown();
    }
    void inserisci(const QString& tabella, const QList<QPair<QString, QVariant>>& valori)
    {
        QStringList colonne, segni;
        QVariantList v;
        for (const auto& [c, x] : valori) {
            colonne << c;
            segni << QStringLiteral("?");
            v << x;
        }
        esegui(TIstruzioneSQL(QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
                                  colonne.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                                  segni.join(QLatin1Char(',')) + QLatin1Char(')'),
                              v));
    }
    QString scrivi(const QString& nome, const QList<QByteArray>& record)
    {
        const QString percorso = cartella.filePath(nome);
        QFile f(percorso);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QByteArray& r : record)
            f.write(r);
        return percorso;
    }
    // Rows of a table as text, by key1 and key2, without the columns the program keeps
    // for itself.
    TRighe righe(const QString& tabella, const QStringList& colonne = {})
    {
        TRighe r;
        const QStringList ordine = tabella.endsWith(QLatin1String("_fr"))
                                       ? QStringList{QStringLiteral("key1")}
                                       : QStringList{QStringLiteral("key1"), QStringLiteral("key2")};
        TUniQuery* q = EseguiQuery(SQLSelect(colonne) + SQLFrom(tabella) + SQLOrderBy(ordine, true));
        EXPECT_NE(q, nullptr) << tabella.toStdString();
        if (!q)
            return r;
        static const QStringList proprie = {QStringLiteral("statosq"), QStringLiteral("relazsq"),
                                            QStringLiteral("newstatus"), QStringLiteral("ultmoddate"),
                                            QStringLiteral("username")};
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList riga;
            for (int c = 0; c < q->FieldCount(); ++c)
                if (!proprie.contains(q->Fields(c).FieldName().toLower()))
                    riga << q->Fields(c).FieldName().toLower() + QLatin1Char('=') + q->Fields(c).AsString().trimmed();
            r << riga;
        }
        ChiudiDataSet(q);
        return r;
    }
    QString valoreDi(const QString& sql, const QVariantList& parametri = {})
    {
        return valore(TIstruzioneSQL(sql, parametri)).toString();
    }
    TEsitoRipresaTelematico importa(const QString& file, TOpzioniRipresaTelematico o = {})
    {
        return ImportaTelematico770(file, o, [this](const QString& r) { log << r; });
    }
    QStringList log;
};

DZ_DB_TEST_SUITE(RipresaTelematico770);

TEST(ConversioniRipresaTelematico, ValoriDelFile)
{
    const std::pair<QString, QString> virgola[] = {
        {QStringLiteral("5"), QStringLiteral("0,05")},         {QStringLiteral("50"), QStringLiteral("0,50")},
        {QStringLiteral("123456"), QStringLiteral("1234,56")}, {QStringLiteral("-7"), QStringLiteral("-0,07")},
        {QStringLiteral("12,5"), QStringLiteral("12,5")},      {QString(), QString()}};
    for (const auto& [dato, atteso] : virgola)
        EXPECT_EQ(ConVirgolaDecimale(dato), atteso) << dato.toStdString();
    EXPECT_EQ(DataDaTelematico(QStringLiteral("16012025")), QStringLiteral("16/01/2025"));
    EXPECT_EQ(DataDaTelematico(QStringLiteral("00000000")), QString());
    EXPECT_EQ(CasellaDaTelematico(QStringLiteral("1")), QStringLiteral("X"));
    EXPECT_EQ(CasellaDaTelematico(QStringLiteral("2")), QString());
    EXPECT_EQ(NumeroConZeri(2, 3), QStringLiteral("002"));
    EXPECT_EQ(NumeroConZeri(1234, 3), QStringLiteral("1234"));
}

// Files the reader refuses whole, each naming what is wrong; nothing reaches the tables.
TEST_P(RipresaTelematico770, FileNonConformeNonImportaNulla)
{
    QByteArray corto = RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    corto.chop(1);
    const struct {
        const char* nome;
        QList<QByteArray> record;
        const char* messaggio;
    } casi[] = {
        {"lungo",
         {RecordA(), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")) + "x"},
         "Lunghezza record errata"},
        {"senza-fine-riga", {RecordA(), corto + " "}, "il record 2 non termina"},
        {"fornitura",
         {RecordA(QStringLiteral("73025")), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))},
         "Identificativo del file diverso da 77025"},
        {"dettaglio-prima-di-B",
         {RecordA(), Dettaglio('D', CF, 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))}),
          RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))},
         "Record 2 di tipo D fuori posto"},
        {"altro-dichiarante",
         {RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
          Dettaglio('D', CF2, 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))})},
         "Record 2 di tipo D fuori posto: codice fiscale"},
        {"Z-in-mezzo",
         {RecordA(), Vuoto('Z'), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))},
         "Record 2 di tipo Z fuori posto"},
        {"A-in-mezzo",
         {RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")), RecordA()},
         "Record 2 di tipo A fuori posto"},
        {"tipo-ignoto",
         {RecordA(), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")), Vuoto('Q')},
         "Record 3: tipo record \"Q\" sconosciuto"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        const TEsitoRipresaTelematico e = importa(scrivi(QLatin1String(c.nome), c.record));
        EXPECT_FALSE(e.Completata);
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m[0].contains(QLatin1String(c.messaggio))) << m[0].toStdString();
        EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_fr")), QStringLiteral("0"));
    }
    // an empty file holds no record: nothing to do, and said so
    EXPECT_TRUE(importa(scrivi(QStringLiteral("vuoto"), {})).Completata);
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione terminata")});
}

// The rules of the reader on a small file: the declarant's frontispiece row, numbers
// after the highest, continuations, the extinct subject on its rows, the last record.
TEST_P(RipresaTelematico770, RegoleDelLettore)
{
    // key3 9 and 10: the next is 11 (as text, "9" would look the highest)
    inserisci(QStringLiteral("tbl_2025_fr"),
              {{QStringLiteral("key1"), QStringLiteral("AAA")}, {QStringLiteral("key3"), 10}});
    inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), CF2},
                                              {QStringLiteral("key3"), 9},
                                              {QStringLiteral("cognome"), QStringLiteral("GIÀ PRESENTE")}});
    // ST rows already there: the new ones follow the highest key2
    inserisci(QStringLiteral("tbl_2025_st"), {{QStringLiteral("key1"), CF}, {QStringLiteral("key2"), 5}});
    inserisci(QStringLiteral("tbl_2025_sx"),
              {{QStringLiteral("key1"), CF}, {QStringLiteral("key2"), 1}, {QStringLiteral("sx001002"), 7}});

    const QString societa = QStringLiteral("01234567890");
    const QList<QByteArray> file = {
        RecordA(),
        RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
        // module 1: an extinct subject, a payment row; SX amounts
        Dettaglio('D', CF, 1,
                  {{QStringLiteral("ST001001"), ESTINTO.leftJustified(16)},
                   Numero(QStringLiteral("ST001002"), QStringLiteral("1")),
                   Numero(QStringLiteral("ST002001"), QStringLiteral("012024")),
                   Numero(QStringLiteral("ST002002"), QStringLiteral("1500,00")),
                   Numero(QStringLiteral("ST002009"), QStringLiteral("1")),
                   Numero(QStringLiteral("ST002014"), QStringLiteral("16022024")),
                   Numero(QStringLiteral("ST015002"), QStringLiteral("20,00")),
                   Numero(QStringLiteral("SX001001"), QStringLiteral("5"))}),
        // module 2 holds only ST: no SX row for it
        Dettaglio('D', CF, 2, {Numero(QStringLiteral("ST002002"), QStringLiteral("30,00"))}),
        RecordB(CF2, QStringLiteral("ALTRO NOME"), QStringLiteral("X")),
        RecordB(societa, QStringLiteral("SOCIETÀ ESEMPIO SRL")),
        // no record Z: the last record is read too
        // a text whose piece ends in a blank and goes on with a "+" of its own
        Dettaglio('I', societa, 2,
                  {{QStringLiteral("SY002001"), QStringLiteral("PERCIPIENTE")},
                   Numero(QStringLiteral("SY007002"), QStringLiteral("99,50")),
                   {QStringLiteral("SY016005"), QStringLiteral("AB CD EF GH IJK ")},
                   {QStringLiteral("SY016005"), QStringLiteral("++1 FINE")}}),
    };
    TOpzioniRipresaTelematico o;
    o.QuadroSX = true;
    const TEsitoRipresaTelematico e = importa(scrivi(QStringLiteral("regole.tel"), file), o);
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(e.Dichiaranti, 3);
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione terminata")});

    EXPECT_EQ(valoreDi(QStringLiteral("select key3 from tbl_2025_fr where key1 = ?"), {CF}), QStringLiteral("11"));
    EXPECT_EQ(valoreDi(QStringLiteral("select key3 from tbl_2025_fr where key1 = ?"), {societa}), QStringLiteral("12"));
    EXPECT_EQ(valoreDi(QStringLiteral("select cognome from tbl_2025_fr where key1 = ?"), {CF2}),
              QStringLiteral("GIÀ PRESENTE"));
    EXPECT_EQ(valoreDi(QStringLiteral("select cognome from tbl_2025_fr where key1 = ?"), {societa}),
              QStringLiteral("SOCIETÀ ESEMPIO SRL"));
    EXPECT_EQ(valoreDi(QStringLiteral("select nome from tbl_2025_fr where key1 = ?"), {CF}), QStringLiteral("MARIO"));

    const TRighe st =
        righe(QStringLiteral("tbl_2025_st"),
              {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("stscelta"), QStringLiteral("stxxx000"),
               QStringLiteral("stxxx001"), QStringLiteral("stxxx001a"), QStringLiteral("stxxx001b"),
               QStringLiteral("stxxx002"), QStringLiteral("stxxx009"), QStringLiteral("stxxx014")});
    ASSERT_EQ(st.size(), 4);
    EXPECT_EQ(
        st[1].join(QLatin1Char(' ')),
        QStringLiteral("key1=%1 key2=6 stscelta=1 stxxx000=%2 stxxx001=1 stxxx001a=01 stxxx001b=2024 stxxx002=1500 "
                       "stxxx009=X stxxx014=16/02/2024")
            .arg(CF, ESTINTO));
    EXPECT_TRUE(st[2].contains(QStringLiteral("stscelta=2"))) << st[2].join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(st[2].contains(QStringLiteral("key2=7")));
    EXPECT_TRUE(st[3].contains(QStringLiteral("key2=8")));
    EXPECT_TRUE(st[3].contains(QStringLiteral("stxxx002=30")));

    // SX: module 1 updated in place (the amount "5" of a file with commas stays 5), none for module 2
    EXPECT_EQ(righe(QStringLiteral("tbl_2025_sx"), {QStringLiteral("key1"), QStringLiteral("key2"),
                                                    QStringLiteral("sx001001"), QStringLiteral("sx001002")}),
              (TRighe{{QStringLiteral("key1=") + CF, QStringLiteral("key2=1"), QStringLiteral("sx001001=5"),
                       QStringLiteral("sx001002=7")}}));
    EXPECT_EQ(valoreDi(QStringLiteral("select sy002001 from tbl_2025_sy where key1 = ? and key2 = ?"),
                       {societa, QStringLiteral("2")}),
              QStringLiteral("PERCIPIENTE"));
    EXPECT_EQ(valoreDi(QStringLiteral("select sy016005 from tbl_2025_sy where key1 = ?"), {societa}),
              QStringLiteral("AB CD EF GH IJK +1 FINE"));
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_sy")), QStringLiteral("1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Codice fiscale dichiarante: ") + societa));
    EXPECT_TRUE(log.contains(QStringLiteral("Identificativo file telematico: 77025")));

    // the decimal-comma option: "5" is five cents
    esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_sx")));
    o.InserisciVirgola = true;
    ASSERT_TRUE(importa(scrivi(QStringLiteral("regole.tel"), file), o).Completata);
    EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF}),
              QStringLiteral("0.05"));
}

// A declarant whose rows the database refuses is left out whole; the ones before stay.
TEST_P(RipresaTelematico770, DichiaranteRifiutatoNonLasciaMeta)
{
    const QList<QByteArray> file = {
        RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
        Dettaglio('D', CF, 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("10,00"))}),
        RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
        Dettaglio('D', CF2, 1,
                  {Numero(QStringLiteral("ST002002"), QStringLiteral("10,00")),
                   Numero(QStringLiteral("SV002002"), QStringLiteral("NON NUMERO"))}),
    };
    const TEsitoRipresaTelematico e = importa(scrivi(QStringLiteral("rifiutato.tel"), file));
    EXPECT_FALSE(e.Completata);
    EXPECT_EQ(e.Dichiaranti, 1);
    EXPECT_TRUE(e.Errore.contains(CF2)) << e.Errore.toStdString();
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_st where key1 = ?"), {CF}), QStringLiteral("1"));
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_st where key1 = ?"), {CF2}), QStringLiteral("0"));
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_fr where key1 = ?"), {CF2}), QStringLiteral("0"));
}

// Command 126 through the product's handler: the window, its defaults, a file typed in,
// "Avvia importazione", the log and the rows.
TEST_P(RipresaTelematico770, ComandoApreLaFinestraEImporta)
{
    InstallaRipresaTelematico770();
    EXPECT_TRUE(MotivoComandoPrgNonDisponibile(MENU_PRG_IMPORTA_TELEMATICO).isEmpty());
    const QString file =
        scrivi(QStringLiteral("finestra.tel"),
               {RecordA(), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
                Dettaglio('I', CF, 1, {{QStringLiteral("SY002001"), QStringLiteral("NOME LUNGO")}}), Vuoto('Z')});
    QStringList memo;
    bool predefiniti = false;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* f = dynamic_cast<TFRipresaTelematico*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(FRipresaTelematico, f);
        predefiniti = f->CheckBoxst->isChecked() && f->CheckBoxSV->isChecked() && !f->CheckBoxsx->isChecked() &&
                      f->CheckBoxSY->isChecked() && !f->CheckBox1->isChecked();
        d.show();
        f->LMDFileOpenEdit1->setText(file);
        f->SpeedButton1->click();
        memo = f->Memo1->toPlainText().split(QLatin1Char('\n'));
        EXPECT_TRUE(testsupport::DidascalieTagliate(*f).isEmpty())
            << testsupport::DidascalieTagliate(*f).join(QLatin1Char(',')).toStdString();
        testsupport::SalvaFotoFinestra(*f, QStringLiteral("ripresa-telematico.png"));
        f->Button4->click();
        return d.result();
    });
    THandleEventParams p;
    EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_PRG_IMPORTA_TELEMATICO, 0, p), 0);
    EXPECT_TRUE(predefiniti);
    EXPECT_EQ(FRipresaTelematico, nullptr);
    EXPECT_TRUE(memo.contains(QStringLiteral("Codice fiscale dichiarante: ") + CF))
        << memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Importazione quadro SY")));
    EXPECT_TRUE(memo.contains(QStringLiteral("Dichiaranti importati: 1")));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Operazione terminata")});
    EXPECT_EQ(valoreDi(QStringLiteral("select sy002001 from tbl_2025_sy where key1 = ?"), {CF}),
              QStringLiteral("NOME LUNGO"));
}

namespace {

QString CodicePersona(int n)
{
    // sixteen characters shaped as a person's code; the import does not check them
    return QStringLiteral("RSS%1M80A01H501").arg(QChar('A' + n % 26)) + QChar('A' + (n / 26) % 26);
}

QString CodiceSocieta(int n)
{
    return QStringLiteral("%1").arg(20000000000LL + n * 7919LL, 11, 10, QLatin1Char('0'));
}

} // namespace

class RipresaTelematico770Giro : public RipresaTelematico770 {
protected:
    // A value for the column of a map entry, as a mask would store it.
    QVariant valorePer(const TField& f, const QString& formato, int seme)
    {
        if (formato == QLatin1String("CB"))
            return QStringLiteral("X");
        if (formato == QLatin1String("D"))
            return QDate(2024, 1 + seme % 12, 1 + seme % 28);
        const TFieldType t = f.DataType();
        if (t == ftFloat || t == ftBCD || t == ftFMTBcd || t == ftInteger || t == ftSmallint || t == ftLargeint)
            return formato == QLatin1String("VP") ? QVariant(double(seme * 1013 + 7) / 100.0) : QVariant(seme % 90 + 1);
        const int l = f.Size() > 0 ? f.Size() : 30;
        // texts as the writer sends them: capitals, an accent, longer than one element
        const QString v = QStringLiteral("TESTO È %1 LUNGO OLTRE SEDICI").arg(seme);
        return v.left(l).trimmed();
    }
    // One row of a table filled through the writer's map of the section.
    void rigaDaMappa(const QString& tabella, const QString& mappa, QList<QPair<QString, QVariant>> valori, int& seme)
    {
        TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella) +
                                   SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, QStringLiteral("-"))));
        ASSERT_NE(q, nullptr);
        QFile f(QStringLiteral(DZ_DATA_DIR "/") + mappa + QStringLiteral(".DEF"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& r : f.readAll().split('\n')) {
            const QList<QByteArray> p = r.trimmed().split('|');
            if (p.size() < 3 || p[1].toInt() < 1 || p[1].toInt() > q->FieldCount())
                continue;
            const TField& campo = q->Fields(p[1].toInt() - 1);
            if (++seme % 3 == 0)
                continue; // not every cell typed
            valori << QPair<QString, QVariant>{campo.FieldName(),
                                               valorePer(campo, QString::fromLatin1(p[2]).trimmed(), seme)};
        }
        ChiudiDataSet(q);
        inserisci(tabella, valori);
    }
    // Declarations with every section the import reads, rows laid out in the order the
    // writer puts them in its modules.
    QStringList genera(int dichiarazioni)
    {
        QStringList chiavi;
        const QString percipiente = CodicePersona(500);
        inserisci(QStringLiteral("au_2025"), {{QStringLiteral("key1"), percipiente},
                                              {QStringLiteral("cogn_rag_s"), QStringLiteral("PERCIPIENTE")},
                                              {QStringLiteral("nome"), QStringLiteral("UNO")}});
        int seme = 0;
        for (int k = 0; k < dichiarazioni; ++k) {
            const bool persona = k % 3 != 2;
            const QString cf = persona ? CodicePersona(k) : CodiceSocieta(k);
            const QString cognome =
                persona ? QStringLiteral("COGNOMÈ %1").arg(k) : QStringLiteral("SOCIETÀ NUMERO %1 SRL").arg(k);
            chiavi << cf;
            QList<QPair<QString, QVariant>> au{{QStringLiteral("key1"), cf}, {QStringLiteral("cogn_rag_s"), cognome}};
            if (persona)
                au << QPair<QString, QVariant>{QStringLiteral("nome"), QStringLiteral("NOME")};
            inserisci(QStringLiteral("au_2025"), au);
            QList<QPair<QString, QVariant>> fr{{QStringLiteral("key1"), cf},
                                               {QStringLiteral("key3"), k + 1},
                                               {QStringLiteral("cognome"), cognome},
                                               {QStringLiteral("key20"), QStringLiteral("X")},
                                               {QStringLiteral("tipoinvio"), QStringLiteral("1")},
                                               {QStringLiteral("dipendente"), QStringLiteral("X")},
                                               {QStringLiteral("key4"), QStringLiteral("BNCGNN60M12L219E")},
                                               {QStringLiteral("key6"), QStringLiteral("1")},
                                               {QStringLiteral("key5"), QDate(2025, 3, 1 + k % 28)}};
            if (persona)
                fr << QPair<QString, QVariant>{QStringLiteral("nome"), QStringLiteral("NOME")};
            if (k % 2)
                fr << QPair<QString, QVariant>{QStringLiteral("correttiva"), QStringLiteral("X")}
                   << QPair<QString, QVariant>{QStringLiteral("sepcf1"), percipiente}
                   << QPair<QString, QVariant>{QStringLiteral("sepdip1"), QStringLiteral("X")}
                   << QPair<QString, QVariant>{QStringLiteral("revfirma1"), QStringLiteral("X")}
                   << QPair<QString, QVariant>{QStringLiteral("revcf1"), percipiente}
                   << QPair<QString, QVariant>{QStringLiteral("revsogg1"), QStringLiteral("2")};
            inserisci(QStringLiteral("tbl_2025_fr"), fr);

            const QString estinto = k % 3 == 1 ? CodiceSocieta(900 + k) : QString();
            if (!estinto.isEmpty())
                inserisci(QStringLiteral("tbl_2025_estinti"), {{QStringLiteral("key1"), cf},
                                                               {QStringLiteral("key2"), 1},
                                                               {QStringLiteral("cfestinto"), estinto}});
            // ST: per module, its section I rows then its section II rows
            int key2 = 0, key2SV = 0, key2ST3 = 0, key2ST2 = 0;
            struct Gruppo {
                QString soggetto, flag;
                int sez1, sez2, sv;
            };
            QList<Gruppo> gruppi{{QString(), QString(), k % 4 == 0 ? 13 : 2, 1, 3}};
            if (!estinto.isEmpty())
                gruppi << Gruppo{estinto, QStringLiteral("1"), 1, 0, 1};
            for (const Gruppo& g : gruppi) {
                const int moduli = std::max((g.sez1 + 11) / 12, (g.sez2 + 11) / 12);
                for (int m = 0; m < moduli; ++m) {
                    for (const auto& [scelta, quante] : {std::pair{"1", g.sez1}, std::pair{"2", g.sez2}}) {
                        for (int j = 12 * m; j < std::min(quante, 12 * m + 12); ++j) {
                            ++seme;
                            inserisci(QStringLiteral("tbl_2025_st"),
                                      {{QStringLiteral("key1"), cf},
                                       {QStringLiteral("key2"), ++key2},
                                       {QStringLiteral("stscelta"), QLatin1String(scelta)},
                                       {QStringLiteral("stxxx000"), g.soggetto},
                                       {QStringLiteral("stxxx001"), g.flag},
                                       {QStringLiteral("stxxx001a"),
                                        QStringLiteral("%1").arg(1 + j % 12, 2, 10, QLatin1Char('0'))},
                                       {QStringLiteral("stxxx001b"), QStringLiteral("2024")},
                                       {QStringLiteral("stxxx002"), double(seme * 1013 + 7) / 100.0},
                                       {QStringLiteral("stxxx008"), double(seme * 31) / 100.0},
                                       {QStringLiteral("stxxx009"), j % 2 ? QStringLiteral("X") : QString()},
                                       {QStringLiteral("stxxx011"), QString::number(1001 + j)},
                                       {QStringLiteral("stxxx014"), QDate(2024, 1 + j % 12, 16)}});
                        }
                    }
                }
                rigaDaMappa(QStringLiteral("tbl_2025_st3"), QStringLiteral("QRT-2025-ST3"),
                            {{QStringLiteral("key1"), cf},
                             {QStringLiteral("key2"), ++key2ST3},
                             {QStringLiteral("stxxx000"), g.soggetto},
                             {QStringLiteral("st027001a"), QStringLiteral("03")},
                             {QStringLiteral("st027001b"), QStringLiteral("2024")}},
                            seme);
                if (g.soggetto.isEmpty())
                    rigaDaMappa(QStringLiteral("tbl_2025_st2"), QStringLiteral("QRT-2025-ST2"),
                                {{QStringLiteral("key1"), cf},
                                 {QStringLiteral("key2"), ++key2ST2},
                                 {QStringLiteral("stxxx000"), g.soggetto}},
                                seme);
                for (int j = 0; j < g.sv; ++j) {
                    ++seme;
                    inserisci(QStringLiteral("tbl_2025_sv"),
                              {{QStringLiteral("key1"), cf},
                               {QStringLiteral("key2"), ++key2SV},
                               {QStringLiteral("svxxx000"), g.soggetto},
                               {QStringLiteral("svxxx001"), g.flag},
                               {QStringLiteral("svxxx002"), double(seme * 1013 + 7) / 100.0},
                               {QStringLiteral("svxxx011"), QStringLiteral("3847")},
                               {QStringLiteral("svxxx014"), QDate(2024, 2, 16)}});
                }
            }
            for (int m = 1; m <= 1 + k % 2; ++m) {
                rigaDaMappa(QStringLiteral("tbl_2025_sx"), QStringLiteral("QRT-2025-SX"),
                            {{QStringLiteral("key1"), cf}, {QStringLiteral("key2"), m}}, seme);
                rigaDaMappa(QStringLiteral("tbl_2025_sy"), QStringLiteral("QRT-2025-SY"),
                            {{QStringLiteral("key1"), cf}, {QStringLiteral("key2"), QString::number(m)}}, seme);
            }
        }
        return chiavi;
    }
};

DZ_DB_TEST_SUITE(RipresaTelematico770Giro);

// Written by the program, imported into empty tables, every row back field by field;
// the file written again from the imported rows is the same, byte for byte.
TEST_P(RipresaTelematico770Giro, FileScrittoEReimportatoUgualeCampoPerCampo)
{
    const QStringList chiavi = genera(24);
    if (HasFatalFailure())
        return;
    const QString primo = cartella.filePath(QStringLiteral("primo.tel"));
    ASSERT_TRUE(GeneraFile770(primo, chiavi)) << messaggi().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(DichiarazioniEscluse770(), 0) << messaggi().join(QLatin1Char('\n')).toStdString();
    QFile f1(primo);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    const QByteArray byte1 = f1.readAll();
    const lettura::Fornitura letta = lettura::LeggiFornitura(byte1);
    ASSERT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(letta.Dichiarazioni.size(), chiavi.size());

    const QStringList tabelle = {QStringLiteral("tbl_2025_fr"),  QStringLiteral("tbl_2025_st"),
                                 QStringLiteral("tbl_2025_st3"), QStringLiteral("tbl_2025_st2"),
                                 QStringLiteral("tbl_2025_sv"),  QStringLiteral("tbl_2025_sx"),
                                 QStringLiteral("tbl_2025_sy")};
    // what the file does not carry: the declarant's number and verified mark, the
    // sections' boxes (the writer takes them from the sections' rows)
    auto confronto = [&](TRighe r) {
        for (QStringList& riga : r)
            riga.erase(std::remove_if(riga.begin(), riga.end(),
                                      [](const QString& c) {
                                          return c.startsWith(QLatin1String("key3=")) ||
                                                 c.startsWith(QLatin1String("key20=")) ||
                                                 c.startsWith(QLatin1String("quadro"));
                                      }),
                       riga.end());
        return r;
    };
    std::map<QString, TRighe> prima;
    for (const QString& t : tabelle) {
        prima[t] = confronto(righe(t));
        ASSERT_FALSE(prima[t].isEmpty()) << t.toStdString();
        esegui(TIstruzioneSQL(QStringLiteral("delete from ") + t));
    }
    messaggi();
    TOpzioniRipresaTelematico o;
    o.QuadroSX = true;
    const TEsitoRipresaTelematico e = importa(primo, o);
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString() << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(e.Dichiaranti, chiavi.size());
    for (const QString& t : tabelle) {
        const TRighe dopo = confronto(righe(t));
        EXPECT_EQ(dopo.size(), prima[t].size()) << t.toStdString();
        for (qsizetype i = 0; i < std::min(dopo.size(), prima[t].size()); ++i)
            EXPECT_EQ(dopo[i].join(QLatin1Char('|')), prima[t][i].join(QLatin1Char('|')))
                << t.toStdString() << " row " << i;
    }
    // verified again, as they were, for the batch of the second file
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key20 = 'X'")));
    const QString secondo = cartella.filePath(QStringLiteral("secondo.tel"));
    ASSERT_TRUE(GeneraFile770(secondo, chiavi)) << messaggi().join(QLatin1Char('\n')).toStdString();
    QFile f2(secondo);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    const QByteArray byte2 = f2.readAll();
    ASSERT_EQ(byte2.size(), byte1.size());
    for (qsizetype r = 0; r < byte1.size() / 1900; ++r)
        EXPECT_EQ(byte2.mid(r * 1900, 1900), byte1.mid(r * 1900, 1900)) << "record " << r + 1;
}
