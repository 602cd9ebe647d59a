// A table import in a process of its own (another workstation, "anna" on "PC-ANNA",
// with its entries in the lock list), for the tests to stop, or kill, half-way.
//   <server> <server user> <database> <table> <file .xml or .dbf> <stop> [sostituisci]
// Appends the file's rows to the table (replaces the rows of their keys with
// "sostituisci"). <stop>: once that many rows are read (a multiple of 50; 0 never) it
// prints "a metà" and waits to be killed; "preparate" (the rows read and matched,
// nothing of the database held) or "scritte" (the rows written, not yet committed)
// print the word and wait for a line on the standard input before going on. An
// import that ends prints "finito <rows kept>".

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/VirtualTable.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibDBF.h"
#include "database/schema/LibImportaTabella.h"
#include "database/schema/LibSchemaTabelle.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void annuncia(const char* testo)
{
    std::puts(testo);
    std::fflush(stdout);
}

} // namespace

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
    if (!InitLocksConBackend(CreaLockBackend(db->ParametriServer(), a.at(3)),
                             {QStringLiteral("anna"), QStringLiteral("PC-ANNA"), QStringLiteral("QRT"),
                              QStringLiteral("Dazaderuvuved 770 - 2025"), QStringLiteral("2025"), IstanzaProcessoLock()}))
        return 4;
    const QString file = a.at(5);
    const bool dbf = file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive);
    TVirtualTable* righe = dbf ? ApriTabellaDBF(file) : XMLToTabellaVirtuale(file);
    if (!righe)
        return 3;
    const QString ferma = a.at(6);
    const int riga = ferma.toInt();
    TImportaTabella opzioni;
    opzioni.Modo = a.value(7) == QLatin1String("sostituisci") ? TModoImportaTabella::Sostituisci : TModoImportaTabella::Accoda;
    opzioni.InfoLock = dbf ? QStringLiteral("Importazione tabella da DBF") : QStringLiteral("Importazione tabella da xml");
    opzioni.Routine = QStringLiteral("ImportaHelper");
    opzioni.Avanzamento = [riga](int fatti, int) {
        if (riga <= 0 || fatti < riga)
            return;
        annuncia("a metà");
        for (;;)
            ::pause();
    };
    opzioni.Passo = [&ferma](TPassoImportaTabella passo) {
        const char* nome = passo == TPassoImportaTabella::RighePreparate ? "preparate" : "scritte";
        if (ferma != QLatin1String(nome))
            return;
        annuncia(nome);
        // the test's line, or the end of its input, lets the import go on
        char linea[64];
        if (!std::fgets(linea, sizeof linea, stdin))
            std::clearerr(stdin);
    };
    const TEsitoImportaTabella esito = ImportaRigheTabella(*righe, a.at(4), opzioni);
    std::printf("finito %d\n", esito.Importati);
    std::fflush(stdout);
    UnlockTabella(righe);
    RimuoviUserLocks(Locks);
    ResetLocks();
    UniDB = nullptr;
    return esito.Stato == TStatoImportaTabella::Consolidata ? 0 : 1;
}
