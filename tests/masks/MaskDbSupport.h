#pragma once
// Mask tests that need definitions: an embedded database with the file tables, the
// ".res", ".msk" and ".hfc" texts stored there, and the loaded table definitions.

#include "database/engine/LibDB.h"
#include "masks/LibMaskForm.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class MaskDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores a definition file (".res" into its table, ".msk" into its own, the rest
    // into the general one).
    void memorizza(const QString& nome, const QString& testo);
    // Loads a stored ".res" as the definition of the table id.
    void caricaRes(const QString& nome, int idRes);
    // A new mask form built for the table id (it becomes the open one).
    TMaskForm* costruisci(int idRes);
    // The text of the last exception a build raised; empty when it built.
    QString erroreCostruzione(int idRes);

    testsupport::ScriptedUi ui;
    QTemporaryDir cartella;
    std::unique_ptr<TUniDB> db;
    std::unique_ptr<TMaskForm> form;
};
