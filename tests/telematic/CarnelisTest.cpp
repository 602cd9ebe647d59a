// The link to the outside sender program on both engines, with a stand-in for the
// program: login and stored credentials, the register marked exported only after a
// hand-over that went through, send dates and receipt ranges, the archive import.

#include "GiroTelematicoSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "platform/IniFile.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/LinkCarnelis.h"
#include "telematic/RegistroTelematici.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

struct TStatoSender {
    QString path;
    QString utenteValido = QStringLiteral("mario");
    QString passwordValida = QStringLiteral("segreta");
    bool importazioneFallisce = false;
    // Reply to a request for send dates: entries parted by ";", each a file name and a date parted
    // by ",", with further fields allowed after them.
    QString rispostaDate;
    // One line per call, in order, with the arguments the tests look at; the password given to
    // Initialize() is left out.
    QStringList chiamate;
};

class TSenderProva : public TSenderCarnelis {
public:
    explicit TSenderProva(TStatoSender& s) : m_s(s) {}
    QString PathInstallazione() const override { return m_s.path; }
    QString LocalPath() override
    {
        m_s.chiamate << QStringLiteral("LocalPath");
        return QStringLiteral("locale");
    }
    bool Initialize(const QString& locale, const QString& u, const QString& p, bool) override
    {
        m_s.chiamate << QStringLiteral("Initialize ") + locale + QLatin1Char(' ') + u;
        return u == m_s.utenteValido && p == m_s.passwordValida;
    }
    void ImportForniture2_1(const QString& file, bool, bool, bool) override
    {
        m_s.chiamate << QStringLiteral("Import ") + file;
        // An import returns nothing, so a refusal reaches the caller as an exception, which
        // EsportaFileInCarnelis() must turn into false.
        if (m_s.importazioneFallisce)
            throw std::runtime_error("importazione rifiutata");
    }
    bool InviaFornitureEx(const QString& i, const QString& t, const QString& n, const QString& c) override
    {
        m_s.chiamate << QStringLiteral("Invia ") + i + QLatin1Char(' ') + t + QLatin1Char(' ') + n + QLatin1Char(' ') + c;
        return true;
    }
    QString GetDtInvioFornituraEx(const QString& elenco) override
    {
        m_s.chiamate << QStringLiteral("Date ") + elenco;
        return m_s.rispostaDate;
    }
    void ScaricaRicevuteEx(const QString&, const QString& t, const QString& elenco, const QDate& da, const QDate& a) override
    {
        m_s.chiamate << QStringLiteral("Scarica ") + t + QLatin1Char(' ') + elenco + QLatin1Char(' ')
                            + da.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') + a.toString(QStringLiteral("yyyyMMdd"));
    }

private:
    TStatoSender& m_s;
};

class Carnelis : public GiroTelematicoTest {
protected:
    void SetUp() override
    {
        GiroTelematicoTest::SetUp();
        if (HasFatalFailure())
            return;
        stato.path = base + QStringLiteral("carnelis");
        SetSenderCarnelis(std::make_unique<TSenderProva>(stato));
    }
    // Queues the answer for a login dialog that opens later. The lambda copies its values because
    // login() has already returned when the dialog runs it.
    void login(const QString& utente, const QString& password, bool conferma = true)
    {
        ui->dialogScripts.push_back([=](QDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("EditUtente"))->setText(utente);
            d.findChild<QLineEdit*>(QStringLiteral("EditPassword"))->setText(password);
            return int(conferma ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    void riga(const QString& nome, const QVariant& dtinvio, const QVariant& protocollo,
              const QString& intermediario = QStringLiteral("BNCLGU70B02F205F"))
    {
        // Static, so the key goes on growing across the tests of a process and no two rows
        // inserted here share it.
        static int n = 0;
        esegui(TIstruzioneSQL(QStringLiteral("insert into ") + NomeTabellaRegistroTelematici()
                                  + QStringLiteral(" (key1, key2, nomefile, intermed, dtinvio, protocollo) values ('QRT', ?, ?, ?, ?, ?)"),
                              {++n, nome, intermediario, dtinvio, protocollo}));
    }
    TStatoSender stato;
};
DZ_DB_TEST_SUITE(Carnelis);

} // namespace

TEST_P(Carnelis, EsportatoSoloDopoUnaConsegnaRiuscita)
{
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("F1.tel")));
    const QString file = PrgConf.Dirs.Telematici + QStringLiteral("F1.tel");

