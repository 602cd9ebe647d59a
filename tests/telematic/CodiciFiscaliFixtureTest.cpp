// The sample supplies of the tests carry only codici fiscali the agency's control
// accepts: a sample with a wrong check character would teach the tests a file the
// agency rejects.

#include "masks/LibCodiceFiscale.h"
#include "support/TestSupport.h"
#include "telematic/CreaTelematico.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(CodiciFiscaliFixture, OgniCodiceDelleFornitureDiProvaEValido)
{
    testsupport::ScriptedUi ui;
    // A personal code's shape, digits possibly replaced by omocodia letters.
    static const QRegularExpression forma(
        QStringLiteral("^[A-Z]{6}[0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]$"));
    static const QRegularExpression numerico(QStringLiteral("^[0-9]{11}$"));

    const QDir cartella(testsupport::FixturesDir() + QStringLiteral("/telematico"));
    const QStringList file = cartella.entryList({QStringLiteral("*.tel"), QStringLiteral("*.TEL")}, QDir::Files);
    ASSERT_FALSE(file.isEmpty());
    int controllati = 0;
    for (const QString& nome : file) {
        QFile f(cartella.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
        const QByteArray tutto = f.readAll();
        ASSERT_EQ(tutto.size() % LUNGHEZZA_RECORD_TELEMATICO, 0) << nome.toStdString();
        for (qsizetype p = 0; p < tutto.size(); p += LUNGHEZZA_RECORD_TELEMATICO) {
            const QByteArray record = tutto.mid(p, LUNGHEZZA_RECORD_TELEMATICO);
            const int numero = int(p / LUNGHEZZA_RECORD_TELEMATICO) + 1;
            auto controlla = [&](const QString& codice, const char* dove) {
                ++controllati;
                EXPECT_TRUE(ControllaCodiceFiscale(codice, QString(), QString(), true))
                    << nome.toStdString() << " record " << numero << " " << dove << ": " << codice.toStdString();
            };
            // the supplier in the header; the trailer holds only counts
            if (record.at(0) == 'A')
                controlla(QString::fromLatin1(record.mid(22, 16)).trimmed(), "fornitore 23-38");
            if (record.at(0) == 'A' || record.at(0) == 'Z')
                continue;
            // the declarant of every other record, then every element holding a code
            controlla(QString::fromLatin1(record.mid(1, 16)).trimmed(), "posizioni 2-17");
            if (record.at(0) == 'B')
                continue;
            for (int e = 0; e < ELEMENTI_PER_RECORD; ++e) {
                const int inizio = POSIZIONE_PRIMO_ELEMENTO - 1 + e * LUNGHEZZA_ELEMENTO + LUNGHEZZA_CODICE_ELEMENTO;
                const QString valore = QString::fromLatin1(record.mid(inizio, LUNGHEZZA_VALORE_ELEMENTO));
                // a code is text, written from the left
                if (valore.startsWith(QLatin1Char(' ')))
                    continue;
                const QString codice = valore.trimmed();
                if (forma.match(codice).hasMatch() || numerico.match(codice).hasMatch())
                    controlla(codice, "elemento");
            }
        }
    }
    EXPECT_GT(controllati, 0);
}
