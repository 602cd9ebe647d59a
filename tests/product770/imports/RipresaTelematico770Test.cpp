// The import of a 770 supply file, both engines, always into an archive that already
// holds data (rows compared before and after): a round trip through the program's own
// writer (every row of the sections it reads comes back field by field, extended copies
// and extinct subjects included, and the file written again is the same), declarants
// already present (asked once: replaced, skipped or the import stopped), the files it
// refuses whole naming record, element and value, the command's window driven as the
// operator does, and the supplies "Generazione" and the batch export write from an
// archive with values the import refuses: without those declarations, and importable.

#include "product770/imports/RipresaTelematico770.h"
#include "CodiciFiscali770.h"
#include "Prodotto770Test.h"
#include "database/engine/LibDBApi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/UiHeadless.h"
#include "product770/Prg770.h"
#include "product770/imports/RipresaTelematico770Form.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Telematico770.h"
#include "support/FotoFinestra.h"
#include "support/LetturaFornitura.h"
#include "database/DiscoPienoSQLite.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <map>
#include <utility>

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

// Record Z with the counts of the records before it, by type.
QByteArray RecordZ(const QList<QByteArray>& record)
{
    QByteArray z = Vuoto('Z');
    int p = 16;
    for (const char tipo : {'B', 'D', 'E', 'I', 'J'}) {
        const auto n = std::count_if(record.begin(), record.end(), [&](const QByteArray& r) { return r[0] == tipo; });
        Metti(z, p, QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0')));
        p += 9;
    }
    return z;
}

QList<QByteArray> ConZ(QList<QByteArray> record)
{
    record << RecordZ(record);
    return record;
}

const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF2 = codici770::CodiceFiscalePersona(3);
const QString CF3 = codici770::CodiceFiscalePersona(4);
const QString CF4 = codici770::CodiceFiscalePersona(5);
const QString ESTINTO = codici770::PartitaIva(5);
const QString ESTINTO_GIA = codici770::PartitaIva(6);

using TRighe = QList<QStringList>;
using TFoto = std::map<QString, TRighe>;

const QStringList TABELLE = {QStringLiteral("tbl_2025_fr"),  QStringLiteral("tbl_2025_st"),
                             QStringLiteral("tbl_2025_st3"), QStringLiteral("tbl_2025_st2"),
                             QStringLiteral("tbl_2025_sv"),  QStringLiteral("tbl_2025_sx"),
                             QStringLiteral("tbl_2025_sy"),  QStringLiteral("tbl_2025_estinti")};

// Two declarants: CF (already in the archive of the tests) with ST, SV, SX and an
// extinct subject; CF2 with ST and SY.
QList<QByteArray> FileDue()
{
    return ConZ({RecordA(), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
                 Dettaglio('D', CF, 1,
                           {{QStringLiteral("ST001001"), ESTINTO}, Numero(QStringLiteral("ST002001"), QStringLiteral("012024")),
                            Numero(QStringLiteral("ST002002"), QStringLiteral("1500,00")),
                            Numero(QStringLiteral("SV002002"), QStringLiteral("20,00")),
                            Numero(QStringLiteral("SX001001"), QStringLiteral("777,77"))}),
                 RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
                 Dettaglio('D', CF2, 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("10,00"))}),
                 Dettaglio('I', CF2, 1, {{QStringLiteral("SY002001"), QStringLiteral("NOME")}})});
}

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
        // the import's log goes to the configuration folder
        PrgConf.Dirs.Configs.Configs = cartella.path() + QStringLiteral("/Configs/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Configs.Configs));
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
        PrgConf.Dirs.Configs.Configs.clear();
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
    // The archive before the import: CF with its frontispiece, 2 ST rows, 14 SV rows, an
    // SX row and an extinct subject; CF3, which no file names, with an ST row.
    void archivio()
    {
        for (const QString& t : TABELLE)
            esegui(TIstruzioneSQL(QStringLiteral("delete from ") + t));
        inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), CF},
                                                  {QStringLiteral("key3"), 1},
                                                  {QStringLiteral("cognome"), QStringLiteral("ROSSI GIÀ PRESENTE")},
                                                  {QStringLiteral("nome"), QStringLiteral("MARIO")}});
        for (int k = 1; k <= 2; ++k)
            inserisci(QStringLiteral("tbl_2025_st"), {{QStringLiteral("key1"), CF},
                                                      {QStringLiteral("key2"), k},
                                                      {QStringLiteral("stscelta"), QStringLiteral("1")},
                                                      {QStringLiteral("stxxx002"), 100.0 * k}});
        for (int k = 1; k <= 14; ++k)
            inserisci(QStringLiteral("tbl_2025_sv"),
                      {{QStringLiteral("key1"), CF}, {QStringLiteral("key2"), k}, {QStringLiteral("svxxx002"), 1.0 * k}});
        inserisci(QStringLiteral("tbl_2025_sx"),
                  {{QStringLiteral("key1"), CF}, {QStringLiteral("key2"), 1}, {QStringLiteral("sx001001"), 42.10}});
        inserisci(QStringLiteral("tbl_2025_estinti"), {{QStringLiteral("key1"), CF},
                                                       {QStringLiteral("key2"), 1},
                                                       {QStringLiteral("cfestinto"), ESTINTO_GIA}});
        inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), CF3},
                                                  {QStringLiteral("key3"), 2},
                                                  {QStringLiteral("cognome"), QStringLiteral("ESTRANEO")}});
        inserisci(QStringLiteral("tbl_2025_st"),
                  {{QStringLiteral("key1"), CF3}, {QStringLiteral("key2"), 1}, {QStringLiteral("stxxx002"), 5.0}});
    }
    QString scrivi(const QString& nome, const QList<QByteArray>& record)
    {
        const QString percorso = cartella.filePath(nome);
        QFile f(percorso);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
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
    // Every table the import writes, without the frontispiece's section boxes (they
    // follow the sections' rows); without the rows of the keys given.
    TFoto foto(const QStringList& senza = {})
    {
        TFoto f;
        for (const QString& t : TABELLE) {
            TRighe r = righe(t);
            for (QStringList& riga : r)
                riga.erase(std::remove_if(riga.begin(), riga.end(),
                                          [](const QString& c) { return c.startsWith(QLatin1String("quadro")); }),
                           riga.end());
            f[t] = r;
        }
        return Senza(f, senza);
    }
    // A picture without the rows of the keys given.
    static TFoto Senza(TFoto f, const QStringList& chiavi)
    {
        for (auto& [t, r] : f)
            r.erase(std::remove_if(r.begin(), r.end(),
                                   [&](const QStringList& riga) {
                                       for (const QString& k : chiavi)
                                           if (riga.contains(QStringLiteral("key1=") + k))
                                               return true;
                                       return false;
                                   }),
                    r.end());
        return f;
    }
    void confronta(const TFoto& attesa, const TFoto& letta)
    {
        for (const auto& [t, r] : attesa) {
            const TRighe& l = letta.at(t);
            EXPECT_EQ(l.size(), r.size()) << t.toStdString();
            for (qsizetype i = 0; i < std::min(l.size(), r.size()); ++i)
                EXPECT_EQ(l[i].join(QLatin1Char(' ')), r[i].join(QLatin1Char(' '))) << t.toStdString() << " " << i;
        }
    }
    QString valoreDi(const QString& sql, const QVariantList& parametri = {})
    {
        return valore(TIstruzioneSQL(sql, parametri)).toString();
    }
    QString conta(const QString& tabella, const QString& chiave)
    {
        return valoreDi(QStringLiteral("select count(*) from ") + tabella + QStringLiteral(" where key1 = ?"), {chiave});
    }
    TEsitoRipresaTelematico importa(const QString& file, TOpzioniRipresaTelematico o = {})
    {
        return ImportaTelematico770(file, o, [this](const QString& r) { log << r; });
    }
    // Command 126's window, shown; nullptr (and a failure) when the dialog is another.
    static TFRipresaTelematico* finestra126(QDialog& d)
    {
        auto* f = dynamic_cast<TFRipresaTelematico*>(&d);
        EXPECT_NE(f, nullptr);
        if (f)
            d.show();
        return f;
    }
    // Command 126 as the operator runs it: the file typed in, "Quadro SX" ticked when
    // asked, "Avvia importazione", "Esci". Answers the window's log.
    QString comando126(const QString& file, bool sx)
    {
        return comando126(file, [sx](TFRipresaTelematico& f) { f.CheckBoxsx->setChecked(sx); });
    }
    // The same with the section boxes as caselle ticks them.
    QString comando126(const QString& file, const std::function<void(TFRipresaTelematico&)>& caselle)
    {
        QString memo;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = finestra126(d);
            if (!f)
                return int(QDialog::Rejected);
            caselle(*f);
            f->LMDFileOpenEdit1->setText(file);
            f->SpeedButton1->click();
            memo = f->Memo1->toPlainText();
            f->Button4->click();
            return d.result();
        });
        THandleEventParams p;
        EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_PRG_IMPORTA_TELEMATICO, 0, p), 0);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the window opened";
        return memo;
    }
    static TOpzioniRipresaTelematico conSX()
    {
        TOpzioniRipresaTelematico o;
        o.QuadroSX = true;
        return o;
    }
    // A declaration under a key: its frontispiece and one ST row with an amount and a
    // tax code.
    void dichiarazione(const QString& chiave, int key3, double importo, const QString& tributo)
    {
        inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), chiave},
                                                  {QStringLiteral("key3"), key3},
                                                  {QStringLiteral("cognome"), QStringLiteral("ROSSI ") + chiave}});
        inserisci(QStringLiteral("tbl_2025_st"), {{QStringLiteral("key1"), chiave},
                                                  {QStringLiteral("key2"), 1},
                                                  {QStringLiteral("stscelta"), QStringLiteral("1")},
                                                  {QStringLiteral("stxxx002"), importo},
                                                  {QStringLiteral("stxxx011"), tributo}});
    }
    void verificata(const QString& chiave, bool si)
    {
        esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key20 = ? where key1 = ?"),
                              {si ? QStringLiteral("X") : QString(), chiave}));
    }
    // The ST rows of a key: amount and tax code.
    TRighe righeST(const QString& chiave)
    {
        TRighe r;
        for (const QStringList& riga :
             righe(QStringLiteral("tbl_2025_st"), {QStringLiteral("key1"), QStringLiteral("stxxx002"), QStringLiteral("stxxx011")}))
            if (riga.first() == QStringLiteral("key1=") + chiave)
                r << riga.mid(1);
        return r;
    }
    static TRighe st(const QString& importo, const QString& tributo)
    {
        return {{QStringLiteral("stxxx002=") + importo, QStringLiteral("stxxx011=") + tributo}};
    }
    // The import's log as the program wrote it.
    static QString registro()
    {
        QFile f(NomeFileLogRipresaTelematico());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << NomeFileLogRipresaTelematico().toStdString();
        return Cp1252::decode(f.readAll());
    }
    QStringList log;
};

namespace {

// One B record a declaration, each with an ST row: codice fiscale, amount, tax code.
QList<QByteArray> FileST(const QList<std::array<QString, 3>>& dichiarazioni)
{
    QList<QByteArray> r{RecordA()};
    for (const auto& [cf, importo, tributo] : dichiarazioni)
        r << RecordB(cf, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))
          << Dettaglio('D', cf, 1,
                       {Numero(QStringLiteral("ST002002"), importo), Numero(QStringLiteral("ST002011"), tributo)});
    return ConZ(r);
}

} // namespace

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

