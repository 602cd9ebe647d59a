/*
 * Lays a SQLite VFS over the default one, so that tests can make writes fail as on a full disk.
 * Installa registers it as the default; files that SQLite then opens through it reach apri, which
 * opens the real file in the memory behind its own TFile. From there kMetodi forwards each call to
 * the real file. Only scrivi looks at g_pieno and g_liberi, which Riempi and RiempiDopo set for
 * all open files at once.
 */
#include "database/DiscoPienoSQLite.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace {

// Atomic, so a test can change the state while another thread is writing through SQLite.
std::atomic<bool> g_pieno{false};
// Bytes the disk still takes before it is full; negative: no limit.
std::atomic<long long> g_liberi{-1};
// Also tells whether Installa has run: it is set once and stays set for the life of the process.
sqlite3_vfs* g_vero = nullptr;
// SQLite keeps the pointer it is given at registration, so this must have static storage.
sqlite3_vfs g_strato;

// Our file, the real one right after it.
struct TFile {
    // Must stay the first member: SQLite hands back a pointer to it, and file() casts that to the
    // whole TFile.
    sqlite3_file base;
    bool scritturaDati;
    // The real file starts at the first byte after this struct, in space reserved through
    // szOsFile.
    sqlite3_file* vero() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TFile* file(sqlite3_file* f)
{
    return reinterpret_cast<TFile*>(f);
}
const sqlite3_io_methods* m(sqlite3_file* f)
{
    return file(f)->vero()->pMethods;
}

int chiudi(sqlite3_file* f)
{
    return m(f)->xClose(file(f)->vero());
}
int leggi(sqlite3_file* f, void* p, int n, sqlite3_int64 o)
{
    return m(f)->xRead(file(f)->vero(), p, n, o);
}
int scrivi(sqlite3_file* f, const void* p, int n, sqlite3_int64 o)
{
    // Temporary files and other kinds are not limited; see the flags tested in apri.
    if (file(f)->scritturaDati) {
        if (g_pieno)
            return SQLITE_FULL;
        if (g_liberi >= 0) {
            // With RiempiDopo(5000) and writes of 4096 bytes, the first leaves 904 and the second
            // fails. That also sets g_pieno, so later writes fail even if they are small enough
            // for the 904. Bytes written over old ones count too.
            if (g_liberi < n) {
                g_pieno = true;
                return SQLITE_FULL;
            }
            g_liberi -= n;
        }
    }
    return m(f)->xWrite(file(f)->vero(), p, n, o);
}
// Passes through even when the disk is full, as do sync and delete: these take no new space, and
// SQLite needs them to roll back.
int tronca(sqlite3_file* f, sqlite3_int64 n)
{
    return m(f)->xTruncate(file(f)->vero(), n);
}
int sincronizza(sqlite3_file* f, int flags)
{
    return m(f)->xSync(file(f)->vero(), flags);
}
int dimensione(sqlite3_file* f, sqlite3_int64* n)
{
    return m(f)->xFileSize(file(f)->vero(), n);
}
int blocca(sqlite3_file* f, int l)
{
    return m(f)->xLock(file(f)->vero(), l);
}
int sblocca(sqlite3_file* f, int l)
{
    return m(f)->xUnlock(file(f)->vero(), l);
}
int riservato(sqlite3_file* f, int* r)
{
    return m(f)->xCheckReservedLock(file(f)->vero(), r);
}
int controllo(sqlite3_file* f, int op, void* arg)
{
    return m(f)->xFileControl(file(f)->vero(), op, arg);
}
int settore(sqlite3_file* f)
{
    return m(f)->xSectorSize(file(f)->vero());
}
int caratteristiche(sqlite3_file* f)
{
    return m(f)->xDeviceCharacteristics(file(f)->vero());
}
int shmMap(sqlite3_file* f, int pg, int sz, int w, void volatile** pp)
{
    return m(f)->xShmMap(file(f)->vero(), pg, sz, w, pp);
}
int shmLock(sqlite3_file* f, int o, int n, int flags)
{
    return m(f)->xShmLock(file(f)->vero(), o, n, flags);
}
void shmBarrier(sqlite3_file* f)
{
    m(f)->xShmBarrier(file(f)->vero());
}
int shmUnmap(sqlite3_file* f, int d)
{
    return m(f)->xShmUnmap(file(f)->vero(), d);
}
int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** pp)
{
    return m(f)->xFetch(file(f)->vero(), o, n, pp);
}
int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p)
{
    return m(f)->xUnfetch(file(f)->vero(), o, p);
}

// The order is that of sqlite3_io_methods, since the values are matched by position. The leading 3
// is the interface version, which promises the shared-memory methods and the fetch pair as well.
const sqlite3_io_methods kMetodi = {3,        chiudi,       leggi,           scrivi,   tronca,   sincronizza,
                                    dimensione, blocca,     sblocca,         riservato, controllo, settore,
                                    caratteristiche, shmMap, shmLock,        shmBarrier, shmUnmap, fetch,
                                    unfetch};

