#pragma once
// Table locks between workstations, as the database object asks for them. The lock
// manager installs its implementation at start-up; until then every lock is granted
// and released without doing anything. Locks are re-entrant for the same program
// instance, so a caller holding its own lock on a table is served.

#include <QString>
#include <QStringList>
#include <memory>

class TLockTabelleHook {
public:
    virtual ~TLockTabelleHook();
    // True when the lock on the table is held on return; abort: stop at the first refusal.
    virtual bool StartLockTabella(const QString& nomeTabella, const QString& info, bool abortLockOp) = 0;
    virtual bool EndLockTabella(const QString& nomeTabella) = 0;
    // Every table of the list in order; false at the first refusal (locks taken stay held).
    virtual bool StartLockTabelle(const QStringList& nomiTabelle, const QString& info, bool abortLockOp);
    virtual bool EndLockTabelle(const QStringList& nomiTabelle);
    // Before the outermost commit: false when the work may not commit (it ran under this
    // program's full lock, lost meanwhile); its transaction then rolls back.
    virtual bool ConsolidaConsentita() { return true; }
    // The work under way may take no lock: it ran under this program's full lock, lost
    // meanwhile and told; a statement refused so fails without a report of its own.
    virtual bool LavoroFermato() const { return false; }
};

// Installs the lock manager's hook (nullptr: back to no locks); returns the previous one.
std::unique_ptr<TLockTabelleHook> SetLockTabelleHook(std::unique_ptr<TLockTabelleHook> hook);
// The installed hook (never null).
TLockTabelleHook& LockTabelleHook();