// Files refused whole: the structure (record order, lengths, record Z and its counts,
// an empty file) and every value (amounts, dates, module numbers, element codes, codici
// fiscali, texts longer than their column, control characters). Each message names the
// record, the element and the value; the archive, which holds data, is left as it was.
TEST_P(RipresaTelematico770, FileNonConformeNonImportaNulla)
{
    archivio();
    const TFoto prima = foto();
    QByteArray corto = RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    corto.chop(1);
    // a file of one declarant whose D record holds the elements given
    auto conD = [](const QList<QPair<QString, QString>>& elementi, int modulo = 1) {
        return ConZ({RecordA(), RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
                     Dettaglio('D', CF2, modulo, elementi)});
    };
    QByteArray moduloErrato = Dettaglio('D', CF2, 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))});
    Metti(moduloErrato, 18, QStringLiteral("0000000X"));
    QByteArray nul = Dettaglio('I', CF2, 1, {{QStringLiteral("SY002001"), QStringLiteral("NOME")}});
    nul[97 + 2] = '\0';
    // a byte in the value of the third slot, which holds no element
    QByteArray slotVuoto = Dettaglio('I', CF2, 1, {{QStringLiteral("SY002001"), QStringLiteral("NOME")}});
    slotVuoto[89 + 48 + 10] = char(0x8D);
    const QString ufficio150 = codici770::PartitaIva(43, "150");
    const QList<QByteArray> completo = {RecordA(),
                                        RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
                                        Dettaglio('D', CF2, 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("1,00"))}),
                                        Dettaglio('D', CF2, 2, {Numero(QStringLiteral("ST002002"), QStringLiteral("2,00"))}),
                                        RecordB(CF4, QStringLiteral("BIANCHI"), QStringLiteral("ANNA"))};
    QList<QByteArray> buco = completo;
    buco << RecordZ(completo);
    buco.removeAt(3);
    QByteArray zIllegibile = RecordZ(completo);
    Metti(zIllegibile, 16, QStringLiteral("   "));
    const struct {
        const char* nome;
        QList<QByteArray> record;
        QStringList messaggio;
    } casi[] = {
        // the structure
        {"lungo",
         {RecordA(), RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO")) + "x"},
         {"Lunghezza record errata"}},
        {"senza-fine-riga", {RecordA(), corto + " "}, {"il record 2 non termina"}},
        {"fornitura",
         ConZ({RecordA(QStringLiteral("73025")), RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))}),
         {"Identificativo del file diverso da 77025"}},
        {"dettaglio-prima-di-B",
         ConZ({RecordA(), Dettaglio('D', CF2, 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))}),
               RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))}),
         {"Record 2 di tipo D fuori posto"}},
        {"altro-dichiarante",
         ConZ({RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
               Dettaglio('D', CF4, 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))})}),
         {"Record 2 di tipo D fuori posto: codice fiscale"}},
        {"Z-in-mezzo",
         {RecordA(), Vuoto('Z'), RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO"))},
         {"Record 2 di tipo Z fuori posto"}},
        {"A-in-mezzo",
         ConZ({RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO")), RecordA()}),
         {"Record 2 di tipo A fuori posto"}},
        {"tipo-ignoto",
         ConZ({RecordA(), RecordB(CF2, QStringLiteral("ROSSI"), QStringLiteral("MARIO")), Vuoto('Q')}),
         {"Record 3: tipo record \"Q\" sconosciuto"}},
        // record Z: a file cut at a record boundary, a record missing in the middle
        {"senza-Z", completo, {"Record Z di chiusura mancante", "ultimo record letto: 5"}},
        {"record-mancante", buco, {"il file dichiara 2 record di tipo D e ne contiene 1"}},
        {"Z-illeggibile", completo + QList<QByteArray>{zIllegibile}, {"Record Z: numero di record di tipo B non valido"}},
        // amounts, dates, periods, module numbers
        {"importo-lettere",
         conD({Numero(QStringLiteral("SX001001"), QStringLiteral("ABC"))}),
         {"File non importato: 1 errore (", "Record 3, elemento SX001001, valore \"ABC\": importo non valido"}},
        {"due-importi",
         conD({Numero(QStringLiteral("SX001001"), QStringLiteral("ABC")), Numero(QStringLiteral("SX001002"), QStringLiteral("DEF"))}),
         {"File non importato: 2 errori (", "valore \"DEF\": importo non valido"}},
        {"importo-virgole",
         conD({Numero(QStringLiteral("SX001001"), QStringLiteral("1,2,3"))}),
         {"elemento SX001001, valore \"1,2,3\": importo non valido"}},
        {"importo-punto",
         conD({Numero(QStringLiteral("ST002002"), QStringLiteral("1234.56"))}),
         {"elemento ST002002, valore \"1234.56\": importo non valido"}},
        {"importo-esponente",
         conD({Numero(QStringLiteral("SV002002"), QStringLiteral("1E5"))}),
         {"elemento SV002002, valore \"1E5\": importo non valido"}},
        {"importo-negativo",
         conD({Numero(QStringLiteral("SX001002"), QStringLiteral("-5,50"))}),
         {"elemento SX001002, valore \"-5,50\": importo negativo non ammesso"}},
        {"importo-oltre",
         conD({Numero(QStringLiteral("SX001001"), QStringLiteral("10000000000,00"))}),
         {"elemento SX001001, valore \"10000000000,00\": importo oltre il limite di 9.999.999.999,00"}},
        {"data-mese-13",
         conD({Numero(QStringLiteral("ST002014"), QStringLiteral("01132024"))}),
         {"elemento ST002014, valore \"01132024\": data non valida"}},
        {"periodo",
         conD({Numero(QStringLiteral("ST002001"), QStringLiteral("132024"))}),
         {"elemento ST002001, valore \"132024\": periodo non valido"}},
        {"casella",
         conD({Numero(QStringLiteral("ST002009"), QStringLiteral("X"))}),
         {"elemento ST002009, valore \"X\": casella non valida"}},
        {"modulo",
         ConZ({RecordA(), RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")), moduloErrato}),
         {"Record 3 di tipo D: numero di modulo \"0000000X\" non valido"}},
        // element codes no map knows
        {"riga-ignota",
         conD({Numero(QStringLiteral("ST002099"), QStringLiteral("5,00"))}),
         {"Record 3, elemento ST002099, valore \"5,00\": elemento sconosciuto"}},
        {"quadro-ignoto",
         conD({Numero(QStringLiteral("ZZ002002"), QStringLiteral("5,00"))}),
         {"elemento ZZ002002, valore \"5,00\": elemento sconosciuto"}},
        {"rigo-SX-ignoto",
         conD({Numero(QStringLiteral("SX099001"), QStringLiteral("5,00"))}),
         {"elemento SX099001, valore \"5,00\": elemento sconosciuto"}},
        {"minuscole",
         conD({Numero(QStringLiteral("sx001001"), QStringLiteral("5,00"))}),
         {"elemento sx001001, valore \"5,00\": codice elemento non valido"}},
        // codici fiscali: the declarant's and an extinct subject's
        {"cf-vuoto",
         ConZ({RecordA(), RecordB(QString(), QStringLiteral("SENZA"), QStringLiteral("CODICE"))}),
         {"Record 2 di tipo B: codice fiscale del dichiarante mancante"}},
        {"cf-controllo",
         ConZ({RecordA(), RecordB(QStringLiteral("RSSMRA80A01H501A"), QStringLiteral("ROSSI"), QStringLiteral("M"))}),
         {"codice fiscale \"RSSMRA80A01H501A\": codice fiscale non valido"}},
        {"cf-lunghezza",
         ConZ({RecordA(), RecordB(QStringLiteral("RSSMRA80A01H501"), QStringLiteral("ROSSI"), QStringLiteral("M"))}),
         {"codice fiscale \"RSSMRA80A01H501\": codice fiscale di lunghezza errata"}},
        {"cf-estinto",
         conD({{QStringLiteral("ST001001"), QStringLiteral("01234567890")},
               Numero(QStringLiteral("ST002002"), QStringLiteral("5,00"))}),
         {"elemento ST001001, valore \"01234567890\": codice fiscale non valido (partita IVA: cifra di controllo "
          "errata)"}},
        // a partita IVA whose office code the agency never assigns says which, and which it does
        {"cf-ufficio",
         ConZ({RecordA(), RecordB(ufficio150, QStringLiteral("SOCIETÀ UFFICIO 150"))}),
         {QStringLiteral("codice fiscale \"") + ufficio150 +
          QStringLiteral("\": codice fiscale non valido (partita IVA: codice ufficio 150 (cifre 8-10), che l'Agenzia "
                         "delle Entrate non assegna: ammessi da 001 a 100, 120, 121, 888 e 999)")}},
        // a text longer than its column, and a NUL
        {"testo-lungo",
         conD({{QStringLiteral("ST002011"), QStringLiteral("100412")}}),
         {"elemento ST002011, valore \"100412\": testo di 6 caratteri, il campo stxxx011 ne contiene al massimo 4"}},
        {"nul",
         ConZ({RecordA(), RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")), nul}),
         {"Record 3, posizione 100, elemento SY002001: carattere nullo (NUL) non ammesso"}},
        {"byte-in-elemento-vuoto",
         ConZ({RecordA(), RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")), slotVuoto}),
         {"Record 3, posizione 148, elemento n. 3 di 75 (senza codice): carattere non definito in Windows-1252 "
          "(byte 0x8D) non ammesso"}},
    };
    // every refusal names the import's log, the early ones (size, empty file) as well
    const QString dove = QStringLiteral("nel registro dell'importazione: ") + NomeFileLogRipresaTelematico();
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        const TEsitoRipresaTelematico e = importa(scrivi(QLatin1String(c.nome), c.record), conSX());
        EXPECT_FALSE(e.Completata);
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('\n')).toStdString();
        for (const QString& atteso : c.messaggio)
            EXPECT_TRUE(m[0].contains(atteso)) << m[0].toStdString();
        EXPECT_TRUE(m[0].contains(QStringLiteral("Nessun dato importato."))) << m[0].toStdString();
        EXPECT_EQ(m[0].count(dove), 1) << m[0].toStdString();
        EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
        confronta(prima, foto());
    }
    // a file of no bytes says so, and is no success
    const TEsitoRipresaTelematico vuoto = importa(scrivi(QStringLiteral("vuoto"), {}));
    EXPECT_FALSE(vuoto.Completata);
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].contains(QStringLiteral("è vuoto"))) << m[0].toStdString();
    EXPECT_TRUE(m[0].contains(dove)) << m[0].toStdString();
    EXPECT_TRUE(registro().contains(QStringLiteral(" - Il file ") + cartella.filePath(QStringLiteral("vuoto")) +
                                    QStringLiteral(" è vuoto")));
    confronta(prima, foto());
}

// The largest amount the masks take goes in alike on both engines, with or without the
// decimal-comma option; one cent more is refused before anything is written.
TEST_P(RipresaTelematico770, ImportoMassimoUgualeSuiDueMotori)
{
    archivio();
    for (const bool virgola : {false, true}) {
        SCOPED_TRACE(virgola);
        esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_sx where key1 = ?"), {CF2}));
        esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_fr where key1 = ?"), {CF2}));
        TOpzioniRipresaTelematico o = conSX();
        o.InserisciVirgola = virgola;
        const QString massimo = virgola ? QStringLiteral("999999999900") : QStringLiteral("9999999999,00");
        const QString oltre = virgola ? QStringLiteral("999999999901") : QStringLiteral("9999999999,01");
        const TFoto prima = foto();
        EXPECT_FALSE(importa(scrivi(QStringLiteral("oltre.tel"),
                                    ConZ({RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
                                          Dettaglio('D', CF2, 1, {Numero(QStringLiteral("SX001001"), oltre)})})),
                             o)
                         .Completata);
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1);
        EXPECT_TRUE(m[0].contains(QStringLiteral("elemento SX001001, valore \"%1\": importo oltre il limite").arg(oltre)))
            << m[0].toStdString();
        confronta(prima, foto());

        const TEsitoRipresaTelematico e =
            importa(scrivi(QStringLiteral("massimo.tel"),
                           ConZ({RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
                                 Dettaglio('D', CF2, 1, {Numero(QStringLiteral("SX001001"), massimo)})})),
                    o);
        ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
        EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF2}).toDouble(),
                  9999999999.0);
        messaggi();
    }
}

// Bytes no record holds, the five that Windows-1252 leaves undefined among them: a tax
// code "10\x8D4" of the declarant the archive holds refuses the file, naming record,
// element and byte, through the import and through command 126, and the archive stays
// as it was. A byte of record B is named by its position.
TEST_P(RipresaTelematico770, ByteNonAmmessiRifiutati)
{
    archivio();
    const TFoto prima = foto();
    InstallaRipresaTelematico770();
    const struct {
        unsigned char byte;
        bool recordB;
        bool finestra;
        const char* atteso;
    } casi[] = {
        {0x8D, false, true, "carattere non definito in Windows-1252 (byte 0x8D) non ammesso"},
        {0x81, false, false, "carattere non definito in Windows-1252 (byte 0x81) non ammesso"},
        {0x8F, false, false, "carattere non definito in Windows-1252 (byte 0x8F) non ammesso"},
        {0x90, true, false, "carattere non definito in Windows-1252 (byte 0x90) non ammesso"},
        {0x9D, false, true, "carattere non definito in Windows-1252 (byte 0x9D) non ammesso"},
        {0x09, false, false, "carattere di controllo (codice 9) non ammesso"},
        {0x7F, true, false, "carattere di controllo (codice 127) non ammesso"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(int(c.byte));
        QByteArray b = RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
        QByteArray d = Dettaglio('D', CF, 1,
                                 {{QStringLiteral("ST002011"), QStringLiteral("10x4")},
                                  Numero(QStringLiteral("ST002002"), QStringLiteral("5,00"))});
        // "10\x8D4" in the tax code; "RO\x90SI" in the surname
        (c.recordB ? b[117] : d[99]) = char(c.byte);
        const QString file = scrivi(QStringLiteral("byte.tel"), ConZ({RecordA(), b, d}));
        const QString dove = c.recordB ? QStringLiteral("Record 2, posizione 118: ")
                                       : QStringLiteral("Record 3, posizione 100, elemento ST002011: ");
        if (c.finestra) {
            const QString memo = comando126(file, false);
            EXPECT_TRUE(memo.contains(dove + QLatin1String(c.atteso))) << memo.toStdString();
        } else {
            EXPECT_FALSE(importa(file).Completata);
        }
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1) << m.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(m[0].contains(dove + QLatin1String(c.atteso))) << m[0].toStdString();
        EXPECT_TRUE(m[0].contains(QStringLiteral("Nessun dato importato."))) << m[0].toStdString();
        EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
        confronta(prima, foto());
    }
}

// A declarant already in the archive is never appended to nor overwritten unasked: one
// question for the file, listing it. Skip leaves it as it was, stop writes nothing,
// replace puts the file's ST, SV and SX rows in place of its own (frontispiece and other
// declarants untouched, its extinct subjects kept and the file's added). Importing the
// same file again then changes nothing, whatever the answer.
TEST_P(RipresaTelematico770, DichiarantePresenteChiestoUnaVolta)
{
    const QString file = scrivi(QStringLiteral("due.tel"), FileDue());
    for (const int risposta : {RISPOSTA_SALTA, RISPOSTA_INTERROMPI, RISPOSTA_SOSTITUISCI}) {
        SCOPED_TRACE(risposta);
        archivio();
        messaggi();
        const size_t domandePrima = size_t(ui->count(QStringLiteral("question")));
        const TFoto prima = foto();
        ui->questionAnswers.push_back(risposta);
        const TEsitoRipresaTelematico e = importa(file, conSX());
        ASSERT_EQ(size_t(ui->count(QStringLiteral("question"))), domandePrima + 1);
        const auto* q = ui->last(QStringLiteral("question"));
        EXPECT_TRUE(q->text.contains(QStringLiteral("Un dichiarante del file è già presente in archivio:\r\n  ") + CF))
            << q->text.toStdString();
        EXPECT_FALSE(q->text.contains(CF2));
        EXPECT_EQ(q->buttons, (QStringList{QStringLiteral("&Sostituisci"), QStringLiteral("S&alta"),
                                           QStringLiteral("&Interrompi")}));
        EXPECT_EQ(q->defaultIndex, 1);
        const QStringList m = messaggi();
        ASSERT_EQ(m.size(), 1);
        if (risposta == RISPOSTA_INTERROMPI) {
            EXPECT_FALSE(e.Completata);
            EXPECT_TRUE(m[0].contains(QStringLiteral("Nessun dato importato."))) << m[0].toStdString();
            confronta(prima, foto());
            continue;
        }
        ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), CF2), QStringLiteral("1"));
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_sy"), CF2), QStringLiteral("1"));
        if (risposta == RISPOSTA_SALTA) {
            EXPECT_EQ(e.Saltati, QStringList{CF});
            EXPECT_EQ(e.Dichiaranti, 1);
            EXPECT_TRUE(m[0].contains(QStringLiteral("Dichiaranti già presenti e non importati: 1\r\n  ") + CF))
                << m[0].toStdString();
            confronta(prima, foto({CF2}));
        } else {
            EXPECT_EQ(e.Sostituiti, QStringList{CF});
            EXPECT_EQ(e.Dichiaranti, 2);
            TFoto attesa = prima;
            for (const QString& t : TABELLE)
                attesa[t].erase(std::remove_if(attesa[t].begin(), attesa[t].end(),
                                               [&](const QStringList& r) {
                                                   return r.contains(QStringLiteral("key1=") + CF) &&
                                                          t != QLatin1String("tbl_2025_fr") &&
                                                          t != QLatin1String("tbl_2025_estinti");
                                               }),
                                attesa[t].end());
            // CF3 and CF's frontispiece as they were; CF's sections the file's alone
            const TFoto dopo = foto({CF2});
            TRighe st{{QStringLiteral("key1=") + CF, QStringLiteral("key2=1"), QStringLiteral("stxxx000=") + ESTINTO,
                       QStringLiteral("stxxx002=1500")},
                      {QStringLiteral("key1=") + CF2, QStringLiteral("key2=1"), QStringLiteral("stxxx000="),
                       QStringLiteral("stxxx002=10")},
                      {QStringLiteral("key1=") + CF3, QStringLiteral("key2=1"), QStringLiteral("stxxx000="),
                       QStringLiteral("stxxx002=5")}};
            std::sort(st.begin(), st.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
            EXPECT_EQ(righe(QStringLiteral("tbl_2025_st"), {QStringLiteral("key1"), QStringLiteral("key2"),
                                                            QStringLiteral("stxxx000"), QStringLiteral("stxxx002")}),
                      st);
            EXPECT_EQ(conta(QStringLiteral("tbl_2025_sv"), CF), QStringLiteral("1"));
            EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF}).toDouble(),
                      777.77);
            EXPECT_EQ(conta(QStringLiteral("tbl_2025_sx"), CF), QStringLiteral("1"));
            EXPECT_EQ(valoreDi(QStringLiteral("select cognome from tbl_2025_fr where key1 = ?"), {CF}),
                      QStringLiteral("ROSSI GIÀ PRESENTE"));
            // the subject already listed keeps its place, the file's comes after it
            EXPECT_EQ(righe(QStringLiteral("tbl_2025_estinti"), {QStringLiteral("key1"), QStringLiteral("key2"),
                                                                 QStringLiteral("cfestinto")}),
                      (TRighe{{QStringLiteral("key1=") + CF, QStringLiteral("key2=1"), QStringLiteral("cfestinto=") + ESTINTO_GIA},
                              {QStringLiteral("key1=") + CF, QStringLiteral("key2=2"), QStringLiteral("cfestinto=") + ESTINTO}}));
            for (const QString& t : {QStringLiteral("tbl_2025_fr"), QStringLiteral("tbl_2025_st3"),
                                     QStringLiteral("tbl_2025_st2"), QStringLiteral("tbl_2025_sy")}) {
                TFoto solo{{t, attesa[t]}};
                confronta(solo, dopo);
            }
        }
        // the same file again: both declarants are now here, and nothing changes
        const TFoto dopo = foto();
        const QList<int> ancoraRisposte = risposta == RISPOSTA_SOSTITUISCI
                                              ? QList<int>{RISPOSTA_SOSTITUISCI, RISPOSTA_SALTA}
                                              : QList<int>{RISPOSTA_SALTA};
        for (const int ancora : ancoraRisposte) {
            ui->questionAnswers.push_back(ancora);
            ASSERT_TRUE(importa(file, conSX()).Completata);
            EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.contains(QStringLiteral("2 dichiaranti del file")));
            confronta(dopo, foto());
            messaggi();
        }
    }
}

