#pragma once
// Porting tests: the program's globals pointed at a test database (both engines) and at
// the folders of one installation (application, configuration, porting), the stand-in
// import program installed under its name, and the other vendor's archives made on a
// throwaway Firebird server.

#include "database/DbFixture.h"
#include "transfer/porting/LibImportazioneZR.h"

#include <QFile>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The Firebird server of the run: DZ_FB_HOST / DZ_FB_PORT (tools/test starts one), or one
// this test process starts with tools/fb-test-server and stops at its end. Empty with
// the reason in Errore when none can be had.
QString ServerFirebirdDiProva(QString& Errore);
// Creates the archive through the server and runs the statements in it through Qt's
// InterBase driver (values bound). False with the reason.
struct TIstruzioneFb {
    QString Testo;
    QVariantList Valori;
};
bool CreaArchivioFirebird(const QString& Server, const QString& File, const QList<TIstruzioneFb>& Istruzioni,
                          QString& Errore);

// The window's side of an export or an import, without the window.
class StatoDiProva : public TFinestraImportazione {
public:
    void ImpostaPannello(int Pannello, const QString& Testo) override
    {
        if (!Testo.isEmpty())
            pannelli << QString::number(Pannello) + QLatin1Char(':') + Testo;
    }
    bool Interrompi() const override { return interrompi; }
    int AggiungiRiga(const QString& Descrizione) override
    {
        righe << QStringList{Descrizione, QString()};
        return int(righe.size()) - 1;
    }
    void ImpostaNote(int Riga, const QString& Note) override { righe[Riga][1] = Note; }

    QStringList pannelli;
    QList<QStringList> righe;
    bool interrompi = false;
};

class PortingTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-in copied into the application folder as the named program.
    void installaFinto(const QString& Nome);
    // A file beside the stand-in (its settings: drive.txt, esito.txt, attesa.txt, porting.txt).
    void impostaFinto(const QString& Nome, const QString& Testo);
    // Every call the stand-ins received: program name then arguments.
    QList<QStringList> chiamate() const;
    // An installation folder with its Tazo-Std/ServerConfig.ini, named to the stand-in.
    QString preparaInstallazione();
    QStringList messaggi();
    // The lines of a text file (CR LF ends), as the Windows code page holds them.
    static QStringList righeFile(const QString& Nome);

    QString app, configs, porting;
    QStringList aperti; // what the shell was asked to open
    size_t letti = 0;
};
