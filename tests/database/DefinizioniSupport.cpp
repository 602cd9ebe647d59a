/*
 * Adds to the database fixture what tests of the definition files need. SetUp points the program's
 * globals at the test's database and folders, and TearDown takes them back before the base
 * destroys db. A test fills importa with consegna or consegnaFile, runs the start-up chain with
 * avvio, then checks the schema, the recorded eventi and the messaggi.
 */
#include "database/DefinizioniSupport.h"

#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

void DefinizioniTest::SetUp()
{
    DbTest::SetUp();
    // A fatal failure in the base SetUp only returns from there; without this check the globals
    // would be set from a db that may be null or not connected.
    if (HasFatalFailure())
        return;
    UniDB = db.get();
    importa = cartella.path() + QStringLiteral("/ImportaDati/");
    temp = cartella.path() + QStringLiteral("/Temp/");
    QDir().mkpath(importa);
    QDir().mkpath(temp);
    PrgConf.Dirs.ImportaDati = importa;
    PrgConf.Dirs.Temp = temp;
    PrgConf.NomeFileLogEccezioni = cartella.path() + QStringLiteral("/ErrorLog_QRT_2025.txt");
    HandleEventApplicazione = [this](unsigned msg, int w, int, THandleEventParams&) {
        // Recorded before the throw, so the event that is made to fail is in eventi too.
        eventi.emplace_back(msg, w);
        if (msg == lanciaSuEvento)
            throw std::runtime_error("guasto provocato");
        return 0;
    };
}

void DefinizioniTest::TearDown()
{
    // These globals outlive the fixture: the handler captures this and UniDB points to the object
    // owned by db. Both must be cleared before the base TearDown.
    FreeResInfoList();
    HandleEventApplicazione = nullptr;
    UniDB = nullptr;
    PrgConf.Dirs.ImportaDati.clear();
    PrgConf.Dirs.Definizioni.clear();
    PrgConf.Dirs.Temp.clear();
    PrgConf.NomeFileLogEccezioni.clear();
    DbTest::TearDown();
}

void DefinizioniTest::consegna(const QString& cartellaFixture, const QStringList& nomi)
{
    const QDir sorgente(testsupport::FixturesDir() + QLatin1Char('/') + cartellaFixture);
    const QStringList tutti = nomi.isEmpty() ? sorgente.entryList(QDir::Files) : nomi;
    for (const QString& n : tutti) {
        // QFile::copy does not overwrite, so the old file goes first and a test can deliver the
        // same name again.
        QFile::remove(importa + n);
        ASSERT_TRUE(QFile::copy(sorgente.filePath(n), importa + n)) << n.toStdString();
    }
}

void DefinizioniTest::consegnaFile(const QString& nome, const QByteArray& contenuto, const QDateTime& modifica)
{
    QFile f(importa + nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenuto);
    // Buffered bytes must reach the file before its time is set, or writing them on close would
    // replace the given time with the current one.
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(modifica, QFileDevice::FileModificationTime));
}

QStringList DefinizioniTest::fileInImportazione() const
{
    return QDir(importa).entryList(QDir::Files, QDir::Name);
}

bool DefinizioniTest::avvio(const QString& inf)
{
    // Dropping the list first lets a test call avvio again, as a second start. The chain stops at
    // the first step that fails, so later steps can rely on the earlier ones.
    FreeResInfoList();
    return CreaTabellaImpostazioni() && CreaTabellaVersioneApplicazione() && AggiornaTabelleDiSistema()
           && CreaResInfoList(inf) && CreaTabelleDiServizio() && CreaTabellaInfoPC() && CreaTabelleDiPartenza(true);
}

bool DefinizioniTest::esisteIndice(const QString& indice)
{
    // Each engine has its own catalogue. The name is compared exactly, so its case must match the
    // stored one.
    const TIstruzioneSQL sql =
        postgres() ? TIstruzioneSQL(QStringLiteral("select count(*) from pg_indexes where indexname = ?"), {indice})
                   : TIstruzioneSQL(QStringLiteral("select count(*) from sqlite_master where type = 'index' and name = ?"),
                                    {indice});
    return valore(sql).toInt() == 1;
}

QStringList DefinizioniTest::colonne(const QString& tabella)
{
    QStringList r;
    // Without this, columns cached before a schema change could be returned as the current ones.
    db->Connessione()->SvuotaCacheCatalogo();
    for (const TFieldDef& d : db->Connessione()->ColonneTabella(tabella))
        r << d.Name;
    return r;
}

QStringList DefinizioniTest::messaggi()
{
    QStringList r;
    // The position also moves past entries that are not messages, so each call returns just the
    // texts added since the one before.
    for (; messaggiLetti < ui->shown.size(); ++messaggiLetti) {
        const auto& s = ui->shown[messaggiLetti];
        if (s.what == QLatin1String("message") || s.what == QLatin1String("system"))
            r << s.text;
    }
    return r;
}