// With nobody to answer (the unattended service of the batch runs) the declarants
// already here are skipped, and the end message and the log name them.
TEST_P(RipresaTelematico770, SenzaOperatoreSaltaIPresentiEDiceQuali)
{
    archivio();
    const TFoto prima = foto();
    QStringList righeLog;
    std::unique_ptr<UiService> scripted =
        SetUiService(std::make_unique<UnattendedUiService>([&](const QString& r) { righeLog << r; }));
    const TEsitoRipresaTelematico e = importa(scrivi(QStringLiteral("due.tel"), FileDue()), conSX());
    SetUiService(std::move(scripted));
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(e.Saltati, QStringList{CF});
    confronta(prima, foto({CF2}));
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_fr"), CF2), QStringLiteral("1"));
    const QString tutto = righeLog.join(QLatin1Char('\n'));
    EXPECT_TRUE(tutto.contains(QStringLiteral("già presente in archivio"))) << tutto.toStdString();
    EXPECT_TRUE(tutto.contains(QStringLiteral("Dichiaranti già presenti e non importati: 1"))) << tutto.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Dichiarante già presente, non importato: ") + CF));
}

// A declaration and its extended copy (two B records with one codice fiscale) each go to
// their own stored key, in the order the writer puts them, when the archive holds the
// declaration and as many copies as the file.
TEST_P(RipresaTelematico770, DichiarazioneEstesaNellaSuaChiave)
{
    archivio();
    const QString esteso = CF + QStringLiteral("_2");
    inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), esteso},
                                              {QStringLiteral("key3"), 3},
                                              {QStringLiteral("cognome"), QStringLiteral("ROSSI ESTESO")}});
    const QString file = scrivi(
        QStringLiteral("estesa.tel"),
        ConZ({RecordA(), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
              Dettaglio('D', CF, 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("1,00"))}),
              RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
              Dettaglio('D', CF, 1,
                        {Numero(QStringLiteral("ST002002"), QStringLiteral("2,00")),
                         Numero(QStringLiteral("SX001001"), QStringLiteral("2,00"))})}));
    const TFoto prima = foto();
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico e = importa(file, conSX());
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(e.Sostituiti, (QStringList{CF, esteso}));
    EXPECT_TRUE(e.NonAbbinati.isEmpty());
    EXPECT_TRUE(e.CopieEstese.isEmpty());
    EXPECT_EQ(ui->count(QStringLiteral("input")), 0);
    EXPECT_EQ(righe(QStringLiteral("tbl_2025_sx"), {QStringLiteral("key1"), QStringLiteral("sx001001")}),
              (TRighe{{QStringLiteral("key1=") + CF, QStringLiteral("sx001001=1")},
                      {QStringLiteral("key1=") + esteso, QStringLiteral("sx001001=2")}}));
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), CF), QStringLiteral("0"));
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), esteso), QStringLiteral("1"));
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_fr")), QStringLiteral("3"));
    confronta(Senza(prima, {CF, esteso}), foto({CF, esteso}));
    messaggi();
}

// The file does not say which stored copy of a codice fiscale a B record is: where the
// archive holds another number of declarations of the code than the file, or only
// extended copies, the import does not guess. The code is listed in the question and
// left as it is, unless the operator, asked code by code after "Sostituisci", says which
// stored key each record goes to (records beyond the archive's copies becoming new
// extended copies); unattended it is skipped and named. No declarant is ever made for a
// code stored under another key. Every table's rows compared before and after.
TEST_P(RipresaTelematico770, CopieNonDistinguibiliNonIndovinate)
{
    const QString cf2 = CF + QStringLiteral("_2"), cf3 = CF + QStringLiteral("_3");
    const QString nessuno = QStringLiteral("Nessun abbinamento: restano come sono");
    // the "_2" declaration, written by the program with the real code
    const QList<QByteArray> unRecord = FileST({{CF, QStringLiteral("333,33"), QStringLiteral("1040")}});
    const QList<QByteArray> dueRecord = FileST({{CF, QStringLiteral("444,44"), QStringLiteral("1001")},
                                                {CF, QStringLiteral("555,55"), QStringLiteral("1040")}});
    const QString recordDue = CF + QStringLiteral(" (record B n. 2)");
    const QString recordQuattro = CF + QStringLiteral(" (record B n. 4)");
    const QString aCF = QStringLiteral("record B n. 2 -> ") + CF, aCF2 = QStringLiteral("record B n. 2 -> ") + cf2;
    const QString inOrdine = QStringLiteral("record B n. 2 -> %1, record B n. 4 -> %2 (nuova copia)").arg(CF, cf2);
    const QString scambiati = QStringLiteral("record B n. 2 -> %1 (nuova copia), record B n. 4 -> %2").arg(cf2, CF);
    const struct {
        const char* nome;
        QStringList copie; // extended keys in the archive besides CF's rows
        bool senzaBase;    // CF itself not in the archive
        QList<QByteArray> file;
        bool senzaOperatore;
        QList<int> risposte;
        QList<std::optional<QString>> scelte;
        QStringList proposte; // the choices offered, after "Nessun abbinamento"
        // the ST rows by key after the import (the keys not named are untouched)
        std::map<QString, TRighe> st;
        QStringList sostituiti, nonAbbinati, copieEstese;
    } casi[] = {
        {"base-e-copia-senza-scelta", {cf2}, false, unRecord, false, {RISPOSTA_SOSTITUISCI}, {}, {aCF, aCF2}, {}, {},
         {recordDue}, {}},
        {"base-e-copia-scelta-la-copia", {cf2}, false, unRecord, false, {RISPOSTA_SOSTITUISCI}, {aCF2}, {aCF, aCF2},
         {{cf2, st(QStringLiteral("333,33"), QStringLiteral("1040"))}}, {cf2}, {}, {}},
        {"sola-copia-salta", {cf2}, true, unRecord, false, {}, {}, {}, {}, {}, {recordDue}, {}},
        {"sola-copia-senza-operatore", {cf2}, true, unRecord, true, {}, {}, {}, {}, {}, {recordDue}, {}},
        {"sola-copia-scelta", {cf2}, true, unRecord, false, {RISPOSTA_SOSTITUISCI}, {aCF2}, {aCF2},
         {{cf2, st(QStringLiteral("333,33"), QStringLiteral("1040"))}}, {cf2}, {}, {}},
        {"solo-base-due-record-nessun-abbinamento", {}, false, dueRecord, false, {RISPOSTA_SOSTITUISCI}, {nessuno},
         {inOrdine, scambiati}, {}, {}, {recordDue, recordQuattro}, {}},
        {"solo-base-due-record-scelta", {}, false, dueRecord, false, {RISPOSTA_SOSTITUISCI}, {scambiati},
         {inOrdine, scambiati},
         {{CF, st(QStringLiteral("555,55"), QStringLiteral("1040"))},
          {cf2, st(QStringLiteral("444,44"), QStringLiteral("1001"))}},
         {CF}, {}, {cf2 + QStringLiteral(" (record B n. 2)")}},
        {"tre-in-archivio-due-record-salta", {cf2, cf3}, false, dueRecord, false, {RISPOSTA_SALTA}, {}, {}, {}, {},
         {recordDue, recordQuattro}, {}},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.nome);
        archivio();
        if (c.senzaBase)
            for (const QString& t : TABELLE)
                esegui(TIstruzioneSQL(QStringLiteral("delete from ") + t + QStringLiteral(" where key1 = ?"), {CF}));
        int key3 = 10;
        for (const QString& k : c.copie)
            dichiarazione(k, ++key3, 222.22, QStringLiteral("1040"));
        const TFoto prima = foto();
        messaggi();
        const int input = ui->count(QStringLiteral("input"));
        for (const int r : c.risposte)
            ui->questionAnswers.push_back(r);
        for (const auto& scelta : c.scelte)
            ui->inputAnswers.push_back(scelta);
        QStringList righeLog;
        std::unique_ptr<UiService> scripted;
        if (c.senzaOperatore)
            scripted = SetUiService(std::make_unique<UnattendedUiService>([&](const QString& r) { righeLog << r; }));
        const TEsitoRipresaTelematico e = importa(scrivi(QLatin1String(c.nome), c.file));
        if (scripted)
            SetUiService(std::move(scripted));
        ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
        EXPECT_EQ(e.Sostituiti, c.sostituiti);
        EXPECT_EQ(e.NonAbbinati, c.nonAbbinati);
        EXPECT_EQ(e.CopieEstese, c.copieEstese);
        EXPECT_TRUE(e.Saltati.isEmpty()) << e.Saltati.join(QLatin1Char(' ')).toStdString();

        // the question names the code, its records and what the archive holds of it
        const QString copie = c.copie.isEmpty()     ? QStringLiteral("nessuna copia estesa")
                              : c.copie.size() == 1 ? QStringLiteral("1 copia estesa (%1)").arg(c.copie[0])
                                                    : QStringLiteral("%1 copie estese (%2)")
                                                          .arg(c.copie.size())
                                                          .arg(c.copie.join(QStringLiteral(", ")));
        const QString stato =
            QStringLiteral("nel file %1; in archivio %2 e %3")
                .arg(c.file.size() == 4 ? QStringLiteral("1 record B (n. 2)") : QStringLiteral("2 record B (n. 2, 4)"),
                     c.senzaBase ? QStringLiteral("nessuna dichiarazione con il solo codice fiscale")
                                 : QStringLiteral("1 dichiarazione (%1)").arg(CF),
                     copie);
        const QString descrizione = CF + QStringLiteral(": ") + stato;
        const QString domanda =
            c.senzaOperatore ? righeLog.join(QLatin1Char('\n')) : ui->last(QStringLiteral("question"))->text;
        EXPECT_TRUE(domanda.contains(QStringLiteral("il file non distingue: non modificati salvo abbinamento (1):")))
            << domanda.toStdString();
        EXPECT_TRUE(domanda.contains(descrizione)) << domanda.toStdString();
        // code by code, only after "Sostituisci"
        const bool sostituisci = c.risposte.contains(RISPOSTA_SOSTITUISCI);
        ASSERT_EQ(ui->count(QStringLiteral("input")), input + (sostituisci ? 1 : 0));
        if (sostituisci) {
            const auto* scelta = ui->last(QStringLiteral("input"));
            EXPECT_EQ(scelta->items, QStringList{nessuno} + c.proposte);
            EXPECT_EQ(scelta->value, nessuno);
            EXPECT_TRUE(scelta->text.startsWith(QStringLiteral("Il codice fiscale %1.").arg(descrizione)))
                << scelta->text.toStdString();
        }

        // the keys written hold the file's rows; every other row is as it was, and no
        // declarant was made for a code already stored under another key
        QStringList cambiate;
        for (const auto& [k, r] : c.st) {
            EXPECT_EQ(righeST(k), r) << k.toStdString();
            cambiate << k;
        }
        confronta(Senza(prima, cambiate), foto(cambiate));
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_fr"), CF), c.senzaBase ? QStringLiteral("0") : QStringLiteral("1"));
        // the records left out are named at the end
        const QString fine = c.senzaOperatore ? righeLog.join(QLatin1Char('\n')) : messaggi().join(QLatin1Char('\n'));
        // the unattended service's log joins a message's lines with " | "
        const QString aCapo = c.senzaOperatore ? QStringLiteral(" |   ") : QStringLiteral("\r\n  ");
        const QString nonImportati = QStringLiteral("Codici fiscali non importati: il file non dice a quale delle "
                                                    "loro dichiarazioni in archivio vanno i record: 1") +
                                     aCapo + descrizione;
        EXPECT_EQ(fine.contains(QStringLiteral("Codici fiscali non importati")), !c.nonAbbinati.isEmpty())
            << fine.toStdString();
        EXPECT_TRUE(c.nonAbbinati.isEmpty() || fine.contains(nonImportati)) << fine.toStdString();
        ui->inputAnswers.clear();
        ui->questionAnswers.clear();
    }

    // "Annulla" on one code's choice leaves it and every code after it unasked, as they are
    archivio();
    dichiarazione(cf2, 11, 222.22, QStringLiteral("1040"));
    dichiarazione(CF4 + QStringLiteral("_2"), 12, 1.0, QStringLiteral("1001"));
    const TFoto prima = foto();
    const int input = ui->count(QStringLiteral("input"));
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    ui->inputAnswers.push_back(std::nullopt);
    const TEsitoRipresaTelematico e = importa(scrivi(
        QStringLiteral("annulla.tel"), FileST({{CF, QStringLiteral("1,00"), QStringLiteral("1001")},
                                              {CF4, QStringLiteral("2,00"), QStringLiteral("1001")}})));
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(ui->count(QStringLiteral("input")), input + 1);
    EXPECT_EQ(e.NonAbbinati, (QStringList{CF + QStringLiteral(" (record B n. 2)"), CF4 + QStringLiteral(" (record B n. 4)")}));
    confronta(prima, foto());
    messaggi();
}

