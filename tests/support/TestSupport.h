#pragma once
// What every test folder shares: a scripted UI service, scratch folders and the
// PostgreSQL server that tools/test starts on loopback.

#include "platform/UiHeadless.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

class QProcess;

namespace testsupport {

// Installs a fresh scripted UI service for the scope of the object.
class ScriptedUi {
public:
    ScriptedUi();
    ~ScriptedUi();
    ScriptedUiService& operator*() { return *m_ui; }
    ScriptedUiService* operator->() { return m_ui; }

private:
    ScriptedUiService* m_ui;
    std::unique_ptr<UiService> m_previous;
};

// The PostgreSQL server of the test run (DZ_PG_HOST, DZ_PG_PORT, DZ_PG_USER).
struct PgServer {
    QString host;
    int port = 0;
    QString user;
    bool available() const { return port > 0; }
};
PgServer TestPgServer();

// A PostgreSQL cluster of the test's own (tools/pg-test-server), made the test run's server
// (DZ_PG_PORT) for the object's life: for a test that counts what another session committed,
// which on the shared server every other test running beside it does too.
class ServerPostgresProprio {
public:
    ServerPostgresProprio();
    ~ServerPostgresProprio();
    ServerPostgresProprio(const ServerPostgresProprio&) = delete;
    ServerPostgresProprio& operator=(const ServerPostgresProprio&) = delete;
    // False when the cluster did not start: the run's server stays.
    bool Avviato() const { return !m_cartella.isEmpty(); }
    // The server shut down as an office's server is (its sessions ended), or stopped hard
    // as a crash does (its sessions cut without a word), and started again on its port;
    // false when the tool failed.
    bool Ferma(bool DiColpo = false);
    bool Riprendi();

private:
    QString m_cartella;
    QByteArray m_portaComune;
};

// A name unique to this process and call, for databases and files of one test.
QString UniqueName(const QString& prefix);

// The folder of small fixture files (tests/fixtures).
QString FixturesDir();

// A small file system (tmpfs of Dimensione, e.g. "64k") mounted on the folder, made if
// missing: a disk that fills up. False where nothing can be mounted (not root).
bool MontaDiscoPiccolo(const QString& Cartella, const QString& Dimensione);
void SmontaDisco(const QString& Cartella);

// The office's number conventions (it_IT.UTF-8: decimal comma) in the C library for
// the scope of the object, whatever LANG the tests run under; the previous ones come
// back after. tools/install-deps generates the locale: Attivo() says whether it took.
class LocaleItaliano {
public:
    LocaleItaliano();
    ~LocaleItaliano();
    LocaleItaliano(const LocaleItaliano&) = delete;
    LocaleItaliano& operator=(const LocaleItaliano&) = delete;
    bool Attivo() const { return m_attivo; }

private:
    std::string m_precedente;
    bool m_attivo = false;
};

// Another program holding a file locked (flock), as a program writing it does, until it
// is killed as a crash ends a program: the system lets the lock go then.
class FileTenutoAltrove {
public:
    explicit FileTenutoAltrove(const QString& File);
    ~FileTenutoAltrove();
    FileTenutoAltrove(const FileTenutoAltrove&) = delete;
    FileTenutoAltrove& operator=(const FileTenutoAltrove&) = delete;
    // The lock is held (false: the program did not start or did not take it).
    bool Tenuto() const { return m_tenuto; }
    // False when the program did not end.
    bool Uccidi();

private:
    std::unique_ptr<QProcess> m_programma;
    bool m_tenuto = false;
};

} // namespace testsupport
