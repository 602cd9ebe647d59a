/*
 * Keeps one process-wide lock hook in a function-local static, which starts as an implementation
 * that grants every request, and builds the list operations on the single-table ones so that an
 * implementation has to supply only those.
 */
#include "database/locks/LockTabelleHook.h"

namespace {

class TNessunLock : public TLockTabelleHook {
public:
    bool StartLockTabella(const QString&, const QString&, bool) override { return true; }
    bool EndLockTabella(const QString&) override { return true; }
};

std::unique_ptr<TLockTabelleHook>& hookInstallato()
{
    static std::unique_ptr<TLockTabelleHook> h = std::make_unique<TNessunLock>();
    return h;
}

} // namespace

TLockTabelleHook::~TLockTabelleHook() = default;

bool TLockTabelleHook::StartLockTabelle(const QStringList& nomiTabelle, const QString& info, bool abortLockOp)
{
    for (const QString& n : nomiTabelle)
        if (!StartLockTabella(n, info, abortLockOp))
            return false;
    return true;
}

bool TLockTabelleHook::EndLockTabelle(const QStringList& nomiTabelle)
{
    bool ok = true;
    // EndLockTabella stands before && so that it still runs for the tables after a refusal; the
    // other order would leave their locks held.
    for (const QString& n : nomiTabelle)
        ok = EndLockTabella(n) && ok;
    return ok;
}

std::unique_ptr<TLockTabelleHook> SetLockTabelleHook(std::unique_ptr<TLockTabelleHook> hook)
{
    std::unique_ptr<TLockTabelleHook> precedente = std::move(hookInstallato());
    hookInstallato() = hook ? std::move(hook) : std::make_unique<TNessunLock>();
    return precedente;
}

TLockTabelleHook& LockTabelleHook()
{
    return *hookInstallato();
}
