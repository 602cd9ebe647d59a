#pragma once
// Definition-file tests: an import folder, the program's globals pointed at the test
// database, and the product's events recorded.

#include "database/DbFixture.h"
#include "database/schema/LibDbSchema.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"

#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

class DefinizioniTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the fixture files of a folder under tests/fixtures into the import folder.
    void consegna(const QString& cartellaFixture, const QStringList& nomi = QStringList());
    // Writes a file into the import folder with the given last-write time.
    void consegnaFile(const QString& nome, const QByteArray& contenuto, const QDateTime& modifica);
    QStringList fileInImportazione() const;
    // The start-up steps of the definition files and of the tables.
    bool avvio(const QString& inf = QStringLiteral("prova-2025.inf"));
    bool esisteIndice(const QString& indice);
    QStringList colonne(const QString& tabella);
    // Text of every message shown since the last call (what the operator read).
    QStringList messaggi();

    QString importa; // the import folder, ending in "/"
    QString temp;    // the temporary folder, ending in "/"
    std::vector<std::pair<unsigned, int>> eventi; // (code, table id)
    // Raised from the handler on this event (0: never).
    unsigned lanciaSuEvento = 0;
    size_t messaggiLetti = 0;
};
