// The declaration status columns on both engines: the declarant's section states and
// recalculation marks, the rows' review flags and the verified mark.

#include "database/DefinizioniSupport.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");

// Pads the letters given with V up to LUNGHEZZA_STATO_QUADRI, so a test writes just the first
// sections. Sections count from 1: in "VVCR" section 3 is C (index 2), section 4 is R (index 3),
// and every later one is V.
QString Stringa(const QString& inizio, QChar riempimento = QLatin1Char('V'))
{
    return inizio + QString(LUNGHEZZA_STATO_QUADRI - inizio.size(), riempimento);
}

struct TMessaggio {
    unsigned msg;
    int wParam;
    int lParam;
};

} // namespace

class StatoQuadri : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only, so without this
        // check the set-up would go on with a database that is not ready.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        consegna(QStringLiteral("stato-quadri"));
        ASSERT_TRUE(avvio(QStringLiteral("stato-2025.inf"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.SelDich.IdRes = ID_RES_FRONTESPIZIO;
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        // The lambda stands in for the main window and records each message in inviati. It
        // captures this, so it must not outlive the fixture.
        InviaMessaggioMainForm = [this](unsigned m, int w, int l) { inviati.push_back({m, w, l}); };
        // The only declarant row. statosq and relazsq are left out, so a test that does not call
        // imposta starts from columns never written.
        esegui(TIstruzioneSQL(QStringLiteral("insert into stato_fronte (key1, cognome) values (?, ?)"), {CF, QStringLiteral("ROSSI")}));
        // The result is dropped on purpose: the call takes away the messages collected during the
        // set-up.
        messaggi();
    }

    void TearDown() override
    {
        // The hook and the PrgConf fields are globals that outlive the fixture. Left in place, the
        // hook would push into a destroyed vector during a later test.
        InviaMessaggioMainForm = nullptr;
        PrgConf.SelDich.IdRes = 0;
        PrgConf.AppInfo.UserName.clear();
        DefinizioniTest::TearDown();
    }

    // Writes both columns with plain SQL, past the functions under test, so a test can start from
    // values they would not write themselves, such as a short string or a foreign letter.
    void imposta(const QString& statosq, const QString& relazsq)
    {
        esegui(TIstruzioneSQL(QStringLiteral("update stato_fronte set statosq = ?, relazsq = ? where key1 = ?"), {statosq, relazsq, CF}));
    }
    QString colonnaFronte(const QString& colonna)
    {
        // A column name cannot be a bound parameter, so it is put into the text; the declarant is
        // bound. A null column comes back as an empty string.
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from stato_fronte where key1 = ?").arg(colonna), {CF})).toString();
    }
    void rigaQA(const QString& newstatus)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into stato_qa (key1, newstatus) values (?, ?)"), {CF, newstatus}));
    }
    void rigaQB(int key2, const QString& newstatus)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into stato_qb (key1, key2, newstatus) values (?, ?, ?)"), {CF, key2, newstatus}));
    }

    std::vector<TMessaggio> inviati;
};
DZ_DB_TEST_SUITE(StatoQuadri);

