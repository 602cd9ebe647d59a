#pragma once
// A full disk under the SQLite databases of a test, without a small file system: a
// file system of SQLite's own laid over the default one refuses, while the disk is
// "full", every write to a database, its journal or its write-ahead log as the
// system refuses it (SQLITE_FULL). SQLite writes its pages when a change is kept,
// so the refusal comes where a full disk brings it: as a statement or a transaction
// ends. Connections opened after Installa use it.

namespace discopieno {

// Makes the layer SQLite's default file system (once per process).
void Installa();
// Full or not from now on, for every connection that uses the layer.
void Riempi(bool pieno);
// The disk takes that many more bytes of writes, then is full (until Riempi(false)).
void RiempiDopo(long long byte);

} // namespace discopieno
