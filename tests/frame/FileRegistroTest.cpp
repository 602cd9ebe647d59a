// Checked file and folder routines, text and INI files, folder walks, and the
// registry routines over the registry store.

#include "frame/LibFile.h"
#include "frame/LibFreeObject.h"
#include "frame/LibGlobals.h"
#include "frame/LibRegistro.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders too, so nested paths need no preparation, and replaces
// existing content. A failed ASSERT returns from this helper only; the calling test goes on.
void scrivi(const QString& nome, const QByteArray& dati)
{
    QDir().mkpath(QFileInfo(nome).absolutePath());
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dati);
}

class FileRegistro : public ::testing::Test {
protected:
    // The flag comes after the reset so that the reset cannot undo it. The root ends in a slash so
    // that names can simply be appended.
    void SetUp() override
    {
        ResetFrameGlobals();
        InterfacciaAttiva = true;
        root = tmp.path() + QLatin1Char('/');
    }
    void TearDown() override { ResetFrameGlobals(); }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(FileRegistro, SafeRoutinesRaiseTheSystemErrorWithTheirLines)
{
    // Missing parents are created as well: a and a/b come with a/b/c.
    SafeForceDirectories(root + QStringLiteral("a/b/c"));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("a/b/c")).isDir());
    CreaDirectory(root + QStringLiteral("a/b/c")); // already there: nothing

    scrivi(root + QStringLiteral("blocco"), "x");
    try {
        // "blocco" is a plain file, so no folder can be made beneath it, whoever runs the test.
        // FAIL covers the case in which nothing is thrown.
        SafeForceDirectories(root + QStringLiteral("blocco/sotto"));
        FAIL() << "no error";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("SafeForceDirectories\r\nDirectory: ") + root
                                         + QStringLiteral("blocco/sotto")));
    }
    // Only a folder that already exists is passed over quietly; a path that cannot be created
    // raises here as well.
    EXPECT_THROW(CreaDirectory(root + QStringLiteral("blocco/sotto")), EOSError);

    try {
        SafeDeleteFile(root + QStringLiteral("manca.txt"));
        FAIL() << "no error";
    } catch (const EOSError& e) {
        // The exception carries the system's errno value, so callers can tell a missing file from
        // other failures.
        EXPECT_EQ(e.errorCode(), ENOENT);
        EXPECT_TRUE(e.message().contains(QStringLiteral("SafeDeleteFile\r\nFile: ") + root
                                         + QStringLiteral("manca.txt")));
    }
    SafeDeleteFile(root + QStringLiteral("blocco"));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("blocco")));

    scrivi(root + QStringLiteral("ro.txt"), "x");
    SafeSetFileAttributes(root + QStringLiteral("ro.txt"), faReadOnly);
    // Looks at the permission bits instead of trying a write, which would succeed for root
    // whatever the bits say.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("ro.txt")).permissions() & QFile::WriteOwner);
    SafeSetFileAttributes(root + QStringLiteral("ro.txt"), faNormal);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("ro.txt")).permissions() & QFile::WriteOwner);
    EXPECT_THROW(SafeSetFileAttributes(root + QStringLiteral("manca.txt"), faNormal), EOSError);
}