// Several B records with one codice fiscale the archive does not hold become the
// declaration and its extended copies; the message at the end, the window's log and the
// import's log name each copy made with its record. The same file again finds them all
// in their keys and changes nothing.
TEST_P(RipresaTelematico770, CopieEsteseCreateNominate)
{
    archivio();
    const QString cf4b = CF4 + QStringLiteral("_2"), cf4c = CF4 + QStringLiteral("_3");
    const QString file = scrivi(QStringLiteral("copie.tel"),
                                FileST({{CF, QStringLiteral("1,00"), QStringLiteral("1001")},
                                        {CF4, QStringLiteral("10,00"), QStringLiteral("1001")},
                                        {CF4, QStringLiteral("20,00"), QStringLiteral("1040")},
                                        {CF2, QStringLiteral("5,00"), QStringLiteral("1001")},
                                        {CF4, QStringLiteral("30,00"), QStringLiteral("1040")}}));
    const TFoto prima = foto();
    ui->questionAnswers.push_back(RISPOSTA_SALTA);
    const TEsitoRipresaTelematico e = importa(file);
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    const QStringList copie{cf4b + QStringLiteral(" (record B n. 6)"), cf4c + QStringLiteral(" (record B n. 10)")};
    EXPECT_EQ(e.CopieEstese, copie);
    EXPECT_EQ(e.Saltati, QStringList{CF});
    EXPECT_EQ(e.Dichiaranti, 4);
    EXPECT_EQ(righeST(CF4), st(QStringLiteral("10"), QStringLiteral("1001")));
    EXPECT_EQ(righeST(cf4b), st(QStringLiteral("20"), QStringLiteral("1040")));
    EXPECT_EQ(righeST(cf4c), st(QStringLiteral("30"), QStringLiteral("1040")));
    confronta(prima, foto({CF4, cf4b, cf4c, CF2}));
    const QString fine = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(fine.contains(QStringLiteral("Copie estese create per i codici fiscali con più dichiarazioni nel file: "
                                             "2\r\n  ") +
                              copie.join(QStringLiteral("\r\n  "))))
        << fine.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Codice fiscale dichiarante: ") + cf4c));
    const QString r = registro();
    for (const QString& c : copie)
        EXPECT_TRUE(r.contains(QStringLiteral(" -   ") + c)) << r.toStdString();

    // again: the declaration and its two copies are in their keys, skipped, none made
    const TFoto dopo = foto();
    ui->questionAnswers.push_back(RISPOSTA_SALTA);
    const TEsitoRipresaTelematico ancora = importa(file);
    ASSERT_TRUE(ancora.Completata) << ancora.Errore.toStdString();
    EXPECT_TRUE(ancora.CopieEstese.isEmpty());
    EXPECT_EQ(ancora.Saltati, (QStringList{CF, CF4, cf4b, CF2, cf4c}));
    confronta(dopo, foto());
    messaggi();
}

// A verified declaration is never changed by the import: "Sostituisci" leaves it as it
// is, the question lists it apart and the end names it, unattended as well. Among a
// code's copies, only the verified one stays. Once the operator takes its flag off, the
// same file replaces it.
TEST_P(RipresaTelematico770, DichiarazioneVerificataMaiModificata)
{
    archivio();
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_sv set svxxx002 = ? where key1 = ? and key2 = 1"),
                          {987654321.10, CF}));
    verificata(CF, true);
    const QString file = scrivi(
        QStringLiteral("verificata.tel"),
        ConZ({RecordA(), RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
              Dettaglio('D', CF, 1, {Numero(QStringLiteral("SV002002"), QStringLiteral("1,11"))}),
              RecordB(CF3, QStringLiteral("ESTRANEO"), QStringLiteral("UNO")),
              Dettaglio('D', CF3, 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("7,00"))}),
              RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
              Dettaglio('D', CF2, 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("8,00"))})}));
    const TFoto prima = foto();
    const QString sv = QStringLiteral("select svxxx002 from tbl_2025_sv where key1 = ? and key2 = 1");
    const QString nominate = QStringLiteral("Dichiarazioni verificate, non modificate (per sostituirle togliere prima "
                                            "il flag Verificata): 1");

    // unattended: skipped and named
    QStringList righeLog;
    std::unique_ptr<UiService> scripted =
        SetUiService(std::make_unique<UnattendedUiService>([&](const QString& r) { righeLog << r; }));
    const TEsitoRipresaTelematico incustodita = importa(file);
    SetUiService(std::move(scripted));
    ASSERT_TRUE(incustodita.Completata) << incustodita.Errore.toStdString();
    EXPECT_EQ(incustodita.Verificate, QStringList{CF});
    EXPECT_EQ(incustodita.Saltati, QStringList{CF3});
    confronta(prima, foto({CF2}));
    EXPECT_TRUE(righeLog.join(QLatin1Char('\n')).contains(nominate + QStringLiteral(" |   ") + CF))
        << righeLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Dichiarazione verificata, non modificata: ") + CF));

    // "Sostituisci": the other present ones are replaced, the verified one is not
    const TFoto conCF2 = foto();
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico e = importa(file);
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    const auto* q = ui->last(QStringLiteral("question"));
    EXPECT_TRUE(q->text.startsWith(QStringLiteral("2 dichiaranti del file sono già presenti in archivio:\r\n  %1\r\n  %2\r\n"
                                                  "Dichiarazioni già presenti e verificate: non modificate (1):\r\n  %3")
                                       .arg(CF3, CF2, CF)))
        << q->text.toStdString();
    EXPECT_TRUE(q->text.contains(QStringLiteral("togliere prima il flag Verificata")));
    EXPECT_EQ(e.Sostituiti, (QStringList{CF3, CF2}));
    EXPECT_EQ(e.Verificate, QStringList{CF});
    EXPECT_EQ(valoreDi(sv, {CF}).toDouble(), 987654321.10);
    EXPECT_EQ(valoreDi(QStringLiteral("select key20 from tbl_2025_fr where key1 = ?"), {CF}), QStringLiteral("X"));
    EXPECT_EQ(righeST(CF3), st(QStringLiteral("7"), QString()));
    confronta(Senza(conCF2, {CF3, CF2}), foto({CF3, CF2}));
    const QString fine = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(fine.contains(nominate + QStringLiteral("\r\n  ") + CF)) << fine.toStdString();

    // a declaration and its verified copy: the file's two records go to their keys in
    // order, the verified copy stays
    const QString copia = CF3 + QStringLiteral("_2");
    dichiarazione(copia, 20, 222.22, QStringLiteral("1040"));
    verificata(copia, true);
    const TFoto conCopia = foto();
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico coppia =
        importa(scrivi(QStringLiteral("coppia.tel"), FileST({{CF3, QStringLiteral("1,00"), QStringLiteral("1001")},
                                                              {CF3, QStringLiteral("2,00"), QStringLiteral("1040")}})));
    ASSERT_TRUE(coppia.Completata) << coppia.Errore.toStdString();
    EXPECT_EQ(coppia.Sostituiti, QStringList{CF3});
    EXPECT_EQ(coppia.Verificate, QStringList{copia});
    EXPECT_EQ(righeST(CF3), st(QStringLiteral("1"), QStringLiteral("1001")));
    EXPECT_EQ(righeST(copia), st(QStringLiteral("222,22"), QStringLiteral("1040")));
    confronta(Senza(conCopia, {CF3}), foto({CF3}));
    messaggi();

    // the flag taken off: the same file replaces it (CF3, now with a copy, is not
    // matched unasked)
    verificata(CF, false);
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico tolta = importa(file);
    ASSERT_TRUE(tolta.Completata) << tolta.Errore.toStdString();
    EXPECT_TRUE(tolta.Verificate.isEmpty());
    EXPECT_EQ(tolta.Sostituiti, (QStringList{CF, CF2}));
    EXPECT_EQ(tolta.NonAbbinati, QStringList{CF3 + QStringLiteral(" (record B n. 4)")});
    EXPECT_EQ(valoreDi(sv, {CF}).toDouble(), 1.11);
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_sv"), CF), QStringLiteral("1"));
    messaggi();
}

// A file with hundreds of faults: the message stays short (the count by kind, the first
// faults, where the rest are), the import's log holds every one of them with record,
// element, value and reason, the record Z count among them. Nothing is written.
TEST_P(RipresaTelematico770, FileRifiutatoTuttiGliErroriNelRegistro)
{
    archivio();
    const TFoto prima = foto();
    QList<QByteArray> record{RecordA()};
    QStringList attesi;
    for (int i = 0; i < 152; ++i) {
        const QString cf = codici770::PartitaIva(2000 + i);
        const QString oltre = QStringLiteral("%1,00").arg(20000000000LL + i);
        record << RecordB(cf, QStringLiteral("SOCIETÀ %1").arg(i))
               << Dettaglio('D', cf, 1,
                            {Numero(QStringLiteral("SX001001"), QStringLiteral("10000000000,00")),
                             Numero(QStringLiteral("SX001002"), oltre)});
        const QString motivo = QStringLiteral("importo oltre il limite di 9.999.999.999,00");
        attesi << QStringLiteral("Record %1, elemento SX001001, valore \"10000000000,00\": %2").arg(record.size()).arg(motivo)
               << QStringLiteral("Record %1, elemento SX001002, valore \"%2\": %3").arg(record.size()).arg(oltre, motivo);
    }
    QByteArray z = RecordZ(record);
    Metti(z, 25, QStringLiteral("000000153"));
    record << z;
    attesi << QStringLiteral("Record Z: il file dichiara 153 record di tipo D e ne contiene 152: file incompleto o "
                             "alterato");
    const TEsitoRipresaTelematico e = importa(scrivi(QStringLiteral("errori.tel"), record), conSX());
    EXPECT_FALSE(e.Completata);
    confronta(prima, foto());
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1);
    const QStringList righeMessaggio = m[0].split(QStringLiteral("\r\n"));
    EXPECT_EQ(righeMessaggio.value(0),
              QStringLiteral("File non importato: 305 errori (304 importi fuori limite, 1 conteggio del record Z)."));
    EXPECT_EQ(righeMessaggio.mid(1, 20), attesi.mid(0, 20));
    EXPECT_EQ(righeMessaggio.value(21), QStringLiteral("... e altri 285 errori"));
    EXPECT_EQ(righeMessaggio.value(22),
              QStringLiteral("Tutti gli errori, con record, elemento, valore e motivo, nel registro dell'importazione: ") +
                  NomeFileLogRipresaTelematico());
    EXPECT_EQ(righeMessaggio.value(23), QStringLiteral("Nessun dato importato."));
    EXPECT_EQ(righeMessaggio.size(), 24);
    EXPECT_EQ(e.Registro, NomeFileLogRipresaTelematico());
    // every fault in the log, one a line, in the order of the file
    const QString r = registro();
    QStringList letti;
    for (const QString& riga : r.split(QStringLiteral("\r\n")))
        if (const qsizetype p = riga.indexOf(QStringLiteral(" - Record ")); p >= 0)
            letti << riga.mid(p + 3);
    EXPECT_EQ(letti, attesi);
    EXPECT_TRUE(r.contains(QStringLiteral(" - Importazione da file telematico: ") +
                           cartella.filePath(QStringLiteral("errori.tel"))))
        << r.left(500).toStdString();
}

// The rules of the reader on a small file: the declarant's frontispiece row, numbers
// after the highest, continuations, the extinct subject on its rows.
TEST_P(RipresaTelematico770, RegoleDelLettore)
{
    archivio();
    // key3 9 and 10: the next is 11 (as text, "9" would look the highest)
    inserisci(QStringLiteral("tbl_2025_fr"),
              {{QStringLiteral("key1"), QStringLiteral("AAA")}, {QStringLiteral("key3"), 10}});
    inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), CF2},
                                              {QStringLiteral("key3"), 9},
                                              {QStringLiteral("cognome"), QStringLiteral("GIÀ PRESENTE")}});
    const TFoto prima = foto();
    const QString societa = codici770::PartitaIva(40);
    const QList<QByteArray> file = ConZ({
        RecordA(),
        RecordB(CF4, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
        // module 1: an extinct subject, a payment row; SX amounts
        Dettaglio('D', CF4, 1,
                  {{QStringLiteral("ST001001"), ESTINTO.leftJustified(16)},
                   Numero(QStringLiteral("ST001002"), QStringLiteral("1")),
                   Numero(QStringLiteral("ST002001"), QStringLiteral("012024")),
                   Numero(QStringLiteral("ST002002"), QStringLiteral("1500,00")),
                   Numero(QStringLiteral("ST002009"), QStringLiteral("1")),
                   Numero(QStringLiteral("ST002014"), QStringLiteral("16022024")),
                   Numero(QStringLiteral("ST015002"), QStringLiteral("20,00")),
                   Numero(QStringLiteral("SX001001"), QStringLiteral("5"))}),
        // module 2 holds only ST: no SX row for it
        Dettaglio('D', CF4, 2, {Numero(QStringLiteral("ST002002"), QStringLiteral("30,00"))}),
        RecordB(CF2, QStringLiteral("ALTRO NOME"), QStringLiteral("X")),
        RecordB(societa, QStringLiteral("SOCIETÀ ESEMPIO SRL")),
        // a text whose piece ends in a blank and goes on with a "+" of its own
        Dettaglio('I', societa, 2,
                  {{QStringLiteral("SY002001"), QStringLiteral("PERCIPIENTE")},
                   Numero(QStringLiteral("SY007002"), QStringLiteral("99,50")),
                   {QStringLiteral("SY016005"), QStringLiteral("AB CD EF GH IJK ")},
                   {QStringLiteral("SY016005"), QStringLiteral("++1 FINE")}}),
    });
    // CF2 is already here: skipped, as the question proposes
    const TEsitoRipresaTelematico e = importa(scrivi(QStringLiteral("regole.tel"), file), conSX());
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(e.Dichiaranti, 2);
    EXPECT_EQ(e.Saltati, QStringList{CF2});
    EXPECT_EQ(ui->count(QStringLiteral("question")), 1);
    confronta(prima, foto({CF4, societa}));

    EXPECT_EQ(valoreDi(QStringLiteral("select key3 from tbl_2025_fr where key1 = ?"), {CF4}), QStringLiteral("11"));
    EXPECT_EQ(valoreDi(QStringLiteral("select key3 from tbl_2025_fr where key1 = ?"), {societa}), QStringLiteral("12"));
    EXPECT_EQ(valoreDi(QStringLiteral("select cognome from tbl_2025_fr where key1 = ?"), {societa}),
              QStringLiteral("SOCIETÀ ESEMPIO SRL"));
    EXPECT_EQ(valoreDi(QStringLiteral("select nome from tbl_2025_fr where key1 = ?"), {CF4}), QStringLiteral("MARIO"));
    EXPECT_EQ(valoreDi(QStringLiteral("select quadrost from tbl_2025_fr where key1 = ?"), {CF4}), QStringLiteral("X"));
    EXPECT_EQ(valoreDi(QStringLiteral("select quadrosx from tbl_2025_fr where key1 = ?"), {CF4}), QStringLiteral("X"));
    EXPECT_EQ(valoreDi(QStringLiteral("select quadrosv from tbl_2025_fr where key1 = ?"), {CF4}), QString());

    const TRighe st = righe(QStringLiteral("tbl_2025_st"),
                            {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("stscelta"),
                             QStringLiteral("stxxx000"), QStringLiteral("stxxx001"), QStringLiteral("stxxx001a"),
                             QStringLiteral("stxxx001b"), QStringLiteral("stxxx002"), QStringLiteral("stxxx009"),
                             QStringLiteral("stxxx014")});
    TRighe delFile;
    for (const QStringList& r : st)
        if (r.contains(QStringLiteral("key1=") + CF4))
            delFile << r;
    ASSERT_EQ(delFile.size(), 3);
    EXPECT_EQ(
        delFile[0].join(QLatin1Char(' ')),
        QStringLiteral("key1=%1 key2=1 stscelta=1 stxxx000=%2 stxxx001=1 stxxx001a=01 stxxx001b=2024 stxxx002=1500 "
                       "stxxx009=X stxxx014=16/02/2024")
            .arg(CF4, ESTINTO));
    EXPECT_TRUE(delFile[1].contains(QStringLiteral("stscelta=2"))) << delFile[1].join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(delFile[1].contains(QStringLiteral("key2=2")));
    EXPECT_TRUE(delFile[2].contains(QStringLiteral("key2=3")));
    EXPECT_TRUE(delFile[2].contains(QStringLiteral("stxxx002=30")));
    // the module's extinct subject, in its table
    EXPECT_EQ(valoreDi(QStringLiteral("select cfestinto from tbl_2025_estinti where key1 = ?"), {CF4}), ESTINTO);

    // SX: module 1 (the amount "5" of a file with commas stays 5), none for module 2
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_sx"), CF4), QStringLiteral("1"));
    EXPECT_EQ(valoreDi(QStringLiteral("select key2 from tbl_2025_sx where key1 = ?"), {CF4}), QStringLiteral("1"));
    EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF4}).toDouble(), 5.0);
    EXPECT_EQ(valoreDi(QStringLiteral("select sy002001 from tbl_2025_sy where key1 = ? and key2 = ?"),
                       {societa, QStringLiteral("2")}),
              QStringLiteral("PERCIPIENTE"));
    EXPECT_EQ(valoreDi(QStringLiteral("select sy016005 from tbl_2025_sy where key1 = ?"), {societa}),
              QStringLiteral("AB CD EF GH IJK +1 FINE"));
    EXPECT_TRUE(log.contains(QStringLiteral("Codice fiscale dichiarante: ") + societa));
    EXPECT_TRUE(log.contains(QStringLiteral("Identificativo file telematico: 77025")));

    // the states and boxes written once per declarant are those the recomputation of
    // each section gives
    const QStringList stati{QStringLiteral("key1"), QStringLiteral("statosq"), QStringLiteral("relazsq")};
    QStringList caselle{QStringLiteral("key1")};
    for (const TCaselleQuadro& c : CaselleQuadriFrontespizio())
        caselle << c.Colonna;
    auto statoDi = [&](const QString& k) {
        return valoreDi(QStringLiteral("select statosq from tbl_2025_fr where key1 = ?"), {k}) + QLatin1Char('|') +
               valoreDi(QStringLiteral("select relazsq from tbl_2025_fr where key1 = ?"), {k});
    };
    const QString statoCF4 = statoDi(CF4), statoSocieta = statoDi(societa);
    const TRighe casellePrima = righe(QStringLiteral("tbl_2025_fr"), caselle);
    for (const QString& k : {CF4, societa}) {
        for (const int id : {3, 82, 64, 65, 83, 84, 68, 63})
            UpdateStatusSQ(id, k);
        AggiornaQuadriCompilati770(k);
    }
    EXPECT_EQ(statoDi(CF4), statoCF4);
    EXPECT_EQ(statoDi(societa), statoSocieta);
    EXPECT_EQ(statoCF4.at(81), QLatin1Char('C'));
    EXPECT_EQ(righe(QStringLiteral("tbl_2025_fr"), caselle), casellePrima);

    // the decimal-comma option: "5" is five cents
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    TOpzioniRipresaTelematico o = conSX();
    o.InserisciVirgola = true;
    ASSERT_TRUE(importa(scrivi(QStringLiteral("regole.tel"), file), o).Completata);
    EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF4}),
              QStringLiteral("0.05"));
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), CF4), QStringLiteral("3"));
}

