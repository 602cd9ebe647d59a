#pragma once
// The writer's part of bench_telematico770 and its two baselines, which write the same
// bytes: the header from the intermediary (supply code, user type, the intermediary's
// code, blank date), Record detail records D of 1,000 declarants (a module every 1,000
// records, its number at 18-25 and at 26-28) sorted by declarant and module, and the
// trailer. The bench compares each round's files whole; a test holds them equal.

#include <QString>

namespace record770 {

struct TValori {
    int Record = 125000;
    QString Sigla = QStringLiteral("77025");
    QString Intermediario = QStringLiteral("BNCGNN60M12L219E");
    QString TipoUtente = QStringLiteral("10");
};

// Records above this would need a module number of four digits, which 26-28 cannot hold.
inline constexpr int MASSIMO_RECORD = 999000;

// The intermediary the writer's header is read from, in the current database (the
// table of intermediaries must exist); false when it could not be written.
bool RegistraIntermediario(const TValori& v);

// Through the writer, as a return's writer hands it the records.
bool ConScrittore(const QString& file, const TValori& v);
// The same bytes straight to the file, in the order they go.
bool Grezzi(const QString& file, const TValori& v);
// The same records built in memory in the writer's order of arrival, sorted as the writer
// sorts them (code without regard to case, type, module, position) and written with the
// header and the trailer: what a writer that keeps nothing on disk would do.
bool InMemoria(const QString& file, const TValori& v);

// Where two files differ ("record 3 (D), posizione 27: ..."); empty when they hold the
// same bytes.
QString Differenza(const QString& primo, const QString& secondo);

} // namespace record770