TEST_F(FileRegistro, FolderRemovalThatFailsReportsAndDoesNotRaise)
{
    testsupport::ScriptedUi ui;
    const QString c = root + QStringLiteral("cartella");
    scrivi(c + QStringLiteral("/uno.txt"), "1");
    scrivi(c + QStringLiteral("/due.txt"), "2");
    scrivi(c + QStringLiteral("/.nascosto"), "h");
    scrivi(c + QStringLiteral("/sotto/tre.txt"), "3");

    bool tolta = true;
    // Only the visible plain files directly inside are deleted. The hidden file and the subfolder
    // stay, so removing the folder itself fails; that gives false and one message, not an
    // exception. Because tolta starts as true, the false can only come from the call.
    EXPECT_NO_THROW(tolta = SafeRemoveDir(c));
    EXPECT_FALSE(tolta);
    EXPECT_FALSE(QFile::exists(c + QStringLiteral("/uno.txt")));
    EXPECT_FALSE(QFile::exists(c + QStringLiteral("/due.txt")));
    EXPECT_TRUE(QFile::exists(c + QStringLiteral("/.nascosto")));
    EXPECT_TRUE(QFile::exists(c + QStringLiteral("/sotto/tre.txt")));
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    const auto* m = ui->last(QStringLiteral("message"));
    EXPECT_EQ(m->kind, MSG_KIND_ERRORE);
    EXPECT_TRUE(m->text.contains(QStringLiteral("SafeRemoveDir")));
    EXPECT_TRUE(m->text.contains(QStringLiteral("Directory: ") + c));

    // Once only plain files are left, the folder goes.
    QFile::remove(c + QStringLiteral("/.nascosto"));
    QDir(c + QStringLiteral("/sotto")).removeRecursively();
    scrivi(c + QStringLiteral("/quattro.txt"), "4");
    // A trailing slash is accepted. The new plain file shows that the routine empties the folder
    // itself before removing it.
    EXPECT_TRUE(SafeRemoveDir(c + QLatin1Char('/')));
    EXPECT_FALSE(QFileInfo::exists(c));

    // The silent variant ignores what it cannot delete.
    scrivi(c + QStringLiteral("/a.txt"), "a");
    scrivi(c + QStringLiteral("/sotto/b.txt"), "b");
    // Deletes a.txt but leaves the subfolder, and therefore the folder, without saying so.
    EliminaDirectory(c);
    EXPECT_FALSE(QFile::exists(c + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFile::exists(c + QStringLiteral("/sotto/b.txt")));
    EliminaDirectory(root + QStringLiteral("non-esiste"));
    // Still the single message from the failed SafeRemoveDir: neither the leftovers nor the
    // missing folder added one.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 1);
}

TEST_F(FileRegistro, FolderWalksFlatAndRecursive)
{
    const QString c = root + QStringLiteral("ricevute/");
    scrivi(c + QStringLiteral("a.rel"), "a");
    scrivi(c + QStringLiteral("b.txt"), "b");
    scrivi(c + QStringLiteral(".nascosta"), "h");
    scrivi(c + QStringLiteral("2024/c.rel"), "c");
    scrivi(c + QStringLiteral("2024/vecchie/d.rel"), "d");
    QDir().mkpath(c + QStringLiteral("vuota"));

    QStringList visti;
    int sommaA = 0, sommaB = 0;
    // Records each entry relative to the walked root, with a slash after folders. Joining cartella
    // and the name directly relies on cartella ending in a separator, as in "2024/" + "c.rel". The
    // last two parameters are the numbers given to EsploraDirectory, handed on at every call.
    const auto raccogli = [&](const QString& cartella, const QFileInfo& voce, int a, int b) {
        visti << cartella.mid(c.size()) + voce.fileName() + (voce.isDir() ? QStringLiteral("/") : QString());
        sommaA += a;
        sommaB += b;
    };
    // The mask of the path is not applied, and hidden entries and folders come too.
    EsploraDirectory(c + QStringLiteral("*.rel"), false, raccogli, 1, 10);
    // Sorted first, so the check does not depend on the order in which the file system lists
    // entries.
    visti.sort();
    EXPECT_EQ(visti, (QStringList{".nascosta", "2024/", "a.rel", "b.txt", "vuota/"}));
    // Five entries at 1 and 10 each give 5 and 50, which shows that both numbers arrive unchanged
    // at every call.
    EXPECT_EQ(sommaA, 5);
    EXPECT_EQ(sommaB, 50);

    visti.clear();
    EsploraDirectory(c + QStringLiteral("*.*"), true, raccogli, 0, 0);
    visti.sort();
    // A recursive walk passes on files only: folders are entered but not reported, so the empty
    // "vuota" leaves no trace.
    EXPECT_EQ(visti, (QStringList{".nascosta", "2024/c.rel", "2024/vecchie/d.rel", "a.rel", "b.txt"}));

    // The file-name part of a path is dropped: the walk is of its folder.
    visti.clear();
    // Without a trailing slash "2024" is taken as a file name, so "ricevute/" is walked and 2024
    // shows up as one of its entries.
    EsploraDirectory(c + QStringLiteral("2024"), false, raccogli, 0, 0);
    EXPECT_TRUE(visti.contains(QStringLiteral("2024/")));
}

TEST_F(FileRegistro, TextAndIniFiles)
{
    testsupport::ScriptedUi ui;
    EXPECT_EQ(ReadTextFile(root + QStringLiteral("manca.txt")), QString());
    scrivi(root + QStringLiteral("lf.txt"), "uno\ndue");
    // Line ends become CRLF and an unfinished last line gets one too: "uno\ndue" comes back as two
    // complete lines.
    EXPECT_EQ(ReadTextFile(root + QStringLiteral("lf.txt")), QStringLiteral("uno\r\ndue\r\n"));
    scrivi(root + QStringLiteral("crlf.txt"), "uno\r\n\r\ntre\r\n");
    // An ending that is already there is not doubled, and the blank line in the middle is kept.
    EXPECT_EQ(ReadTextFile(root + QStringLiteral("crlf.txt")), QStringLiteral("uno\r\n\r\ntre\r\n"));
    scrivi(root + QStringLiteral("ansi.txt"), "perch\xe8 \x80");
    // Without a byte order mark the bytes are read as Windows-1252. The euro sign proves it, since
    // 0x80 is a control code in Latin-1.
    EXPECT_EQ(ReadTextFile(root + QStringLiteral("ansi.txt")), QString::fromUtf8("perchè €\r\n"));
    scrivi(root + QStringLiteral("utf8.txt"), "\xef\xbb\xbfperch\xc3\xa8");
    // The UTF-8 byte order mark selects the decoding and is not part of the returned text.
    EXPECT_EQ(ReadTextFile(root + QStringLiteral("utf8.txt")), QString::fromUtf8("perchè\r\n"));
    scrivi(root + QStringLiteral("vuoto.txt"), "");
    // An empty file has no lines, so no CRLF is added; the result is the same as for a missing
    // file.
    EXPECT_EQ(ReadTextFile(root + QStringLiteral("vuoto.txt")), QString());
    // A folder cannot be read as a text: reported, empty.
    EXPECT_EQ(ReadTextFile(tmp.path()), QString());
    // The folder accounts for this one message; the missing file at the start was not reported.
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("Nome file: ") + tmp.path()));

    const QString ini = root + QStringLiteral("opzioni.txt");
    EXPECT_EQ(ReadStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("Chiave"), QStringLiteral("def")),
              QStringLiteral("def"));
    WriteStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("Chiave"), QStringLiteral("valore"));
    WriteStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("Altra"), QStringLiteral("due"));
    // Section and key are matched without regard to case.
    EXPECT_EQ(ReadStringToIni(ini, QStringLiteral("globale"), QStringLiteral("CHIAVE")), QStringLiteral("valore"));
    // The second write adds its key after the first in the same section. Reading the file as plain
    // text pins the exact layout, with no spaces around the equals sign.
    EXPECT_EQ(ReadTextFile(ini), QStringLiteral("[Globale]\r\nChiave=valore\r\nAltra=due\r\n"));
    // A character the file's code page cannot hold is reported, the file left as it was.
    WriteStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("Chiave"), QString::fromUtf8("漢"));
    EXPECT_EQ(ui->count(QStringLiteral("message")), 2);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("Ident: Chiave")));
    // The old value must survive a failed write, so the text has to prove encodable before the
    // file is replaced.
    EXPECT_EQ(ReadStringToIni(ini, QStringLiteral("Globale"), QStringLiteral("Chiave")), QStringLiteral("valore"));

    QFile f;
    CreaFileTesto(f, root + QStringLiteral("nuovo.txt"));
    f.write("abc");
    ChiudiFileTesto(f);
    // Closing a file that is already closed must be harmless.
    ChiudiFileTesto(f);
    CreaFileTesto(f, root + QStringLiteral("nuovo.txt")); // truncates
    ChiudiFileTesto(f);
    // The 3 bytes of "abc" are gone, because the second creation emptied the file.
    EXPECT_EQ(GetDimensioneFile(root + QStringLiteral("nuovo.txt")), 0);
    // Missing parent folders are not created here; the failure is raised, not reported in a
    // message.
    EXPECT_THROW(CreaFileTesto(f, root + QStringLiteral("manca/x.txt")), EFCreateError);

    // -1 keeps a missing file apart from an empty one, which gives 0.
    EXPECT_EQ(GetDimensioneFile(root + QStringLiteral("manca.txt")), -1);
    // Counts the bytes on disk: 3 + 1 + 3 = 7 for "uno\ndue", not the 10 characters that
    // ReadTextFile returns.
    EXPECT_EQ(GetDimensioneFile(root + QStringLiteral("lf.txt")), 7);
    scrivi(root + QStringLiteral(".nascosto"), "12345");
    EXPECT_EQ(GetDimensioneFile(root + QStringLiteral(".nascosto")), 5);
}

