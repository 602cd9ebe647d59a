#pragma once
// Database tests run on both engines: each test gets its own database (a file in
// its own folder, or a uniquely named database on the test PostgreSQL server) and a
// scripted UI. A PostgreSQL that is not there fails the test.

#include "database/engine/LibDB.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DbTest : public ::testing::TestWithParam<TMotoreDB> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool postgres() const { return GetParam() == TMotoreDB::PostgreSQL; }
    // On PostgreSQL the test runs on a server of its own, where no other test commits.
    virtual bool serverProprio() const { return false; }
    // The server text and authentication for ConnettiServer.
    QString server() const;
    QString authentication() const { return postgres() ? QStringLiteral("auServer") : QString(); }
    QString utente() const;
    // Another session on the test database (a second workstation), closed by TearDown
    // or earlier by chiudiSessione.
    TUniDB* nuovaSessione();
    void chiudiSessione(TUniDB* sessione);
    // Runs a statement that must work.
    void esegui(TUniDB& db, const TIstruzioneSQL& sql);
    void esegui(const TIstruzioneSQL& sql) { esegui(*db, sql); }
    // The first value of a query.
    QVariant valore(TUniDB& db, const TIstruzioneSQL& sql);
    QVariant valore(const TIstruzioneSQL& sql) { return valore(*db, sql); }
    // Messages of kind "Errore" shown so far.
    int erroriMostrati();

    testsupport::ScriptedUi ui;
    QTemporaryDir cartella;
    QString nomeDb;
    std::unique_ptr<TUniDB> db;
    std::vector<std::unique_ptr<TUniDB>> sessioni;
    std::unique_ptr<testsupport::ServerPostgresProprio> m_serverProprio;
};

std::string NomeMotore(const ::testing::TestParamInfo<TMotoreDB>& info);

// The lock session whose mark (TLockBackend::Segno) is given ended by the server's
// administrator, as pg_terminate_backend ends it: true when one was ended.
bool TerminaSessioneLock(const TParametriServer& Amministratore, const QString& Database, const QString& Segno);

#define DZ_DB_TEST_SUITE(suite)                                                                                      \
    INSTANTIATE_TEST_SUITE_P(Motori, suite, ::testing::Values(TMotoreDB::SQLite, TMotoreDB::PostgreSQL), NomeMotore)