// A declarant whose rows the database refuses is left out whole, the ones written before
// it stay (more than one transaction's worth of them); once the cause is gone the same
// file goes in again without doubling what stayed. Declarants are written in the order of
// their codes, not of the file.
TEST_P(RipresaTelematico770, DichiaranteRifiutatoNonLasciaMeta)
{
    archivio();
    const TFoto prima = foto();
    // two declarants with the same SX amount: the second one written cannot be
    esegui(TIstruzioneSQL(QStringLiteral("create unique index ix_prova_sx on tbl_2025_sx (sx001001)")));
    const QString primo = std::min(CF2, CF4), secondo = std::max(CF2, CF4);
    QList<QByteArray> record;
    QStringList davanti;
    for (int i = 0; i < 2100; ++i) {
        davanti << codici770::PartitaIva(1000 + i);
        record << RecordB(davanti.last(), QStringLiteral("SOCIETÀ %1").arg(i))
               << Dettaglio('D', davanti.last(), 1, {Numero(QStringLiteral("SX001001"), QStringLiteral("%1,00").arg(100 + i))});
    }
    // the one refused comes first in the file
    const QString file = scrivi(
        QStringLiteral("rifiutato.tel"),
        ConZ(record + QList<QByteArray>{RecordB(secondo, QStringLiteral("NERI"), QStringLiteral("ANNA")),
              Dettaglio('D', secondo, 1,
                        {Numero(QStringLiteral("ST002002"), QStringLiteral("10,00")),
                         {QStringLiteral("ST001001"), ESTINTO},
                         Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))}),
              RecordB(primo, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
              Dettaglio('D', primo, 1,
                        {Numero(QStringLiteral("ST002002"), QStringLiteral("10,00")),
                         Numero(QStringLiteral("SX001001"), QStringLiteral("5,00"))})}));
    const TEsitoRipresaTelematico e = importa(file, conSX());
    EXPECT_FALSE(e.Completata);
    EXPECT_EQ(e.Dichiaranti, 2101);
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_fr")), QStringLiteral("2103"));
    EXPECT_TRUE(e.Errore.contains(QStringLiteral("Importazione interrotta al dichiarante ") + secondo))
        << e.Errore.toStdString();
    EXPECT_TRUE(e.Errore.contains(QStringLiteral("quelli dei dichiaranti che lo precedono per codice fiscale sì.")))
        << e.Errore.toStdString();
    EXPECT_TRUE(e.Errore.contains(QStringLiteral("Dichiaranti importati prima dell'interruzione: 2101 (2101 nuovi)")))
        << e.Errore.toStdString();
    for (const QString& t : TABELLE)
        EXPECT_EQ(conta(t, secondo), QStringLiteral("0")) << t.toStdString();
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), primo), QStringLiteral("1"));
    confronta(prima, foto(davanti + QStringList{primo}));
    messaggi();

    esegui(TIstruzioneSQL(QStringLiteral("drop index ix_prova_sx")));
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_sx set sx001001 = 6 where key1 = ?"), {primo}));
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico ancora = importa(file, conSX());
    ASSERT_TRUE(ancora.Completata) << ancora.Errore.toStdString();
    EXPECT_EQ(ancora.Sostituiti, davanti + QStringList{primo});
    EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_sx")), QStringLiteral("2103"));
    for (const QString& k : {CF2, CF4}) {
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_fr"), k), QStringLiteral("1"));
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), k), QStringLiteral("1"));
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_sx"), k), QStringLiteral("1"));
    }
    EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {primo}).toDouble(), 5.0);
    confronta(prima, foto(davanti + QStringList{CF2, CF4}));
}

namespace {

// The scripted service, with something done while the first question is open, before
// it is answered.
class DomandaAperta : public ScriptedUiService {
public:
    explicit DomandaAperta(std::function<void()> azione) : m_azione(std::move(azione)) {}
    int question(const UiQuestion& q) override
    {
        if (m_azione)
            std::exchange(m_azione, {})();
        return ScriptedUiService::question(q);
    }

private:
    std::function<void()> m_azione;
};

} // namespace

// The second reading goes back to each declarant's records where the first one found
// them: a file changed in between, here while the question about the declarants already
// present is open, is noticed there, and nothing of the declarant is written. A change
// that keeps the file's size and the record's shape is noticed too: a period or an
// amount the first reading would have refused (the same file imported from the start is
// refused), or an amount made another valid one; so is a change in record A or record Z
// alone, and a file cut short. The message names the declarant and the record whose
// bytes changed; the number of declarants it gives is the archive's.
TEST_P(RipresaTelematico770, FileCambiatoTraLeDueLettureNonScriveNulla)
{
    constexpr qint64 L = 1900;
    // the value of an element of CF2's D record, made another of the same width
    auto valore = [](const QString& codice, const QString& nuovo) {
        return [codice, nuovo](QFile& f) {
            const QByteArray tutto = f.readAll();
            for (qint64 r = 0; r + L <= tutto.size(); r += L) {
                if (tutto[r] != 'D' || tutto.mid(r + 1, 16) != CF2.toLatin1())
                    continue;
                for (int k = 0; k < 75; ++k) {
                    if (tutto.mid(r + 89 + 24 * k, 8) != codice.toLatin1())
                        continue;
                    EXPECT_TRUE(f.seek(r + 97 + 24 * k));
                    EXPECT_EQ(f.write(nuovo.rightJustified(16, QLatin1Char(' ')).toLatin1()), 16);
                    return;
                }
            }
            ADD_FAILURE() << "element " << codice.toStdString() << " not found";
        };
    };
    struct Caso {
        const char* nome;
        std::function<void(QFile&)> cambia;
        const char* rifiutoDaCapo; // what the changed file gets when imported from the start
        int davanti;               // declarants before CF2 by code, written before it
        // what the message names: CF2's record, or else what became of the file ({Z}: the
        // number of record Z)
        const char* recordDiCF2;
        const char* file;
    };
    const Caso casi[] = {
        {"un altro codice nel record B", [](QFile& f) { f.seek(L + 1); f.write(CF3.toLatin1()); }, nullptr, 0,
         "record B n. 2", nullptr},
        {"un byte non ammesso in un valore", [](QFile& f) { f.seek(2 * L + 89 + 8 + 14); f.write("\x8D"); }, nullptr, 0,
         "record D n. 3", nullptr},
        {"il file tagliato", [](QFile& f) { f.resize(3 * L); }, nullptr, 0, nullptr,
         "è più corto: il record B n. 4 non c'è più"},
        {"solo il record Z tolto", [](QFile& f) { f.resize(f.size() - L); }, nullptr, 0, nullptr,
         "è più corto: il record Z n. {Z} non c'è più"},
        {"il record A cambiato", [](QFile& f) { f.seek(100); f.write("X"); }, nullptr, 0, nullptr,
         "record A n. 1 cambiato"},
        {"il record Z cambiato", [](QFile& f) { f.seek(f.size() - L + 100); f.write("X"); }, nullptr, 0, nullptr,
         "record Z n. {Z} cambiato"},
        {"un importo illeggibile", [](QFile& f) { f.seek(2 * L + 89 + 8 + 11); f.write("ABCDE"); }, nullptr, 0,
         "record D n. 3", nullptr},
        {"mese 13", valore(QStringLiteral("ST002001"), QStringLiteral("132024")), "1 periodo non valido", 0,
         "record D n. 3", nullptr},
        {"anno 202X", valore(QStringLiteral("ST002001"), QStringLiteral("01202X")), "1 periodo non valido", 0,
         "record D n. 3", nullptr},
        {"importo negativo", valore(QStringLiteral("ST002002"), QStringLiteral("-0,50")), "1 importo negativo", 0,
         "record D n. 3", nullptr},
        {"importo oltre il limite", valore(QStringLiteral("ST002002"), QStringLiteral("9999999999999,99")),
         "1 importo fuori limite", 0, "record D n. 3", nullptr},
        {"un altro importo valido", valore(QStringLiteral("ST002002"), QStringLiteral("100,57")), nullptr, 0,
         "record D n. 3", nullptr},
        {"un altro importo valido dopo un lotto scritto", valore(QStringLiteral("ST002002"), QStringLiteral("100,57")),
         nullptr, 2000, "record D n. 3", nullptr},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        archivio();
        const TFoto prima = foto();
        const QString dichiarantiPrima = valoreDi(QStringLiteral("select count(*) from tbl_2025_fr"));
        // CF2 first, so that the places above are its own; CF, already here, asks the question
        QList<QByteArray> record{
            RecordA(),
            RecordB(CF2, QStringLiteral("VERDI"), QStringLiteral("LUIGI")),
            Dettaglio('D', CF2, 1,
                      {Numero(QStringLiteral("ST002002"), QStringLiteral("100,50")),
                       Numero(QStringLiteral("ST002001"), QStringLiteral("012024"))}),
            RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")),
            Dettaglio('D', CF, 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("7,00"))})};
        // partite IVA come before any codice fiscale of a person
        QStringList davanti;
        for (int i = 0; i < c.davanti; ++i) {
            davanti << codici770::PartitaIva(1000 + i);
            record << RecordB(davanti.last(), QStringLiteral("SOCIETÀ %1").arg(i))
                   << Dettaglio('D', davanti.last(), 1, {Numero(QStringLiteral("ST002002"), QStringLiteral("1,00"))});
        }
        const QString file = scrivi(QStringLiteral("cambiato.tel"), ConZ(record));
        const QString recordZ = QString::number(record.size() + 1);
        bool cambiato = false;
        auto domanda = std::make_unique<DomandaAperta>([&] {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            c.cambia(f);
            cambiato = true;
        });
        domanda->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
        std::unique_ptr<UiService> fixture = SetUiService(std::move(domanda));
        const TEsitoRipresaTelematico e = importa(file);
        SetUiService(std::move(fixture));
        EXPECT_TRUE(cambiato);
        EXPECT_FALSE(e.Completata);
        EXPECT_EQ(e.Dichiaranti, c.davanti);
        const QString motivo =
            c.recordDiCF2 ? QStringLiteral("Importazione interrotta al dichiarante %1 (record B n. 2): il file è cambiato "
                                           "durante l'importazione (%2 cambiato).")
                                .arg(CF2, QLatin1String(c.recordDiCF2))
                          : QStringLiteral("Importazione interrotta: il file è cambiato durante l'importazione (%1).")
                                .arg(QString::fromUtf8(c.file).replace(QLatin1String("{Z}"), recordZ));
        EXPECT_TRUE(e.Errore.startsWith(motivo + QLatin1Char('\n'))) << e.Errore.toStdString();
        EXPECT_TRUE(e.Errore.contains(
            c.davanti ? QStringLiteral("\nDichiaranti importati prima dell'interruzione: %1 (%1 nuovi)\n").arg(c.davanti)
                      : QStringLiteral("\nNessun dichiarante importato prima dell'interruzione.\n")))
            << e.Errore.toStdString();
        // the declarants the message counts are those in the archive, CF2 is not among them
        EXPECT_EQ(valoreDi(QStringLiteral("select count(*) from tbl_2025_fr")).toInt(),
                  dichiarantiPrima.toInt() + c.davanti);
        for (const QString& t : TABELLE)
            EXPECT_EQ(conta(t, CF2), QStringLiteral("0")) << t.toStdString();
        confronta(prima, foto(davanti));
        if (c.rifiutoDaCapo) {
            const TEsitoRipresaTelematico daCapo = importa(file);
            EXPECT_FALSE(daCapo.Completata);
            EXPECT_TRUE(daCapo.Errore.contains(QLatin1String(c.rifiutoDaCapo))) << daCapo.Errore.toStdString();
            confronta(prima, foto(davanti));
            messaggi();
        }
    }
}