int apri(sqlite3_vfs*, sqlite3_filename nome, sqlite3_file* f, int flags, int* flagsOut)
{
    TFile* t = file(f);
    // Clears only our part. With pMethods null, SQLite does not call xClose after a failed open.
    std::memset(t, 0, sizeof(TFile));
    // The real VFS gets itself as first argument, not the layer, because it may read its own data
    // from that pointer.
    const int rc = g_vero->xOpen(g_vero, nome, t->vero(), flags, flagsOut);
    if (rc != SQLITE_OK) {
        // SQLite closes a file whose open failed only when it has methods
        return rc;
    }
    // The flags tell the kind of file being opened: the main database, its rollback journal and
    // its WAL are the ones that can run full.
    t->scritturaDati = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0;
    // the real file's methods are what the layer hands on: only a complete set is laid over
    t->base.pMethods = t->vero()->pMethods && t->vero()->pMethods->iVersion >= 3 ? &kMetodi : nullptr;
    // The real file is open by now but SQLite will not close it, as our pMethods is null, so it
    // must be closed here.
    if (!t->base.pMethods) {
        if (t->vero()->pMethods)
            t->vero()->pMethods->xClose(t->vero());
        return SQLITE_CANTOPEN;
    }
    return SQLITE_OK;
}

int elimina(sqlite3_vfs*, const char* n, int s)
{
    return g_vero->xDelete(g_vero, n, s);
}
int accesso(sqlite3_vfs*, const char* n, int flags, int* r)
{
    return g_vero->xAccess(g_vero, n, flags, r);
}
int nomeCompleto(sqlite3_vfs*, const char* n, int sz, char* out)
{
    return g_vero->xFullPathname(g_vero, n, sz, out);
}
void* dlOpen(sqlite3_vfs*, const char* n)
{
    return g_vero->xDlOpen(g_vero, n);
}
void dlError(sqlite3_vfs*, int n, char* out)
{
    g_vero->xDlError(g_vero, n, out);
}
void (*dlSym(sqlite3_vfs*, void* h, const char* s))(void)
{
    return g_vero->xDlSym(g_vero, h, s);
}
void dlClose(sqlite3_vfs*, void* h)
{
    g_vero->xDlClose(g_vero, h);
}
int casuale(sqlite3_vfs*, int n, char* out)
{
    return g_vero->xRandomness(g_vero, n, out);
}
int dormi(sqlite3_vfs*, int us)
{
    return g_vero->xSleep(g_vero, us);
}
int ora(sqlite3_vfs*, double* t)
{
    return g_vero->xCurrentTime(g_vero, t);
}
int ultimoErrore(sqlite3_vfs*, int n, char* out)
{
    return g_vero->xGetLastError(g_vero, n, out);
}
int ora64(sqlite3_vfs*, sqlite3_int64* t)
{
    return g_vero->xCurrentTimeInt64(g_vero, t);
}

} // namespace

namespace discopieno {

void Installa()
{
    // A second run would find the layer itself as the default and forward every call to itself
    // without end.
    if (g_vero)
        return;
    // The built-in VFSs are registered by this call, so it must come before the search for the
    // default one.
    sqlite3_initialize();
    g_vero = sqlite3_vfs_find(nullptr);
    // Version 2 of the structure ends with xCurrentTimeInt64; the system-call members after it
    // stay null, and SQLite does not use them at this version.
    std::memset(&g_strato, 0, sizeof(g_strato));
    g_strato.iVersion = 2;
    // SQLite allocates this many bytes for each file, so both parts must be counted: ours and the
    // real one behind it.
    g_strato.szOsFile = int(sizeof(TFile)) + g_vero->szOsFile;
    g_strato.mxPathname = g_vero->mxPathname;
    g_strato.zName = "dz_disco_pieno";
    g_strato.xOpen = apri;
    g_strato.xDelete = elimina;
    g_strato.xAccess = accesso;
    g_strato.xFullPathname = nomeCompleto;
    g_strato.xDlOpen = dlOpen;
    g_strato.xDlError = dlError;
    g_strato.xDlSym = dlSym;
    g_strato.xDlClose = dlClose;
    g_strato.xRandomness = casuale;
    g_strato.xSleep = dormi;
    g_strato.xCurrentTime = ora;
    g_strato.xGetLastError = ultimoErrore;
    g_strato.xCurrentTimeInt64 = ora64;
    // The 1 makes it the default, so connections that name no VFS use it. Those already open keep
    // the old one.
    sqlite3_vfs_register(&g_strato, 1);
}

void Riempi(bool pieno)
{
    // Removes any byte limit too, so Riempi(false) gives back a disk without limits.
    g_liberi = -1;
    g_pieno = pieno;
}

void RiempiDopo(long long byte)
{
    // Ends an earlier full state before the new limit counts. With 0 the first write that holds
    // any data fails; a negative number means no limit.
    g_pieno = false;
    g_liberi = byte;
}

} // namespace discopieno