TEST_P(StatoQuadri, LetturaDelleStringhe)
{
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QString())) << "empty: every section not compiled";
    EXPECT_EQ(ReadRelazioniQuadri(CF), Stringa(QString()));
    // The two strings are judged apart: the X spoils the whole of relazsq, its R included, while
    // statosq is still read as stored.
    imposta(Stringa(QStringLiteral("VVCR")), QStringLiteral("VVRX"));
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QStringLiteral("VVCR")));
    EXPECT_EQ(ReadRelazioniQuadri(CF), Stringa(QString())) << "a foreign letter: nothing to recalculate";
    EXPECT_EQ(ReadStatusSQ(QString()), QString());
    // With no declarant the answer is true, whereas a declarant with no marks gives false, as
    // QuadriDaRicalcolare checks.
    EXPECT_TRUE(EsistonoQuadriDaRicalcolare(QString()));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(StatoQuadri, AggiornamentoDiUnQuadro)
{
    // Section 4 is marked but stato_qa has no rows, so its letter is computed as V and the mark
    // goes with it.
    imposta(Stringa(QString()), Stringa(QStringLiteral("VVVR")));
    EXPECT_TRUE(UpdateStatusSQ(4, CF));
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QString()));
    EXPECT_EQ(ReadRelazioniQuadri(CF), Stringa(QString())) << "an empty section has nothing to recalculate";
    ASSERT_EQ(inviati.size(), 1u);
    EXPECT_EQ(inviati[0].msg, WM_STATO_QUADRI);
    EXPECT_EQ(inviati[0].wParam, MENU_STATO_QUADRI);
    EXPECT_EQ(inviati[0].lParam, 0);
    EXPECT_EQ(colonnaFronte(QStringLiteral("username")), QStringLiteral("mario"));
    // Only the length is checked, since the value depends on the clock.
    EXPECT_EQ(colonnaFronte(QStringLiteral("ultmoddate")).size(), 12);

    rigaQA(QStringLiteral("M"));
    EXPECT_TRUE(UpdateStatusSQ(4, CF));
    EXPECT_EQ(ReadStatusSQ(CF)[3], QLatin1Char('C'));
    // The first row, with M alone, is still there: one row out of two containing R is enough to
    // turn the section from C to R.
    rigaQA(QStringLiteral("RM"));
    EXPECT_TRUE(UpdateStatusSQ(4, CF));
    EXPECT_EQ(ReadStatusSQ(CF)[3], QLatin1Char('R'));

    // previous year's letter: kept by the section's own recomputation while it is empty
    esegui(QStringLiteral("delete from stato_qa"));
    imposta(Stringa(QStringLiteral("VVVO")), Stringa(QStringLiteral("VVVR")));
    EXPECT_TRUE(UpdateStatusSQ(4, CF));
    EXPECT_EQ(ReadStatusSQ(CF)[3], QLatin1Char('O'));
    EXPECT_EQ(ReadRelazioniQuadri(CF)[3], QLatin1Char('V'));
    // a section outside the sequence: nothing computed, the strings written back, the window told
    inviati.clear();
    EXPECT_TRUE(UpdateStatusSQ(150, CF));
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QStringLiteral("VVVO")));
    EXPECT_EQ(inviati.size(), 1u);
    // a definition that is not loaded: false and no message
    inviati.clear();
    EXPECT_FALSE(UpdateStatusSQ(7, CF));
    EXPECT_TRUE(inviati.empty());
    EXPECT_TRUE(UpdateStatusSQ(4, QString()));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(StatoQuadri, AggiornamentoDiTuttiIQuadri)
{
    // Both columns start as empty strings; the update must still write back a full string of 100
    // letters.
    imposta(QString(), QString());
    rigaQB(1, QString());
    rigaQB(2, QStringLiteral("R"));
    EXPECT_TRUE(UpdateStatusSQ(0, CF));
    // 3: the declarant's own row; 4 empty; 5 one row to review
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QStringLiteral("VVCVR")));
    EXPECT_EQ(colonnaFronte(QStringLiteral("statosq")).size(), 100);
    EXPECT_TRUE(ui->progressEvents.contains(QStringLiteral("caption Aggiornamento stato compilazione"))
                || ui->progressEvents.join(QLatin1Char('\n')).contains(QStringLiteral("Aggiornamento stato compilazione")))
        << ui->progressEvents.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui->progressEvents.join(QLatin1Char('\n')).contains(QStringLiteral(" Quadro: Quadro QB")));

    // every section recomputed: an empty section loses its "O"
    imposta(Stringa(QStringLiteral("VVCOR")), Stringa(QStringLiteral("VVRRR")));
    // Section 4 has no rows, so its O becomes V and its mark is cleared. Sections 3 and 5 have
    // rows and keep their marks: VVRRR becomes VVRVR.
    EXPECT_TRUE(UpdateStatusSQ(0, CF));
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QStringLiteral("VVCVR")));
    EXPECT_EQ(ReadRelazioniQuadri(CF), Stringa(QStringLiteral("VVRVR")));
}

TEST_P(StatoQuadri, QuadriDaRicalcolare)
{
    imposta(Stringa(QStringLiteral("VVCCV")), Stringa(QStringLiteral("VVRVR")));
    // Section 5 is empty, so it ends without a mark even though it is listed; 4 is compiled and
    // gains one; -3 takes the mark off section 3. VVRVR becomes VVVRV.
    EXPECT_TRUE(ImpostaQuadriDaRicalcolare(CF, {5, 4, -3}));
    EXPECT_EQ(ReadRelazioniQuadri(CF), Stringa(QStringLiteral("VVVRV")));
    EXPECT_TRUE(EsistonoQuadriDaRicalcolare(CF));
    // -4 removes the last mark, while 0 and 120 match no section and are skipped without making
    // the call fail.
    EXPECT_TRUE(ImpostaQuadriDaRicalcolare(CF, {-4, 0, 120}));
    EXPECT_EQ(ReadRelazioniQuadri(CF), Stringa(QString()));
    EXPECT_FALSE(EsistonoQuadriDaRicalcolare(CF));
    EXPECT_TRUE(ImpostaQuadriDaRicalcolare(QString(), {4}));
}

