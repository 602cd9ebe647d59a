// A table import in a process of its own, for the tests to kill half-way.
//   <server> <server user> <database> <table> <file .xml or .dbf> <stop at row>
// Appends the file's rows to the table. Once <stop at row> rows are written (a
// multiple of 50; 0 never) it prints "a metà" and waits to be killed; an import that
// ends prints "finito <rows kept>".

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/VirtualTable.h"
#include "database/schema/LibDBF.h"
#include "database/schema/LibImportaTabella.h"
#include "database/schema/LibSchemaTabelle.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 7)
        return 64;
    auto db = std::make_unique<TUniDB>();
    if (!db->ConnettiServer(a.at(1), a.at(2), QString(), a.at(2).isEmpty() ? QString() : QStringLiteral("auServer"))
        || !db->ConnettiDatabase(a.at(3)))
        return 2;
    UniDB = db.get();
    const QString file = a.at(5);
    TVirtualTable* righe = file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive) ? ApriTabellaDBF(file)
                                                                                     : XMLToTabellaVirtuale(file);
    if (!righe)
        return 3;
    const int ferma = a.at(6).toInt();
    TImportaTabella opzioni;
    opzioni.Routine = QStringLiteral("ImportaHelper");
    opzioni.Avanzamento = [ferma](int fatti, int) {
        if (ferma <= 0 || fatti < ferma)
            return;
        std::puts("a metà");
        std::fflush(stdout);
        for (;;)
            ::pause();
    };
    const TEsitoImportaTabella esito = ImportaRigheTabella(*righe, a.at(4), opzioni);
    std::printf("finito %d\n", esito.Importati);
    std::fflush(stdout);
    UnlockTabella(righe);
    UniDB = nullptr;
    return esito.Stato == TStatoImportaTabella::Consolidata ? 0 : 1;
}