    // no stored credentials: the dialog, then the sender refuses the file
    stato.importazioneFallisce = true;
    login(QStringLiteral("mario"), QStringLiteral("segreta"));
    EXPECT_FALSE(EsportaFileInCarnelis(file));
    // A failed hand-over must leave the row's state alone, or the file would look delivered.
    EXPECT_EQ(rigaRegistro(QStringLiteral("F1.tel")).value(0), QStringLiteral("DA CONTROLLARE"));
    // The section is named after the program's user, operatore, not after mario, the sender's
    // user. The check on par2 shows that the password is not written as typed.
    IniFile credenziali(NomeFileCredenzialiCarnelis());
    EXPECT_TRUE(credenziali.sectionExists(QStringLiteral("operatore"))) << "saved after the successful login";
    EXPECT_NE(credenziali.readString(QStringLiteral("operatore"), QStringLiteral("par2")), QStringLiteral("segreta"));

    // stored credentials work without the dialog; now the import goes through
    stato.importazioneFallisce = false;
    stato.chiamate.clear();
    EXPECT_TRUE(EsportaFileInCarnelis(file));
    // The exact list matters: a single login with the stored mario, then the import.
    EXPECT_EQ(stato.chiamate, (QStringList{QStringLiteral("Initialize locale mario"), QStringLiteral("Import ") + file}));
    EXPECT_EQ(rigaRegistro(QStringLiteral("F1.tel")).mid(0, 2),
              (QStringList{QStringLiteral("ESPORTATO IN CARNELIS"), DateToStr(QDate::currentDate())}));

    // a stored login now refused brings up the dialog, and the typed one is kept
    stato.passwordValida = QStringLiteral("nuova");
    login(QStringLiteral("mario"), QStringLiteral("nuova"));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("F2.tel")));
    stato.chiamate.clear();
    EXPECT_TRUE(InviaFileACarnelis(QStringLiteral("F2.tel")));
    // An empty queue shows that the login dialog did open and used the script.
    EXPECT_TRUE(ui->dialogScripts.empty());
    // Entries 0 and 1 are the two logins, the stored "segreta" refused and the typed "nuova"
    // accepted, so the import is entry 2 and the dispatch entry 3, with the file name cut to F2.
    EXPECT_EQ(stato.chiamate.value(2), QStringLiteral("Import ") + PrgConf.Dirs.Telematici + QStringLiteral("F2.tel"));
    EXPECT_EQ(stato.chiamate.value(3), QStringLiteral("Invia BNCLGU70B02F205F 770 F2 Controllo ok"));
    EXPECT_EQ(rigaRegistro(QStringLiteral("F2.tel")).value(0), QStringLiteral("ESPORTATO IN CARNELIS"));

    // another user of this program keeps his own credentials in the same file
    PrgConf.AppInfo.UserName = QStringLiteral("altro");
    // Storing and loading both go by PrgConf.AppInfo.UserName: operatore still gets mario/nuova
    // after altro has stored luigi/sua.
    StoreParametriDatabase(QStringLiteral("luigi"), QStringLiteral("sua"));
    QString u;
    QString p;
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    LoadParametriDatabase(u, p);
    EXPECT_EQ(u + QLatin1Char('/') + p, QStringLiteral("mario/nuova"));
    PrgConf.AppInfo.UserName = QStringLiteral("altro");
    LoadParametriDatabase(u, p);
    EXPECT_EQ(u + QLatin1Char('/') + p, QStringLiteral("luigi/sua"));
}