TEST_F(FileRegistro, RegistryRoutinesOverTheStore)
{
    testsupport::ScriptedUi ui;
    // Folder and user name must be set before the first registry call, because the current user's
    // values are kept in a file under this folder named after the user. The folder does not exist
    // yet; the first write has to create it.
    PrgConf.Dirs.Configs.Configs = root + QStringLiteral("Configs/");
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    const QString chiave = QStringLiteral("Software\\Trevul\\Rivoroz\\");

    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, chiave, QStringLiteral("Drive"), QStringLiteral("def"), false),
              QStringLiteral("def"));
    EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, chiave, QStringLiteral("Drive"), QStringLiteral("M:"), false));
    // The same value is found with different case in key and name, and without the trailing
    // backslash.
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\trevul\\rivoroz"), QStringLiteral("drive"),
                            QString(), true),
              QStringLiteral("M:"));
    // Another user, and another root, keep their own values.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("Configs/Registro-mario.ini")));
    // The value was written under the current user only, so the machine root still gives the
    // default.
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, chiave, QStringLiteral("Drive"), QStringLiteral("x")),
              QStringLiteral("x"));
    // An empty value reads as the default.
    EXPECT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, chiave, QStringLiteral("Vuoto"), QString()));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, chiave, QStringLiteral("Vuoto"), QStringLiteral("def")),
              QStringLiteral("def"));
    // Missing and empty values are normal cases and must not bother the operator.
    EXPECT_EQ(ui->count(QStringLiteral("message")), 0);

    // An integer read as text is the wrong type: reported, default.
    EXPECT_TRUE(WriteRegInteger(HKEY_LOCAL_MACHINE, chiave, QStringLiteral("Numero"), 1));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, chiave, QStringLiteral("Numero"), QStringLiteral("def")),
              QStringLiteral("def"));
    // The wrong type does not raise: the caller gets the default, and the message names the
    // routine and the value.
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("ReadRegString")));
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("ValueName: Numero")));

    // A store that cannot be written is a failure, not a success that wrote nothing.
    scrivi(root + QStringLiteral("bloccato"), "x");
    // A plain file stands where a parent folder is needed, so the store cannot be created under
    // this path.
    PrgConf.Dirs.Configs.Configs = root + QStringLiteral("bloccato/Configs/");
    EXPECT_FALSE(WriteRegString(HKEY_CURRENT_USER, chiave, QStringLiteral("Drive"), QStringLiteral("M:")));
    EXPECT_FALSE(WriteRegInteger(HKEY_CURRENT_USER, chiave, QStringLiteral("N"), 2));
    // One message from the wrong type above plus one for each failed write makes 3.
    ASSERT_EQ(ui->count(QStringLiteral("message")), 3);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("WriteRegInteger")));
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("Path: ") + chiave));
}

// Destructors are noexcept unless declared otherwise; without noexcept(false) this throw would end
// the program before FreeObject could catch it.
struct Fragile {
    ~Fragile() noexcept(false) { throw Exception(QStringLiteral("distruzione fallita")); }
};

TEST_F(FileRegistro, FreeObjectClearsTheVariableEvenWhenDestructionFails)
{
    testsupport::ScriptedUi ui;
    QObject* o = new QObject;
    FreeObject(o);
    EXPECT_EQ(o, nullptr);
    FreeObject(o); // null: nothing
    Fragile* f = new Fragile;
    // The exception from the destructor is caught and reported, and the variable is null
    // afterwards, so a later FreeObject on it does nothing instead of deleting twice.
    FreeObject(f);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(ui->count(QStringLiteral("message")), 1);
    EXPECT_TRUE(ui->last(QStringLiteral("message"))->text.contains(QStringLiteral("FreeObject")));
}

} // namespace
