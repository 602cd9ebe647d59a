/*
 * Checks that the store keeps string and 32-bit values under Windows-style key paths in an ini
 * file and finds them again. The first test writes through one store, lets it go out of scope and
 * opens a second on the same path, so the values it then reads come from disk. On that second
 * store it goes on to rewriting, key look-up and deletion, each step relying on the values left by
 * the one before. The second test uses a path whose folder cannot be made and expects failed
 * writes with an error text.
 */
#include "platform/RegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RegistryStore, RoundTripsValuesUnderWindowsKeyPaths)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first successful write also shows that the store
    // makes the missing folder.
    const QString file = dir.filePath(QStringLiteral("sub/Registro.ini"));
    {
        RegistryStore store(file);
        // Nothing has been written yet: an absent value reads as an empty result, which differs
        // from an existing value with empty text.
        EXPECT_FALSE(store.read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul"), QStringLiteral("x")));
        ASSERT_TRUE(store.writeString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul\\Rivoroz\\Config"),
                                      QStringLiteral("PathDati"), QStringLiteral("C:\\Dati\\Rivoroz")));
        ASSERT_TRUE(store.writeDWord(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies"),
                                     QStringLiteral("EnableLinkedConnections"), 1));
        // An empty value name is allowed and must read back under the same empty name.
        ASSERT_TRUE(store.writeString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul"), QString(),
                                      QStringLiteral("predefinito")));
        // The name holds a slash, a backslash, a percent and an at sign, which must survive the
        // trip through the file. The text looks like a typed number but must come back as a
        // String.
        ASSERT_TRUE(store.writeString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul"),
                                      QStringLiteral("a/b\\c%d@"), QStringLiteral("dword:finto")));
    }
    // A new store on the same file: keys and names found in any letter case.
    RegistryStore store(file);
    // Besides the letter case, the path ends in a backslash, which must not count as one more,
    // empty key level.
    const auto v = store.read(QStringLiteral("hkey_current_user\\SOFTWARE\\trevul\\RIVOROZ\\config\\"),
                              QStringLiteral("pathdati"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, RegistryStore::Kind::String);
    EXPECT_EQ(v->text, QStringLiteral("C:\\Dati\\Rivoroz"));

    const auto d = store.read(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies"),
                              QStringLiteral("EnableLinkedConnections"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind, RegistryStore::Kind::DWord);
    EXPECT_EQ(d->dword, 1u);

    EXPECT_EQ(store.read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul"), QString())->text,
              QStringLiteral("predefinito"));
    const auto odd = store.read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul"), QStringLiteral("A/B\\C%D@"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->kind, RegistryStore::Kind::String);
    EXPECT_EQ(odd->text, QStringLiteral("dword:finto"));
    // Look-ups ignore letter case, but the list gives the name as it was written, not in the
    // spelling used to read it.
    EXPECT_TRUE(store.valueNames(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul"))
                    .contains(QStringLiteral("a/b\\c%d@")));

    // Rewriting in another letter case keeps one value with the first spelling.
    ASSERT_TRUE(store.writeString(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TREVUL\\Rivoroz\\Config"),
                                  QStringLiteral("PATHDATI"), QStringLiteral("/dati")));
    EXPECT_EQ(store.valueNames(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul\\Rivoroz\\Config")),
              QStringList{QStringLiteral("PathDati")});
    EXPECT_EQ(store.read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul\\Rivoroz\\Config"),
                         QStringLiteral("PathDati"))->text,
              QStringLiteral("/dati"));
    // No value was written directly under this key; it exists because deeper keys do.
    EXPECT_TRUE(store.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software")));
    EXPECT_FALSE(store.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Software\\Altro")));

    EXPECT_TRUE(store.deleteValue(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul\\Rivoroz\\Config"),
                                  QStringLiteral("pathdati")));
    EXPECT_FALSE(store.read(QStringLiteral("HKEY_CURRENT_USER\\Software\\Trevul\\Rivoroz\\Config"),
                            QStringLiteral("PathDati")));
}

TEST(RegistryStore, ReportsAStoreThatCannotBeWritten)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store's folder would have to be where a file already is.
    RegistryStore store(dir.filePath(QStringLiteral("file/Registro.ini")));
    EXPECT_FALSE(store.writeString(QStringLiteral("HKEY_CURRENT_USER\\Software"), QStringLiteral("x"),
                                   QStringLiteral("y")));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_FALSE(store.writeString(QStringLiteral("\\\\"), QStringLiteral("x"), QStringLiteral("y")));
}