// A file cut while the second reading goes on, so that only its record Z is gone: the
// declarants read so far are not written, and the message says what became of the file.
TEST_P(RipresaTelematico770, FileTagliatoDuranteLaScritturaNonScriveNulla)
{
    archivio();
    const TFoto prima = foto();
    const QString file = scrivi(QStringLiteral("tagliato.tel"),
                                FileST({{CF2, QStringLiteral("1,00"), QStringLiteral("1001")},
                                        {CF4, QStringLiteral("2,00"), QStringLiteral("1040")}}));
    int letti = 0;
    const TEsitoRipresaTelematico e = ImportaTelematico770(file, {}, [&](const QString& riga) {
        // the last declarant read again: record Z goes
        if (riga.startsWith(QLatin1String("Codice fiscale dichiarante: ")) && ++letti == 2) {
            QFile f(file);
            EXPECT_TRUE(f.resize(5 * 1900));
        }
    });
    EXPECT_EQ(letti, 2);
    EXPECT_FALSE(e.Completata);
    EXPECT_EQ(e.Dichiaranti, 0);
    EXPECT_TRUE(e.Errore.startsWith(QStringLiteral("Importazione interrotta: il file è cambiato durante l'importazione "
                                                   "(è più corto: il record Z n. 6 non c'è più).\nNessun dichiarante "
                                                   "importato prima dell'interruzione.")))
        << e.Errore.toStdString();
    confronta(prima, foto());
    messaggi();
}

// An import stopped part-way by a declarant the database refuses ends in one message,
// with no technical box before it: why and where it stopped, how many declarants were
// written, the extended copies already created, the codes skipped and the declarants
// written without a registry card.
TEST_P(RipresaTelematico770, InterrottaUnSoloMessaggioConCopieESaltati)
{
    archivio();
    const TFoto prima = foto();
    // the second of two declarants with the same SX amount cannot be written
    esegui(TIstruzioneSQL(QStringLiteral("create unique index ix_prova_sx on tbl_2025_sx (sx001001)")));
    const QString primo = std::min(CF2, CF4), secondo = std::max(CF2, CF4);
    const QString societa = codici770::PartitaIva(77);
    auto sx = [](const QString& cf, const QString& importo) {
        return Dettaglio('D', cf, 1, {Numero(QStringLiteral("SX001001"), importo)});
    };
    const QString file = scrivi(
        QStringLiteral("interrotta.tel"),
        ConZ({RecordA(), RecordB(societa, QStringLiteral("SOCIETÀ UNO")), sx(societa, QStringLiteral("1,00")),
              RecordB(CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")), sx(CF, QStringLiteral("3,00")),
              RecordB(secondo, QStringLiteral("NERI"), QStringLiteral("ANNA")), sx(secondo, QStringLiteral("5,00")),
              RecordB(societa, QStringLiteral("SOCIETÀ UNO")), sx(societa, QStringLiteral("2,00")),
              RecordB(primo, QStringLiteral("VERDI"), QStringLiteral("LUIGI")), sx(primo, QStringLiteral("5,00"))}));
    messaggi();
    ui->questionAnswers.push_back(RISPOSTA_SALTA);
    const TEsitoRipresaTelematico e = importa(file, conSX());
    esegui(TIstruzioneSQL(QStringLiteral("drop index ix_prova_sx")));
    EXPECT_FALSE(e.Completata);
    EXPECT_EQ(e.Dichiaranti, 3);
    const QString copia = societa + QStringLiteral("_2 (record B n. 8)");
    EXPECT_EQ(e.CopieEstese, QStringList{copia});
    EXPECT_EQ(e.Saltati, QStringList{CF});
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1) << m.join(QStringLiteral("\n---\n")).toStdString();
    const QStringList righe = m[0].split(QStringLiteral("\r\n"));
    EXPECT_TRUE(righe[0].startsWith(QStringLiteral("Importazione interrotta al dichiarante %1 (record B n. 6): i suoi dati "
                                                   "non sono stati importati, quelli dei dichiaranti che lo precedono "
                                                   "per codice fiscale sì. ")
                                        .arg(secondo)))
        << m[0].toStdString();
    EXPECT_EQ(righe.value(1), QStringLiteral("Dichiaranti importati prima dell'interruzione: 3 (3 nuovi)"));
    for (const QString& atteso :
         {QStringLiteral("\r\nDichiaranti già presenti e non importati: 1\r\n  ") + CF + QStringLiteral("\r\n"),
          QStringLiteral("\r\nCopie estese create per i codici fiscali con più dichiarazioni nel file: 1\r\n  ") + copia +
              QStringLiteral("\r\n"),
          QStringLiteral("\r\nDichiaranti importati senza i dati dell'anagrafica unica, da completare prima della "
                         "generazione del file telematico: 3\r\n  %1: manca l'anagrafica unica del dichiarante\r\n  "
                         "%1_2: manca l'anagrafica unica del dichiarante\r\n  %2: manca l'anagrafica unica del "
                         "dichiarante\r\n")
              .arg(societa, primo)})
        EXPECT_TRUE(m[0].contains(atteso)) << atteso.toStdString() << "\n" << m[0].toStdString();
    EXPECT_TRUE(m[0].endsWith(QStringLiteral("Il dettaglio nel registro dell'importazione: ") +
                              NomeFileLogRipresaTelematico()))
        << m[0].toStdString();
    EXPECT_EQ(e.Errore, QString(m[0]).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    for (const QString& t : TABELLE)
        EXPECT_EQ(conta(t, secondo), QStringLiteral("0")) << t.toStdString();
    confronta(prima, foto({societa, societa + QStringLiteral("_2"), primo}));
}

class RipresaTelematico770DiscoPieno : public RipresaTelematico770 {
protected:
    void SetUp() override
    {
        // the SQLite connections opened from now on go through the layer that can fill the disk
        discopieno::Installa();
        RipresaTelematico770::SetUp();
    }
    void TearDown() override
    {
        discopieno::Riempi(false);
        RipresaTelematico770::TearDown();
    }
    // No room on the database's disk: SQLite's file system refuses every write, the
    // server every row of the frontispiece as a full disk would.
    void riempi()
    {
        if (!postgres()) {
            discopieno::Riempi(true);
            return;
        }
        esegui(TIstruzioneSQL(QStringLiteral(
            "create function zz_disco_pieno() returns trigger language plpgsql as $$ begin raise exception "
            "'could not extend file \"base/1/2\": No space left on device' using errcode = 'disk_full'; end $$")));
        esegui(TIstruzioneSQL(QStringLiteral("create trigger zz_disco_pieno before insert or update on tbl_2025_fr "
                                             "for each row execute function zz_disco_pieno()")));
    }
    void libera()
    {
        if (!postgres()) {
            discopieno::Riempi(false);
            return;
        }
        esegui(TIstruzioneSQL(QStringLiteral("drop trigger zz_disco_pieno on tbl_2025_fr")));
        esegui(TIstruzioneSQL(QStringLiteral("drop function zz_disco_pieno()")));
    }
};
DZ_DB_TEST_SUITE(RipresaTelematico770DiscoPieno);

// A disk that fills while the question is open: the import ends in one message that
// gives the cause once (no "Transazione non confermata", no box before it) and says
// that nothing was written; the archive is as it was, and with room again the same file
// goes in.
TEST_P(RipresaTelematico770DiscoPieno, DettoUnaVoltaConLaCausa)
{
    archivio();
    const TFoto prima = foto();
    const QString file = scrivi(QStringLiteral("pieno.tel"), FileDue());
    messaggi();
    auto domanda = std::make_unique<DomandaAperta>([&] { riempi(); });
    domanda->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    std::unique_ptr<UiService> fixture = SetUiService(std::move(domanda));
    const TEsitoRipresaTelematico e = importa(file, conSX());
    std::unique_ptr<UiService> usato = SetUiService(std::move(fixture));
    libera();
    EXPECT_FALSE(e.Completata);
    EXPECT_EQ(e.Dichiaranti, 0);
    auto* scriptato = dynamic_cast<ScriptedUiService*>(usato.get());
    ASSERT_NE(scriptato, nullptr);
    QStringList detti;
    for (const auto& v : scriptato->shown)
        if (v.what == QLatin1String("message"))
            detti << v.text;
    ASSERT_EQ(detti.size(), 1) << detti.join(QStringLiteral("\n---\n")).toStdString();
    const QString& m = detti[0];
    EXPECT_TRUE(m.startsWith(QStringLiteral("Importazione interrotta: Disco pieno: non c'è più spazio sul disco per il "
                                            "database \"")))
        << m.toStdString();
    EXPECT_EQ(m.count(QStringLiteral("Disco pieno")), 1) << m.toStdString();
    EXPECT_FALSE(m.contains(QStringLiteral("Transazione non confermata"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("I dichiaranti non ancora scritti non sono stati importati.\r\nNessun "
                                          "dichiarante importato prima dell'interruzione.")))
        << m.toStdString();
    EXPECT_TRUE(m.contains(NomeFileLogRipresaTelematico())) << m.toStdString();
    confronta(prima, foto());

    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico ancora = importa(file, conSX());
    ASSERT_TRUE(ancora.Completata) << ancora.Errore.toStdString();
    EXPECT_EQ(ancora.Dichiaranti, 2);
    messaggi();
}

// A code whose records could go to its stored declarations in more ways than the
// operator can be offered is named in the question as left as it is, with the reason,
// and no choice is promised for it; "Sostituisci" asks nothing more and the end names
// it again. Nothing of it changes.
TEST_P(RipresaTelematico770, TroppiAbbinamentiDettoCheIlCodiceResta)
{
    archivio();
    QStringList copie;
    for (int k = 2; k <= 6; ++k) {
        copie << CF + QStringLiteral("_%1").arg(k);
        dichiarazione(copie.last(), 10 + k, 100.0 * k, QStringLiteral("1040"));
    }
    QList<std::array<QString, 3>> record;
    for (int k = 1; k <= 5; ++k)
        record << std::array<QString, 3>{CF, QStringLiteral("%1,00").arg(k), QStringLiteral("1001")};
    const QString file = scrivi(QStringLiteral("troppi.tel"), FileST(record));
    const TFoto prima = foto();
    messaggi();
    const int input = ui->count(QStringLiteral("input"));
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico e = importa(file);
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    const QString descrizione =
        QStringLiteral("%1: nel file 5 record B (n. 2, 4, 6, 8, 10); in archivio 1 dichiarazione (%1) e 5 copie "
                       "estese (%2); ")
            .arg(CF, copie.join(QStringLiteral(", ")));
    const QString perche = QStringLiteral("nessuna scelta possibile: i modi di abbinare i suoi 5 record B alle sue 6 "
                                          "dichiarazioni in archivio sono più di 120, troppi da proporre");
    const QString domanda = ui->last(QStringLiteral("question"))->text;
    EXPECT_TRUE(domanda.contains(descrizione + QStringLiteral("non importato, ") + perche)) << domanda.toStdString();
    EXPECT_FALSE(domanda.contains(QStringLiteral("si sceglie poi"))) << domanda.toStdString();
    EXPECT_TRUE(domanda.contains(QStringLiteral("I codici senza scelta possibile restano come sono, qualunque sia la "
                                                "risposta.")))
        << domanda.toStdString();
    EXPECT_EQ(ui->count(QStringLiteral("input")), input) << "no choice offered";
    EXPECT_EQ(e.NonAbbinati.size(), 5);
    EXPECT_EQ(e.CodiciNonAbbinati, QStringList{descrizione + perche});
    const QString fine = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(fine.contains(QStringLiteral("Codici fiscali non importati: il file non dice a quale delle loro "
                                             "dichiarazioni in archivio vanno i record: 1\r\n  ") +
                              descrizione + perche))
        << fine.toStdString();
    EXPECT_TRUE(fine.contains(QStringLiteral("Nessun dichiarante importato."))) << fine.toStdString();
    EXPECT_TRUE(registro().contains(QStringLiteral("Nessun abbinamento proposto per %1: i modi").arg(CF)));
    confronta(prima, foto());
}

// The stored declarations of a code all verified, as many as the file's records or more:
// whichever each record is, nothing can change. They are named with the verified
// declarations, not as records the file cannot match, and nothing is asked.
TEST_P(RipresaTelematico770, CopieVerificateConLeVerificate)
{
    archivio();
    for (const QString& t : TABELLE)
        esegui(TIstruzioneSQL(QStringLiteral("delete from ") + t + QStringLiteral(" where key1 = ?"), {CF}));
    const QString cf2 = CF + QStringLiteral("_2"), cf3 = CF + QStringLiteral("_3");
    dichiarazione(cf2, 11, 222.22, QStringLiteral("1040"));
    dichiarazione(cf3, 12, 333.33, QStringLiteral("1040"));
    verificata(cf2, true);
    verificata(cf3, true);
    const TFoto prima = foto();
    messaggi();
    const int domande = ui->count(QStringLiteral("question"));
    const TEsitoRipresaTelematico e = importa(scrivi(
        QStringLiteral("verificate.tel"),
        FileST({{CF, QStringLiteral("1,00"), QStringLiteral("1001")}, {CF2, QStringLiteral("2,00"), QStringLiteral("1001")}})));
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(ui->count(QStringLiteral("question")), domande);
    EXPECT_EQ(e.Verificate, (QStringList{cf2, cf3}));
    EXPECT_TRUE(e.NonAbbinati.isEmpty()) << e.NonAbbinati.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(e.CodiciNonAbbinati.isEmpty());
    EXPECT_EQ(e.Dichiaranti, 1);
    const QString fine = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(fine.contains(QStringLiteral("Dichiarazioni verificate, non modificate (per sostituirle togliere prima "
                                             "il flag Verificata): 2\r\n  %1\r\n  %2")
                                  .arg(cf2, cf3)))
        << fine.toStdString();
    EXPECT_FALSE(fine.contains(QStringLiteral("non importati"))) << fine.toStdString();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Record B n. 2 non importato: le dichiarazioni di %1 in archivio sono tutte verificate").arg(CF)));
    confronta(prima, foto({CF2}));
}

// An import into an archive without registry cards writes the frontispiece only: its
// closing message names the declarants written whose record B would lack the names,
// saying what is missing; "Generazione" leaves those out in the same words and writes
// the one whose card is complete.
TEST_P(RipresaTelematico770, SenzaAnagraficaDettoAllaFineEFuoriDallaGenerazione)
{
    archivio();
    const QString societa = codici770::PartitaIva(60);
    inserisci(QStringLiteral("au_2025"), {{QStringLiteral("key1"), CF2},
                                          {QStringLiteral("cogn_rag_s"), QStringLiteral("VERDI")},
                                          {QStringLiteral("nome"), QStringLiteral("LUIGI")}});
    // a card without its denomination
    inserisci(QStringLiteral("au_2025"), {{QStringLiteral("key1"), societa}, {QStringLiteral("cogn_rag_s"), QString()}});
    messaggi();
    const TEsitoRipresaTelematico e = importa(scrivi(QStringLiteral("senza-au.tel"),
                                                     FileST({{CF2, QStringLiteral("1,00"), QStringLiteral("1001")},
                                                             {CF4, QStringLiteral("2,00"), QStringLiteral("1001")},
                                                             {societa, QStringLiteral("3,00"), QStringLiteral("1001")}})));
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    const QStringList senza{CF4 + QStringLiteral(": manca l'anagrafica unica del dichiarante"),
                            societa + QStringLiteral(": manca la denominazione del dichiarante nell'anagrafica unica")};
    EXPECT_EQ(e.SenzaAnagrafica, senza);
    const QString fine = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(fine.contains(QStringLiteral("Dichiaranti importati senza i dati dell'anagrafica unica, da completare "
                                             "prima della generazione del file telematico: 2\r\n  ") +
                              senza.join(QStringLiteral("\r\n  "))))
        << fine.toStdString();
    EXPECT_TRUE(fine.startsWith(QStringLiteral("Operazione terminata\r\nDichiaranti importati: 3 (3 nuovi)\r\n")))
        << fine.toStdString();

    const QString generato = cartella.filePath(QStringLiteral("dopo-import.tel"));
    ASSERT_TRUE(GeneraFile770(generato, {CF2, CF4, societa})) << messaggi().join(QLatin1Char('\n')).toStdString();
    const QString coda = QStringLiteral(". Dichiarazione non inserita nel file: compilare la scheda \"Anagrafica "
                                        "unica\" del dichiarante e generare di nuovo.");
    EXPECT_EQ(AvvisiGenerazione770(),
              (QStringList{CF4 + QStringLiteral(" - anagrafica unica: manca l'anagrafica unica del dichiarante") + coda,
                           societa + QStringLiteral(" - anagrafica unica: manca la denominazione del dichiarante "
                                                    "nell'anagrafica unica") +
                               coda}));
    QFile f(generato);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const lettura::Fornitura letta = lettura::LeggiFornitura(f.readAll());
    ASSERT_EQ(letta.Dichiarazioni.size(), 1);
    EXPECT_EQ(letta.Dichiarazioni[0].CodiceFiscale, CF2);
    messaggi();
}

// Command 126 through the product's handler, on an archive that holds one of the file's
// declarants: the window and its defaults, a file typed in, "Avvia importazione", the
// question answered "Sostituisci", the log, the rows.
TEST_P(RipresaTelematico770, ComandoApreLaFinestraEImporta)
{
    archivio();
    InstallaRipresaTelematico770();
    EXPECT_TRUE(MotivoComandoPrgNonDisponibile(MENU_PRG_IMPORTA_TELEMATICO).isEmpty());
    const QString file = scrivi(QStringLiteral("finestra.tel"), FileDue());
    QStringList memo;
    bool predefiniti = false;
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* f = dynamic_cast<TFRipresaTelematico*>(&d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_EQ(FRipresaTelematico, f);
        predefiniti = f->CheckBoxst->isChecked() && f->CheckBoxSV->isChecked() && !f->CheckBoxsx->isChecked() &&
                      f->CheckBoxSY->isChecked() && !f->CheckBox1->isChecked();
        d.show();
        f->CheckBoxsx->setChecked(true);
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
    EXPECT_EQ(ui->count(QStringLiteral("question")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.contains(CF));
    EXPECT_TRUE(memo.contains(QStringLiteral("Codice fiscale dichiarante: ") + CF))
        << memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Importazione quadro SY")));
    EXPECT_TRUE(memo.contains(QStringLiteral("Dichiaranti importati: 2 (nuovi: 1)")))
        << memo.join(QLatin1Char('\n')).toStdString();
    // how many were written, new and replaced, in the message itself
    const QStringList m = messaggi();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Operazione terminata\r\nDichiaranti importati: 2 (1 nuovo, 1 già presente "
                                               "con i quadri sostituiti)\r\nDichiaranti già presenti con i quadri "
                                               "sostituiti da quelli del file: 1")))
        << m[0].toStdString();
    EXPECT_TRUE(m[0].endsWith(QStringLiteral("Il dettaglio nel registro dell'importazione: ") +
                              NomeFileLogRipresaTelematico()))
        << m[0].toStdString();
    EXPECT_EQ(valoreDi(QStringLiteral("select sy002001 from tbl_2025_sy where key1 = ?"), {CF2}), QStringLiteral("NOME"));
    EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF}).toDouble(), 777.77);
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_sv"), CF), QStringLiteral("1"));
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), CF3), QStringLiteral("1"));
}

