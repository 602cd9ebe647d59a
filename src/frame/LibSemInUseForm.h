#pragma once
// The window that waits for the semaphore file held by another workstation.

#include <QString>
#include <functional>

// Tries CreaFileSemaforo every Secondi seconds (1 when 0 or less), counting the
// attempts, until it succeeds (true) or the operator gives up (false).
bool SemInUseWF(const QString& Testo, int Secondi, const std::function<bool()>& CreaFileSemaforo);
