/*
 * Checks how files held by someone else are detected, waited for and deleted, using real flock
 * locks. A flock lock belongs to one open of the file, so a second open in the same process
 * conflicts with it and a single process can play both sides. Tenuto holds the lock, and
 * UiConRilascio drops it in the middle of a dialog so that the next check finds the file free.
 * InterfacciaAttiva decides the path: while off, the routines answer at once; once on, they go
 * through the UI service.
 */
#include "FrameTestSupport.h"

#include "frame/LibMessaggi.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Holds a file the way another program does while writing it.
class Tenuto {
public:
    // The file must already exist, since O_RDWR alone does not create it; if the open fails,
    // nothing is held. LOCK_EX without LOCK_NB waits until the lock is granted.
    explicit Tenuto(const QString& file)
    {
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~Tenuto() { rilascia(); }
    // Closing the only descriptor drops the lock. Setting m_fd to -1 makes a second call, such as
    // the destructor's after an early release, do nothing instead of closing a number that may
    // have been reused.
    void rilascia()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A scripted service that lets the other program release the file after the first
// question or retry attempt.
class UiConRilascio : public ScriptedUiService {
public:
    std::function<void()> dopoDomanda;
    int question(const UiQuestion& q) override
    {
        const int r = ScriptedUiService::question(q);
        // The exchange empties the member before calling it, so the hook fires once. It runs after
        // the answer is chosen but before the caller gets it, so the caller's next check sees the
        // freed file.
        if (dopoDomanda)
            std::exchange(dopoDomanda, nullptr)();
        return r;
    }
    bool retry(const UiRetry& spec, const std::function<bool()>& attempt) override
    {
        int n = 0;
        return ScriptedUiService::retry(spec, [&] {
            // The first attempt still finds the file held; the hook runs just before the second,
            // which then finds it free.
            if (++n == 2 && dopoDomanda)
                std::exchange(dopoDomanda, nullptr)();
            return attempt();
        });
    }
};

// The QFile destructor flushes and closes, so the file is complete and not held on return. A
// failed ASSERT leaves only this helper, not the calling test.
void scrivi(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dati");
}

} // namespace

using FileInUso = FrameTest;

TEST_F(FileInUso, InUseOnlyWhileAnotherOpenHoldsIt)
{
    const QString f = path(QStringLiteral("a.txt"));
    // A missing file counts as not in use.
    EXPECT_FALSE(IsFileInUse(f));
    scrivi(f);
    EXPECT_FALSE(IsFileInUse(f));
    {
        Tenuto t(f);
        EXPECT_TRUE(IsFileInUse(f));
    }
    EXPECT_FALSE(IsFileInUse(f));
}

TEST_F(FileInUso, CheckFileInUseAsksUntilFreeOrGivenUp)
{
    const QString f = path(QStringLiteral("dati.txt"));
    scrivi(f);
    EXPECT_FALSE(CheckFileInUse(f, {QStringLiteral("extra")}));
    EXPECT_TRUE(ui->shown.empty());

    Tenuto t(f);
    EXPECT_TRUE(CheckFileInUse(f)); // no windows yet: the state at once
    EXPECT_TRUE(ui->shown.empty());

    InterfacciaAttiva = true;
    ui->questionAnswers = {MR_CANCEL};
    // Cancelling returns true, meaning still in use. With true as third argument the text quotes
    // the bare file name; with false it shows the full path without quotes.
    EXPECT_TRUE(CheckFileInUse(f, {QStringLiteral("riga 1"), QStringLiteral("riga 2")}, true));
    const auto* q = ui->last("question");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->kind, MSG_KIND_ATTENZIONE);
    EXPECT_EQ(q->text, QStringLiteral("Il file: \"dati.txt\" è già in uso da un altro utente o programma.\r\n\r\n"
                                      "Chiudere il programma che sta utilizzando il file, quindi riprovare.\r\n\r\n"
                                      "riga 1\r\nriga 2"));
    EXPECT_EQ(q->buttons, (QStringList{QStringLiteral("Riprova"), QStringLiteral("Annulla")}));
    EXPECT_EQ(q->defaultIndex, 0);

    // Without a person the default "Riprova" ends after a bounded wait.
    ui->questionAnswers.clear();
    EXPECT_TRUE(CheckFileInUse(f));
    // The cancelled question above is already counted, so more than 2 means at least two further
    // rounds.
    EXPECT_GT(ui->count("question"), 2);
}

TEST_F(FileInUso, RetryFindsTheFileFreed)
{
    auto scripted = std::make_unique<UiConRilascio>();
    // The service now belongs to SetUiService, so this pointer is good only until the previous
    // service is put back at the end.
    UiConRilascio* u = scripted.get();
    auto precedente = SetUiService(std::move(scripted));
    InterfacciaAttiva = true;
    const QString f = path(QStringLiteral("b.txt"));
    scrivi(f);

    auto t = std::make_unique<Tenuto>(f);
    u->questionAnswers = {MR_RETRY};
    // Captures t by reference, so it releases whatever Tenuto t holds when it fires. The release
    // must come before t is reassigned: the new Tenuto locks before the old one is destroyed, and
    // would wait forever on a lock still held.
    u->dopoDomanda = [&] { t->rilascia(); };
    EXPECT_FALSE(CheckFileInUse(f, {}, false));
    EXPECT_EQ(u->count("question"), 1);
    EXPECT_TRUE(u->last("question")->text.startsWith(QStringLiteral("Il file: ") + f + QStringLiteral(" è già")));

    // The waiting window: gives up, or sees the file freed.
    t = std::make_unique<Tenuto>(f);
    // The hook has already been used up, so nothing frees the file and the window has to give up.
    u->retryGiveUpAfter = 3;
    EXPECT_TRUE(CheckFileInUseWF(f, {QStringLiteral("Attendere")}));
    EXPECT_EQ(u->last("retry")->text, QStringLiteral("Attendere"));
    u->dopoDomanda = [&] { t->rilascia(); };
    EXPECT_FALSE(CheckFileInUseWF(f));
    EXPECT_TRUE(u->last("retry")->text.contains(QStringLiteral("è già in uso da un altro utente o programma.")));

    // Deleting: waits for the file, then deletes it.
    t = std::make_unique<Tenuto>(f);
    u->dopoDomanda = [&] { t->rilascia(); };
    EXPECT_TRUE(EliminaFileConAttesa(f, 10));
    EXPECT_FALSE(QFile::exists(f));
    SetUiService(std::move(precedente));
}

TEST_F(FileInUso, EliminaFileConAttesa)
{
    const QString f = path(QStringLiteral("c.txt"));
    // True means that no file is left, so a missing one is a success.
    EXPECT_TRUE(EliminaFileConAttesa(f, 1000)); // missing
    scrivi(f);
    EXPECT_TRUE(EliminaFileConAttesa(f, 1000));
    EXPECT_FALSE(QFile::exists(f));

    scrivi(f);
    Tenuto t(f);
    EXPECT_FALSE(EliminaFileConAttesa(f, 1000)); // in use, no windows: not waited for
    EXPECT_TRUE(QFile::exists(f));
    // With the interface on, the same call waits through the retry window; giving up must leave
    // the file in place.
    InterfacciaAttiva = true;
    ui->retryGiveUpAfter = 2;
    EXPECT_FALSE(EliminaFileConAttesa(f, 1000)); // the operator gave up
    EXPECT_TRUE(QFile::exists(f));
}