// The window's log names the sections the import writes, and only those: a section
// whose box is not ticked keeps its stored rows and gets no line, whatever the file holds.
TEST_P(RipresaTelematico770, ComandoRegistraSoloIQuadriImportati)
{
    InstallaRipresaTelematico770();
    const QString file = scrivi(QStringLiteral("quadri.tel"), FileDue());
    const struct {
        bool st, sv, sx, sy;
    } casi[] = {{true, true, false, true}, {false, false, true, false}, {true, true, true, true}};
    for (const auto& c : casi) {
        SCOPED_TRACE(QStringLiteral("ST %1 SV %2 SX %3 SY %4").arg(c.st).arg(c.sv).arg(c.sx).arg(c.sy).toStdString());
        archivio();
        ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
        const QString memo = comando126(file, [&c](TFRipresaTelematico& f) {
            f.CheckBoxst->setChecked(c.st);
            f.CheckBoxSV->setChecked(c.sv);
            f.CheckBoxsx->setChecked(c.sx);
            f.CheckBoxSY->setChecked(c.sy);
        });
        EXPECT_TRUE(memo.contains(QStringLiteral("Dichiaranti importati: 2 (nuovi: 1)"))) << memo.toStdString();
        EXPECT_EQ(memo.contains(QStringLiteral("Importazione quadro ST rigo: 002")), c.st) << memo.toStdString();
        EXPECT_EQ(memo.contains(QStringLiteral("Importazione quadro SV rigo: 002")), c.sv) << memo.toStdString();
        EXPECT_EQ(memo.contains(QStringLiteral("Importazione quadro SX")), c.sx) << memo.toStdString();
        EXPECT_EQ(memo.contains(QStringLiteral("Importazione quadro SY")), c.sy) << memo.toStdString();
        // CF's stored rows: 14 SV rows and an SX row of 42.10 before the import
        EXPECT_EQ(valoreDi(QStringLiteral("select sx001001 from tbl_2025_sx where key1 = ?"), {CF}).toDouble(),
                  c.sx ? 777.77 : 42.10);
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_sv"), CF), c.sv ? QStringLiteral("1") : QStringLiteral("14"));
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_st"), CF2), c.st ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_sy"), CF2), c.sy ? QStringLiteral("1") : QStringLiteral("0"));
        messaggi();
    }
}

// A code whose stored declarations the file cannot be matched to, one of them verified,
// left as it is: the closing message names it under the codes not imported with its
// verified declarations, as the question did.
TEST_P(RipresaTelematico770, CodiceNonAbbinatoDettoVerificatoAncheAllaFine)
{
    const QString cf2 = CF + QStringLiteral("_2");
    const QString descrizione = QStringLiteral("%1: nel file 1 record B (n. 2); in archivio 1 dichiarazione (%1) e 1 "
                                               "copia estesa (%2) (verificate, non modificabili: %1)")
                                    .arg(CF, cf2);
    const QString nessuno = QStringLiteral("Nessun abbinamento: restano come sono");
    for (const int risposta : {RISPOSTA_SALTA, RISPOSTA_SOSTITUISCI}) {
        SCOPED_TRACE(risposta);
        archivio();
        dichiarazione(cf2, 11, 222.22, QStringLiteral("1040"));
        verificata(CF, true);
        const TFoto prima = foto();
        messaggi();
        ui->questionAnswers.push_back(risposta);
        if (risposta == RISPOSTA_SOSTITUISCI)
            ui->inputAnswers.push_back(nessuno);
        const TEsitoRipresaTelematico e = importa(
            scrivi(QStringLiteral("verificato.tel"), FileST({{CF, QStringLiteral("1,00"), QStringLiteral("1001")}})));
        ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
        EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.contains(QStringLiteral("\r\n  ") + descrizione))
            << ui->last(QStringLiteral("question"))->text.toStdString();
        EXPECT_EQ(e.CodiciNonAbbinati, QStringList{descrizione});
        const QString fine = messaggi().join(QLatin1Char('\n'));
        EXPECT_TRUE(fine.contains(QStringLiteral("Codici fiscali non importati: il file non dice a quale delle loro "
                                                 "dichiarazioni in archivio vanno i record: 1\r\n  ") +
                                  descrizione + QStringLiteral("\r\n")))
            << fine.toStdString();
        EXPECT_TRUE(registro().contains(QStringLiteral(" -   ") + descrizione));
        confronta(prima, foto());
        ui->inputAnswers.clear();
        ui->questionAnswers.clear();
    }
}

// Command 126 on an archive that holds a declaration with its extended copy, a verified
// declaration and data of others: in the window the question answered "Sostituisci", the
// code whose copies the file does not tell apart matched to the copy by the choice list,
// the verified declaration left alone, a code repeated in the file made into its copies,
// all named in the window's log with the import's log file; then, in the same window, a
// refused file counted by kind with the log that holds every fault.
TEST_P(RipresaTelematico770, ComandoCopieVerificateERegistro)
{
    archivio();
    const QString cf2 = CF + QStringLiteral("_2"), cf4b = CF4 + QStringLiteral("_2");
    dichiarazione(cf2, 5, 222.22, QStringLiteral("1040"));
    verificata(CF3, true);
    InstallaRipresaTelematico770();
    const QString file = scrivi(QStringLiteral("copie-finestra.tel"),
                                FileST({{CF, QStringLiteral("333,33"), QStringLiteral("1040")},
                                        {CF3, QStringLiteral("9,00"), QStringLiteral("1001")},
                                        {CF4, QStringLiteral("10,00"), QStringLiteral("1001")},
                                        {CF4, QStringLiteral("20,00"), QStringLiteral("1040")}}));
    QList<QByteArray> sbagliato = FileST({{CF2, QStringLiteral("10000000000,00"), QStringLiteral("1001")}});
    Metti(sbagliato.last(), 25, QStringLiteral("000000002"));
    const QString rifiutato = scrivi(QStringLiteral("rifiutato-finestra.tel"), sbagliato);
    const TFoto prima = foto();
    TFoto dopoPrimo;
    QStringList memo, memoRifiutato;
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    ui->inputAnswers.push_back(QStringLiteral("record B n. 2 -> ") + cf2);
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* f = finestra126(d);
        if (!f)
            return int(QDialog::Rejected);
        f->LMDFileOpenEdit1->setText(file);
        f->SpeedButton1->click();
        memo = f->Memo1->toPlainText().split(QLatin1Char('\n'));
        dopoPrimo = foto();
        f->CheckBoxsx->setChecked(true);
        f->LMDFileOpenEdit1->setText(rifiutato);
        f->SpeedButton1->click();
        memoRifiutato = f->Memo1->toPlainText().split(QLatin1Char('\n')).mid(memo.size());
        f->Button4->click();
        return d.result();
    });
    THandleEventParams p;
    EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_PRG_IMPORTA_TELEMATICO, 0, p), 0);
    const QString tutto = memo.join(QLatin1Char('\n'));

    // the question, then the choice for CF
    ASSERT_EQ(ui->count(QStringLiteral("question")), 1);
    const QString domanda = ui->last(QStringLiteral("question"))->text;
    EXPECT_TRUE(domanda.contains(QStringLiteral("verificate: non modificate (1):\r\n  ") + CF3)) << domanda.toStdString();
    EXPECT_TRUE(domanda.contains(
        QStringLiteral("%1: nel file 1 record B (n. 2); in archivio 1 dichiarazione (%1) e 1 copia estesa (%2)").arg(CF, cf2)))
        << domanda.toStdString();
    ASSERT_EQ(ui->count(QStringLiteral("input")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("input"))->items,
              (QStringList{QStringLiteral("Nessun abbinamento: restano come sono"), QStringLiteral("record B n. 2 -> ") + CF,
                           QStringLiteral("record B n. 2 -> ") + cf2}));
    EXPECT_EQ(righeST(cf2), st(QStringLiteral("333,33"), QStringLiteral("1040")));
    EXPECT_EQ(righeST(CF4), st(QStringLiteral("10"), QStringLiteral("1001")));
    EXPECT_EQ(righeST(cf4b), st(QStringLiteral("20"), QStringLiteral("1040")));
    confronta(Senza(prima, {cf2}), foto({cf2, CF4, cf4b}));
    EXPECT_EQ(conta(QStringLiteral("tbl_2025_fr"), CF4), QStringLiteral("1"));
    EXPECT_TRUE(memo.contains(QStringLiteral("Dichiaranti importati: 3 (nuovi: 2)"))) << tutto.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Dichiaranti già presenti con i quadri sostituiti (1): ") + cf2))
        << tutto.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Dichiarazioni verificate, non modificate (1): ") + CF3)) << tutto.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Copie estese create (1): %1 (record B n. 8)").arg(cf4b))) << tutto.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("Registro dell'importazione: ") + NomeFileLogRipresaTelematico()))
        << tutto.toStdString();
    const QString r = registro();
    EXPECT_TRUE(r.contains(QStringLiteral("Abbinamento scelto per %1: record B n. 2 -> %2").arg(CF, cf2))) << r.toStdString();
    EXPECT_TRUE(r.contains(QStringLiteral(" -   %1 (record B n. 8)").arg(cf4b))) << r.toStdString();

    // the refused file: counted by kind, every fault in the log, nothing written
    const QString rifiuto = memoRifiutato.join(QLatin1Char('\n'));
    EXPECT_TRUE(memoRifiutato.contains(
        QStringLiteral("File non importato: 2 errori (1 importo fuori limite, 1 conteggio del record Z).")))
        << rifiuto.toStdString();
    EXPECT_TRUE(memoRifiutato.contains(
        QStringLiteral("Tutti gli errori, con record, elemento, valore e motivo, nel registro dell'importazione: ") +
        NomeFileLogRipresaTelematico()))
        << rifiuto.toStdString();
    EXPECT_TRUE(registro().contains(
        QStringLiteral(" - Record 3, elemento ST002002, valore \"10000000000,00\": importo oltre il limite")));
    confronta(dopoPrimo, foto());
    messaggi();
}

namespace {

QString CodicePersona(int n)
{
    return codici770::CodiceFiscalePersona(n);
}

QString CodiceSocieta(int n)
{
    return codici770::PartitaIva(n);
}

// The declaration whose extended copy the generator adds.
constexpr int CON_COPIA_ESTESA = 6;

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
            // one declaration with its extended copy: the same codice fiscale, a key of its own
            const bool copia = k == CON_COPIA_ESTESA + 1;
            const int n = copia ? CON_COPIA_ESTESA : k;
            const bool persona = n % 3 != 2;
            const QString reale = persona ? CodicePersona(n) : CodiceSocieta(n);
            const QString cf = copia ? reale + QStringLiteral("_2") : reale;
            const QString cognome =
                persona ? QStringLiteral("COGNOMÈ %1").arg(n) : QStringLiteral("SOCIETÀ NUMERO %1 SRL").arg(n);
            chiavi << cf;
            QList<QPair<QString, QVariant>> au{{QStringLiteral("key1"), cf}, {QStringLiteral("cogn_rag_s"), cognome}};
            if (persona)
                au << QPair<QString, QVariant>{QStringLiteral("nome"), QStringLiteral("NOME")};
            if (!copia)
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

// Written by the program, imported into emptied tables, every row back field by field,
// the extinct subjects included; a declaration and its extended copy, whose
// frontispieces stay, replaced each in its own key. The file written again from the
// imported rows is the same, byte for byte, and names no subject the table lacks.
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