TEST_P(Carnelis, DateDiInvioEIntervalloDelleRicevute)
{
    // waiting for a send date: NULL and empty alike; another intermediary's row is not asked
    riga(QStringLiteral("S1.tel"), QVariant(), QVariant());
    riga(QStringLiteral("S2.tel"), QString(), QString());
    riga(QStringLiteral("S3.tel"), QString(), QString());
    riga(QStringLiteral("S4.tel"), QString(), QString());
    riga(QStringLiteral("X1.tel"), QString(), QString(), QStringLiteral("RSSMRA80A01H501U"));
    // Four cases: a date alone, a date with a time and a further field, a date from 2024, and a
    // text that is no date. The first two are stored, without the time; S3 and S4 stay without a
    // date.
    stato.rispostaDate = QStringLiteral("S1,15/03/2025;S2,03/04/2025 10:22,inviato;S3,01/02/2024 10:00,x;S4,non una data");
    SincronizzaForniture();
    // All the names go in one request, without extension and each closed by ";".
    EXPECT_EQ(stato.chiamate.value(0), QStringLiteral("Date S1;S2;S3;S4;"));
    EXPECT_EQ(rigaRegistro(QStringLiteral("S1.tel")).value(1), QStringLiteral("15/03/2025"));
    EXPECT_EQ(rigaRegistro(QStringLiteral("S2.tel")).value(1), QStringLiteral("03/04/2025"));
    EXPECT_EQ(rigaRegistro(QStringLiteral("S3.tel")).value(1), QString());
    EXPECT_EQ(rigaRegistro(QStringLiteral("S4.tel")).value(1), QString());

    // awaiting a receipt: protocol NULL or empty; the range is one of dates, not of texts
    riga(QStringLiteral("R1.tel"), QStringLiteral("09/12/2025"), QVariant());
    riga(QStringLiteral("R2.tel"), QStringLiteral("01/04/2025"), QString());
    riga(QStringLiteral("R3.tel"), QStringLiteral("20/01/2025"), QStringLiteral("25011012345678901"));
    // The string ends with ";", so split() gives one empty piece more, which sorting puts first.
    // R3 is missing because it has a protocol, S3 and S4 because they have no send date.
    QStringList inAttesa = GetStringaTelematici().split(QLatin1Char(';'));
    inAttesa.sort();
    EXPECT_EQ(inAttesa, (QStringList{QString(), "R1", "R2", "S1", "S2"}));
    // Of the waiting rows S1 15/03, S2 03/04, R1 09/12 and R2 01/04, the earliest is 15/03 and the
    // latest 09/12. Compared as texts, "01/04/2025" would be the smallest and "15/03/2025" the
    // largest. R3's 20/01 does not count, since it has a protocol.
    EXPECT_EQ(datainvioMinore(), QStringLiteral("15/03/2025"));
    EXPECT_EQ(datainvioMaggiore(), QStringLiteral("09/12/2025"));

    // nothing waiting for a send date: the sender program is not asked
    esegui(TIstruzioneSQL(QStringLiteral("update ") + NomeTabellaRegistroTelematici()
                              + QStringLiteral(" set dtinvio = '01/01/2025' where dtinvio is null or dtinvio = ''"),
                          {}));
    stato.chiamate.clear();
    SincronizzaForniture();
    EXPECT_TRUE(stato.chiamate.isEmpty());
}