TEST_P(StatoQuadri, RimozioneFlagDaRivedere)
{
    rigaQA(QStringLiteral("R"));
    rigaQA(QStringLiteral("RM"));
    rigaQB(1, QStringLiteral("RM"));
    rigaQB(2, QStringLiteral("R"));
    rigaQB(3, QStringLiteral("M"));
    EXPECT_TRUE(UpdateStatusSQ(0, CF));
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QStringLiteral("VVCRR")));
    // The update above sent messages of its own; they are dropped so that the count below covers
    // RimuoviFlagDaRivedere alone.
    inviati.clear();

    RimuoviFlagDaRivedere(CF);
    EXPECT_EQ(valore(QStringLiteral("select count(*) from stato_qb where newstatus like '%R%'")).toInt(), 0);
    EXPECT_EQ(valore(QStringLiteral("select newstatus from stato_qb where key2 = 1")).toString(), QStringLiteral("M"));
    // The row held R alone, so nothing remains of its flag; coalesce lets the check accept either
    // null or an empty string.
    EXPECT_EQ(valore(QStringLiteral("select coalesce(newstatus, '') from stato_qb where key2 = 2")).toString(), QString());
    // a single section: only the first row is treated
    EXPECT_EQ(valore(QStringLiteral("select count(*) from stato_qa where newstatus like '%R%'")).toInt(), 1);
    // Section 5 has no flagged row left and becomes C. Section 4 stays R because its second row
    // still holds RM.
    EXPECT_EQ(ReadStatusSQ(CF), Stringa(QStringLiteral("VVCRC")));
    // each loaded section from 3 to 99 recomputed and the window told: 3, 4, 5 and the
    // built-in 98 and 99
    EXPECT_EQ(inviati.size(), 5u);
    EXPECT_TRUE(ui->progressEvents.join(QLatin1Char('\n')).contains(QStringLiteral("Rimozione flag \"da rivedere\" in corso")));
    // Here a section outside the sequence gives false, unlike UpdateStatusSQ, which returns true
    // for the same 150.
    EXPECT_FALSE(RimuoviFlagDaRivedereQuadro(CF, 150, nullptr)) << "outside the sequence";
    EXPECT_TRUE(RimuoviFlagDaRivedereQuadro(QString(), 4, nullptr));
    EXPECT_EQ(erroriMostrati(), 0) << (ui->shown.empty() ? std::string() : ui->shown.back().text.toStdString());
}

TEST_P(StatoQuadri, DichiarazioneVerificata)
{
    // The three variables start with values the call must replace, so the checks below prove that
    // it resets them for a declarant not verified.
    bool verificata = true;
    QString data = QStringLiteral("x");
    QString utente = QStringLiteral("x");
    EXPECT_TRUE(GetDichiarazioneVerificata(CF, verificata, data, utente));
    EXPECT_FALSE(verificata);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(IsDichiarazioneVerificata(CF));

    EXPECT_TRUE(SetDichiarazioneVerificata(CF, true, true));
    EXPECT_TRUE(IsDichiarazioneVerificata(CF));
    EXPECT_TRUE(GetDichiarazioneVerificata(CF, verificata, data, utente));
    EXPECT_TRUE(verificata);
    EXPECT_TRUE(data.startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))) || data.isEmpty() == false);
    EXPECT_EQ(utente, QStringLiteral("mario"));

    // The last argument says whether date and user are written too. With false only the mark
    // changes, so key22 keeps the name; the next call passes true and empties key21 and key22.
    EXPECT_TRUE(SetDichiarazioneVerificata(CF, false, false));
    EXPECT_FALSE(IsDichiarazioneVerificata(CF));
    EXPECT_EQ(colonnaFronte(QStringLiteral("key22")), QStringLiteral("mario")) << "date and user not asked for";
    EXPECT_TRUE(SetDichiarazioneVerificata(CF, false, true));
    EXPECT_EQ(colonnaFronte(QStringLiteral("key21")), QString());
    EXPECT_EQ(colonnaFronte(QStringLiteral("key22")), QString());

    // a declarant without a row: true, nothing written
    EXPECT_TRUE(SetDichiarazioneVerificata(QStringLiteral("NESSUNO"), true, true));
    // The count is still one: the call for an unknown declarant has not inserted a row.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from stato_fronte")).toInt(), 1);
    EXPECT_EQ(erroriMostrati(), 0);
}
