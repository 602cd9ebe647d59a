#pragma once
// Last year's frontispiece carried into this year's new table, and the accounting
// program's export files taken over at each start.

// At the creation of a declaration table: for the frontispiece (id 3), last year's rows
// by the column map "qrt-2025-FRD.TRC", when last year's definitions are stored and this
// year's table is still empty.
void Trascodifico_2024_2025(int IdRes);

// At each start: the export folder's "*.KVB" files (and their ".aun" and ".au2" registry
// files) taken over. A file is deleted once taken over, or unread when its declaration
// is verified; a file whose take-over failed stays for the next start. One workstation
// at a time.
void ImportazioneFromContabilita();

// The names the routines use.
inline constexpr const char* FILE_INF_ANNO_PRECEDENTE = "QRT-2024.inf";
inline constexpr const char* FILE_TRASCO_FRONTESPIZIO = "qrt-2025-FRD.TRC";
inline constexpr const char* LOCK_RIPRESA_CONTABILITA = "Lock_RipresaContabilita";