TEST_P(Carnelis, ImportazioneDallArchivio)
{
    dichiarante(QStringLiteral("AAAAAA80A01H501R"));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("0102_0001_770.tel")));
    // A1 has a send date and no protocol, so it is the file asked for below, and the range starts
    // and ends on its 10/03/2025.
    riga(QStringLiteral("A1.tel"), QStringLiteral("10/03/2025"), QString());
    scriviFile(stato.path + QStringLiteral("/archivi/sendoarc-1/2025/x/0102_0001_770.rel"),
               Ricevuta('P', "77025", "20250310", "1015", "0102_0001_770.tel",
                        {{QStringLiteral("AAAAAA80A01H501R"), 'R', "000007", "999999"}}));
    // a stored login refused: the import goes on without the dialog
    StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("sbagliata"));
    ImportaRicevuteArchivioCarnelis();
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
    EXPECT_TRUE(stato.chiamate.contains(QStringLiteral("Scarica 770 A1; 20250310 20250310")))
        << stato.chiamate.join(QLatin1Char('|')).toStdString();
    // The text ends with the receipt's 000007 and its date and time: "20250310" and "1015" become
    // 10/03/2025-10:15.
    EXPECT_EQ(campoDichiarante(QStringLiteral("AAAAAA80A01H501R"), QStringLiteral("key99")),
              QStringLiteral("25031012345671001 - 000007  DEL: 10/03/2025-10:15"));
    EXPECT_EQ(rigaRegistro(QStringLiteral("0102_0001_770.tel")).value(3), QStringLiteral("25031012345678901"));
}

TEST_P(Carnelis, ImportazioneSenzaIntermediarioAttivoLoFaScegliere)
{
    esegui(TIstruzioneSQL(QStringLiteral("insert into tel_fornitori (key1, cognome, nome, tipo_utent) "
                                         "values ('BNCLGU70B02F205F', 'BIANCHI', 'LUIGI', '10')"),
                          {}));
    // With a valid login already stored no login dialog opens, so the two dialogs counted at the
    // end are both the choice of the intermediary.
    StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("segreta"));
    // Queues one answer to the choice list. With conferma the first row is taken by a double
    // click, emitted by hand since no mouse is used; otherwise the cancel button is pressed.
    // Either way the window's own handlers set the result, which the script passes on.
    auto scelta = [this](bool conferma) {
        ui->dialogScripts.push_back([conferma](QDialog& d) {
            auto* f = dynamic_cast<TDBGridForm*>(&d);
            EXPECT_NE(f, nullptr);
            if (!f)
                return int(QDialog::Rejected);
            d.show();
            if (!conferma) {
                f->ButtonAnnulla->click();
                return d.result();
            }
            const QModelIndex prima = f->TableView->model()->index(0, 0);
            f->TableView->setCurrentIndex(prima);
            emit f->TableView->doubleClicked(prima);
            return d.result();
        });
    };

    // the operator gives up the choice: nothing is asked of the sender program
    AzzeraIntermediarioAttivo();
    scelta(false);
    ImportaRicevuteArchivioCarnelis();
    ASSERT_NE(ui->last(QStringLiteral("dialog")), nullptr);
    EXPECT_TRUE(ui->last(QStringLiteral("dialog"))->title.startsWith(QStringLiteral("Elenco Intermediari")))
        << ui->last(QStringLiteral("dialog"))->title.toStdString();
    EXPECT_TRUE(stato.chiamate.isEmpty()) << stato.chiamate.join(QLatin1Char('|')).toStdString();

    // one chosen: the import goes on on its behalf
    scelta(true);
    ImportaRicevuteArchivioCarnelis();
    EXPECT_EQ(IntermediarioAttivoCodFisc, QStringLiteral("BNCLGU70B02F205F"));
    EXPECT_TRUE(stato.chiamate.contains(QStringLiteral("Initialize locale mario")))
        << stato.chiamate.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 2);
}

TEST_P(Carnelis, ProgrammaNonInstallato)
{
    // A null sender stands for a program that is not installed.
    SetSenderCarnelis(nullptr);
    EXPECT_TRUE(GetPathCarnelis().isEmpty());
    AvviaCarnelis();
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QString::fromUtf8(MSG_CARNELIS_NON_INSTALLATO));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("F1.tel")));
    // These credentials are the valid ones, so the refusal comes from the absent program and not
    // from the login.
    login(QStringLiteral("mario"), QStringLiteral("segreta"));
    EXPECT_FALSE(EsportaFileInCarnelis(QStringLiteral("F1.tel")));
    EXPECT_EQ(rigaRegistro(QStringLiteral("F1.tel")).value(0), QStringLiteral("DA CONTROLLARE"));
}
