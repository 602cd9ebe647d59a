#pragma once
// One running copy of the program per user. The running copy holds an exclusive
// lock on a file in the user's private run-time folder; the system releases it when
// the process ends, however it ends, so a crashed copy never blocks the next start.
// A second copy asks the first, through a local socket, to bring its window to the
// front, and stops.

#include <QString>
#include <QtGlobal>

// True when another copy of this program runs for this user (with primoPiano it has
// been asked to come to the front). False when this process now holds the lock, or
// when no lock can be made at all (the start then goes on).
bool CheckIstanzaAttiva(bool primoPiano = true);
// After CheckIstanzaAttiva: whether the running copy answered that its window came to
// the front; and its process id as it wrote it in the lock file (0 when unknown).
bool IstanzaInPrimoPiano();
qint64 PidIstanzaAttiva();
// Releases the lock (at exit; the system does it anyway when the process ends).
void RilasciaIstanza();
// The lock file of the program (in the user's run-time folder).
QString NomeFileIstanza();