    const QStringList& tabelle = TABELLE;
    const QString base = chiavi[CON_COPIA_ESTESA], estesa = chiavi[CON_COPIA_ESTESA + 1];
    ASSERT_EQ(estesa, base + QStringLiteral("_2"));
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
        if (t == QLatin1String("tbl_2025_fr"))
            esegui(TIstruzioneSQL(QStringLiteral("delete from tbl_2025_fr where key1 <> ? and key1 <> ?"), {base, estesa}));
        else
            esegui(TIstruzioneSQL(QStringLiteral("delete from ") + t));
    }
    messaggi();
    // a verified declaration is never replaced: the operator takes the flag off first
    for (const QString& k : {base, estesa})
        verificata(k, false);
    TOpzioniRipresaTelematico o;
    o.QuadroSX = true;
    ui->questionAnswers.push_back(RISPOSTA_SOSTITUISCI);
    const TEsitoRipresaTelematico e = importa(primo, o);
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString() << messaggi().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(e.Dichiaranti, chiavi.size());
    EXPECT_EQ(e.Sostituiti, (QStringList{base, estesa}));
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
    EXPECT_TRUE(AvvisiGenerazione770().isEmpty()) << AvvisiGenerazione770().join(QLatin1Char('\n')).toStdString();
    QFile f2(secondo);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    const QByteArray byte2 = f2.readAll();
    ASSERT_EQ(byte2.size(), byte1.size());
    for (qsizetype r = 0; r < byte1.size() / 1900; ++r)
        EXPECT_EQ(byte2.mid(r * 1900, 1900), byte1.mid(r * 1900, 1900)) << "record " << r + 1;
}

// The office's own supply imported back with "Salta", where some declarations are stored
// only under an extended key (a person's "_2", a company's "_1"): those codes are named
// and left alone, no declarant is made beside them, nothing of the archive changes, and
// the next supply is the same file, byte for byte.
TEST_P(RipresaTelematico770Giro, PropriaFornituraConSoleCopieEstese)
{
    QStringList chiavi = genera(12);
    if (HasFatalFailure())
        return;
    const QString persona = chiavi[1], societa = chiavi[2];
    ASSERT_EQ(societa, CodiceSocieta(2));
    chiavi[1] = persona + QStringLiteral("_2");
    chiavi[2] = societa + QStringLiteral("_1");
    for (const QString& t : TABELLE)
        for (int k = 1; k <= 2; ++k)
            esegui(TIstruzioneSQL(QStringLiteral("update ") + t + QStringLiteral(" set key1 = ? where key1 = ?"),
                                  {chiavi[k], k == 1 ? persona : societa}));
    const QString primo = cartella.filePath(QStringLiteral("propria.tel"));
    ASSERT_TRUE(GeneraFile770(primo, chiavi)) << messaggi().join(QLatin1Char('\n')).toStdString();
    QFile f1(primo);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    const QByteArray byte1 = f1.readAll();
    // the record B of each of the two codes
    std::map<QString, int> recordB;
    for (qsizetype r = 0; r < byte1.size() / 1900; ++r)
        if (byte1[r * 1900] == 'B')
            recordB[QString::fromLatin1(byte1.mid(r * 1900 + 1, 16)).trimmed()] = int(r) + 1;

    // the verified marks taken off but one's, so that the others are asked about
    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key20 = ?"), {QString()}));
    verificata(chiavi[0], true);
    const TFoto prima = foto();
    messaggi();
    ui->questionAnswers.push_back(RISPOSTA_SALTA);
    const TEsitoRipresaTelematico e = importa(primo, conSX());
    ASSERT_TRUE(e.Completata) << e.Errore.toStdString();
    EXPECT_EQ(e.Dichiaranti, 0);
    // in the order of the file
    QStringList nonAbbinati{QStringLiteral("%1 (record B n. %2)").arg(persona).arg(recordB[persona]),
                            QStringLiteral("%1 (record B n. %2)").arg(societa).arg(recordB[societa])};
    if (recordB[societa] < recordB[persona])
        nonAbbinati.swapItemsAt(0, 1);
    EXPECT_EQ(e.NonAbbinati, nonAbbinati);
    EXPECT_EQ(e.Verificate, QStringList{chiavi[0]});
    EXPECT_EQ(e.Saltati.size(), chiavi.size() - 3);
    EXPECT_TRUE(e.CopieEstese.isEmpty());
    EXPECT_EQ(ui->count(QStringLiteral("input")), 0);
    confronta(prima, foto());
    for (const QString& k : {persona, societa})
        EXPECT_EQ(conta(QStringLiteral("tbl_2025_fr"), k), QStringLiteral("0")) << k.toStdString();

    esegui(TIstruzioneSQL(QStringLiteral("update tbl_2025_fr set key20 = ?"), {QStringLiteral("X")}));
    const QString secondo = cartella.filePath(QStringLiteral("propria-ancora.tel"));
    ASSERT_TRUE(GeneraFile770(secondo, chiavi)) << messaggi().join(QLatin1Char('\n')).toStdString();
    QFile f2(secondo);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f2.readAll() == byte1);
}

// Every supply the program writes is one its import takes. An archive of good
// declarations beside declarations holding a value the import refuses (an amount beyond
// 9.999.999.999,00, which both engines' columns hold up to 9.999.999.999,99, or below
// zero, a period of month 13, a partita IVA with an office code the agency never assigns
// as the declarant's code or as an extinct subject's, a character no record holds):
// "Generazione" (command 209) and the batch export (MSG_RUN_EXPO) leave those out,
// naming declaration, place, value and reason, and write the others, the largest amount
// and the office code 999 included. Each file imports, through the import and through
// command 126, into the archive that holds the declarations, every section table's rows
// as before.
TEST_P(RipresaTelematico770Giro, FornituraDelProgrammaSempreImportabile)
{
    const QStringList buone = genera(6);
    if (HasFatalFailure())
        return;
    const QString intermediario = QStringLiteral("BNCGNN60M12L219E");
    auto dichiarazione = [&](const QString& chiave) {
        // record B takes the names from the registry card
        inserisci(QStringLiteral("au_2025"),
                  {{QStringLiteral("key1"), chiave},
                   {QStringLiteral("cogn_rag_s"), QStringLiteral("DA ESCLUDERE")},
                   {QStringLiteral("nome"), chiave.size() == 16 ? QStringLiteral("PERSONA") : QString()}});
        inserisci(QStringLiteral("tbl_2025_fr"), {{QStringLiteral("key1"), chiave},
                                                  {QStringLiteral("cognome"), QStringLiteral("DA ESCLUDERE")},
                                                  {QStringLiteral("key20"), QStringLiteral("X")},
                                                  {QStringLiteral("tipoinvio"), QStringLiteral("1")},
                                                  {QStringLiteral("key4"), intermediario}});
    };
    auto st = [&](const QString& chiave, QList<QPair<QString, QVariant>> valori) {
        valori << QPair<QString, QVariant>{QStringLiteral("key1"), chiave}
               << QPair<QString, QVariant>{QStringLiteral("key2"), 1}
               << QPair<QString, QVariant>{QStringLiteral("stscelta"), QStringLiteral("1")};
        inserisci(QStringLiteral("tbl_2025_st"), valori);
    };
    // the largest amount and an office code the agency assigns pass
    const QString massimo = CodiceSocieta(48);
    const QString massimo999 = codici770::PartitaIva(49, "999");
    for (const QString& k : {massimo, massimo999}) {
        dichiarazione(k);
        inserisci(
            QStringLiteral("tbl_2025_sx"),
            {{QStringLiteral("key1"), k}, {QStringLiteral("key2"), 1}, {QStringLiteral("sx001001"), 9999999999.0}});
    }
    const QString estintoErrato = codici770::PartitaIva(45, "150");
    const QString oltre = CodicePersona(40), negativo = CodicePersona(41), periodo = CodicePersona(42),
                  dichiaranteErrato = codici770::PartitaIva(43, "150"), conEstinto = CodicePersona(44),
                  nonDefinito = CodicePersona(46), tabulazione = CodicePersona(47);
    for (const QString& k : {oltre, negativo, periodo, dichiaranteErrato, conEstinto, nonDefinito, tabulazione})
        dichiarazione(k);
    inserisci(
        QStringLiteral("tbl_2025_sx"),
        {{QStringLiteral("key1"), oltre}, {QStringLiteral("key2"), 1}, {QStringLiteral("sx001001"), 9999999999.99}});
    inserisci(QStringLiteral("tbl_2025_sv"),
              {{QStringLiteral("key1"), negativo}, {QStringLiteral("key2"), 1}, {QStringLiteral("svxxx002"), -5.5}});
    st(periodo, {{QStringLiteral("stxxx001a"), QStringLiteral("13")},
                 {QStringLiteral("stxxx001b"), QStringLiteral("2024")},
                 {QStringLiteral("stxxx002"), 10.0}});
    st(dichiaranteErrato, {{QStringLiteral("stxxx002"), 10.0}});
    inserisci(QStringLiteral("tbl_2025_estinti"), {{QStringLiteral("key1"), conEstinto},
                                                   {QStringLiteral("key2"), 1},
                                                   {QStringLiteral("cfestinto"), estintoErrato}});
    st(conEstinto, {{QStringLiteral("stxxx000"), estintoErrato}, {QStringLiteral("stxxx002"), 10.0}});
    st(nonDefinito, {{QStringLiteral("stxxx011"), QStringLiteral("10") + QChar(0x8D) + QStringLiteral("4")},
                     {QStringLiteral("stxxx002"), 10.0}});
    inserisci(QStringLiteral("tbl_2025_sy"), {{QStringLiteral("key1"), tabulazione},
                                              {QStringLiteral("key2"), QStringLiteral("1")},
                                              {QStringLiteral("sy002001"), QStringLiteral("NOME\tSECONDO")}});
    const QStringList esclusi{
        oltre + QStringLiteral(" - quadro SX, modulo 1, rigo 1, colonna 1: Valore \"9999999999,99\" non ammesso nel "
                               "file: importo oltre il limite di 9.999.999.999,00."),
        negativo + QStringLiteral(" - quadro SV, modulo 1, rigo 2, colonna 2: Valore \"-5,50\" non ammesso nel file: "
                                  "importo negativo non ammesso."),
        periodo + QStringLiteral(" - quadro ST, modulo 1, rigo 2, colonna 1: Valore \"132024\" non ammesso nel file: "
                                 "periodo non valido (atteso mmaaaa)."),
        dichiaranteErrato + QStringLiteral(" - frontespizio, campo \"Codice fiscale del dichiarante\": Codice fiscale "
                                           "\"%1\" non ammesso nel file: codice fiscale non valido (partita IVA: "
                                           "codice ufficio 150 (cifre 8-10), che l'Agenzia delle Entrate non assegna: "
                                           "ammessi da 001 a 100, 120, 121, 888 e 999).")
                                .arg(dichiaranteErrato),
        conEstinto + QStringLiteral(" - quadro ST, modulo 1, rigo 1, colonna 1: Valore \"%1\" non ammesso nel file: "
                                    "codice fiscale non valido (partita IVA: codice ufficio 150 (cifre 8-10), che "
                                    "l'Agenzia delle Entrate non assegna: ammessi da 001 a 100, 120, 121, 888 e 999).")
                         .arg(estintoErrato),
        nonDefinito + QStringLiteral(" - quadro ST, modulo 1, rigo 2, colonna 11: Il carattere non definito in "
                                     "Windows-1252 (byte 0x8D) non può essere scritto nel file telematico."),
        tabulazione + QStringLiteral(" - quadro SY, modulo 1, rigo 2, colonna 1: Il carattere di controllo (codice 9) "
                                     "non può essere scritto nel file telematico."),
    };
    const QStringList scritte = buone + QStringList{massimo, massimo999};
    const TFoto prima = foto();
    messaggi();
    THandleEventParams p;

    // a supply holds the good declarations and imports into the archive unchanged
    // through ImportaTelematico770, or through command 126 and its window
    auto importabile = [&](const QString& file, bool finestra) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const lettura::Fornitura letta = lettura::LeggiFornitura(f.readAll());
        ASSERT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
        QStringList codici;
        for (const lettura::Dichiarazione& d : letta.Dichiarazioni)
            codici << d.CodiceFiscale;
        QStringList attesi = scritte;
        attesi.sort();
        codici.sort();
        EXPECT_EQ(codici, attesi);
        // the archive's declarations are verified: read and checked whole, left as they are
        const int domande = ui->count(QStringLiteral("question"));
        if (finestra) {
            const QString memo = comando126(file, true);
            EXPECT_FALSE(memo.contains(QStringLiteral("File non importato"))) << memo.toStdString();
            const QString m = messaggi().join(QLatin1Char('\n'));
            EXPECT_TRUE(m.startsWith(QStringLiteral("Operazione terminata"))) << m.toStdString();
        } else {
            const TEsitoRipresaTelematico e = importa(file, conSX());
            ASSERT_TRUE(e.Completata) << e.Errore.toStdString() << messaggi().join(QLatin1Char('\n')).toStdString();
            QStringList verificate = e.Verificate;
            verificate.sort();
            EXPECT_EQ(verificate, attesi);
            messaggi();
        }
        EXPECT_EQ(ui->count(QStringLiteral("question")), domande) << "nothing to ask about";
        confronta(prima, foto());
    };
    auto nominati = [&](const QString& testo) {
        EXPECT_TRUE(testo.contains(QStringLiteral("%1 dichiarazioni escluse per errori").arg(esclusi.size())))
            << testo.toStdString();
        for (const QString& riga : esclusi)
            EXPECT_TRUE(testo.contains(riga + QStringLiteral(" Dichiarazione non inserita nel file")))
                << riga.toStdString() << "\n"
                << testo.toStdString();
    };

    // "Generazione": the operator picks every declaration in the batch window
    PrgConf.Dirs.Telematici = temp + QStringLiteral("TELEMATICI/");
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Telematici + QStringLiteral("Telematici Non controllati/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.TelematiciTemp));
    InstallaComandoPrg(MENU_PRG_GENERAZIONE, [] { createlematico770(); });
    ASSERT_TRUE(ImpostaIntermediarioAttivo(intermediario));
    ui->inputAnswers.push_back(QStringLiteral("generazione_770.tel"));
    ui->dialogScripts.push_back(test770::elaboraTutte());
    EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_PRG_GENERAZIONE, 0, p), 0);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";
    const QString generazione = messaggi().join(QLatin1Char('\n'));
    nominati(generazione);
    EXPECT_TRUE(generazione.contains(QStringLiteral("%1 dichiarazioni inserite nel file").arg(scritte.size())))
        << generazione.toStdString();
    importabile(PrgConf.Dirs.TelematiciTemp + QStringLiteral("generazione_770.tel"), false);
    if (HasFatalFailure())
        return;

    // the batch export of the verified declarations: a failure, with the reasons
    PrgConf.Dirs.Porting = temp + QStringLiteral("Porting/");
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Porting));
    PrgConf.CommandLine.ExpoZR = true;
    EXPECT_EQ(PrgHandleEvent(MSG_RUN_EXPO, 0, 0, p), 1);
    PrgConf.CommandLine.ExpoZR = false;
    const QString esportazione = messaggi().join(QLatin1Char('\n'));
    nominati(esportazione);
    EXPECT_TRUE(esportazione.contains(
        QStringLiteral("Esportazione non eseguita: %1 dichiarazioni escluse per errori").arg(esclusi.size())))
        << esportazione.toStdString();
    InstallaRipresaTelematico770();
    importabile(PrgConf.Dirs.Porting + QStringLiteral("770252025"), true);
}
