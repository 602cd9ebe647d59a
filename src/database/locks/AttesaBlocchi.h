#pragma once
// Waiting out the locks of other sessions: a statement refused with a lock time-out
// is tried again every second in a wait window that counts the attempts, until it
// gets through or the operator gives up; the window names whoever the lock list says
// keeps the database's writes. Every other error reaches the caller.

#include <functional>

class TUniConnection;

void EseguiConAttesaBlocchi(TUniConnection* connessione, const std::function<void()>& azione);
