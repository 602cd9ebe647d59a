// What the printed forms read from the database, on both engines: the declarant's
// descriptor from the single registry, the protocol stamp, the e-mail address.

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPrnPdf.h"

#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF_SENZA = QStringLiteral("VRDLGU75B02F205A");

class PdfDichiarante : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        salvato = PrgConf;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio());
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {CF, QStringLiteral("D'ANGELO"), QStringLiteral("MARIO")}));
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {QStringLiteral("01234567890"), QStringLiteral("BETA SRL"), QStringLiteral("NON USATO")}));
        precedente = SetShellOpener([this](const QUrl& url) {
            aperti << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        ResetPipelinePdf();
        SetShellOpener(precedente);
        PrgConf = salvato;
        DefinizioniTest::TearDown();
    }

    // One page of the fixture template for the current declarant; the output's text.
    QString stampa()
    {
        if (!QFile::exists(temp + QStringLiteral("modello-prova.pdf"))) {
            EXPECT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf"),
                                    temp + QStringLiteral("modello-prova.pdf")));
            QFile ini(temp + QStringLiteral("modello-prova.ini"));
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[p1]\r\nNome=100;200;200;12;\r\n");
        }
        QString file;
        FastInizializzaPdf(QStringLiteral("QRT"), PrgConf.CurrDich.CodFiscReale, QStringLiteral("2025"), false, false,
                           file);
        fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QStringLiteral("PIEDE"), 1, true);
        FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("VALORE"), false, 0, 10, false, 0);
        FastDonePagePdf(file, 1, false);
        FastGeneraMostraPdf(file, QString());
        EXPECT_TRUE(QFile::exists(file));
        return testsupport::TestoPdf(file);
    }

    TPrgConf salvato;
    ShellOpener precedente;
    QStringList aperti;
};
DZ_DB_TEST_SUITE(PdfDichiarante);

} // namespace

TEST_P(PdfDichiarante, DescrittoreDalRegistroUnico)
{
    struct Caso {
        QString codice;
        QString atteso;
    } casi[] = {
        {CF, CF + QStringLiteral("|D'ANGELO|MARIO|")},
        // a company's code: its name only
        {QStringLiteral("01234567890"), QStringLiteral("01234567890|BETA SRL||")},
        {CF_SENZA, CF_SENZA + QStringLiteral("|||")},
    };
    for (const Caso& c : casi) {
        QString descrittore;
        GetDatiDichiarantePdf(c.codice, descrittore);
        EXPECT_EQ(descrittore, c.atteso);
    }
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QLatin1Char('\n')).toStdString();
}

TEST_P(PdfDichiarante, ProtocolloAlPostoDellaDataDiStampa)
{
    esegui(QStringLiteral("alter table prova_fronte add key99 varchar(30)"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, key99) values (?, ?)"),
                          {CF, QStringLiteral("25031412345678901")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1) values (?)"), {CF_SENZA}));
    PrgConf.SelDich.IdRes = 3;
    PrgConf.Impostazioni.Globale.StampaDataSuPdf = true;
    PrgConf.ProtocolloEntratel.StampaProtocollo = true;

    PrgConf.CurrDich.CodFiscReale = CF;
    QString testo = stampa();
    EXPECT_TRUE(testo.contains(QStringLiteral("Protocollo Entratel: 25031412345678901")));
    EXPECT_FALSE(testo.contains(QStringLiteral("data/ora di stampa")));

    // both settings on and no protocol: no stamp line at all
    PrgConf.CurrDich.CodFiscReale = CF_SENZA;
    testo = stampa();
    EXPECT_FALSE(testo.contains(QStringLiteral("Protocollo")));
    EXPECT_FALSE(testo.contains(QStringLiteral("data/ora di stampa")));
    EXPECT_TRUE(testo.contains(QStringLiteral("VALORE")));

    PrgConf.ProtocolloEntratel.StampaProtocollo = false;
    EXPECT_TRUE(stampa().contains(QStringLiteral("data/ora di stampa: ")));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(PdfDichiarante, EmailAlDichiaranteDellaRiga)
{
    esegui(QStringLiteral("alter table au_2025 add email varchar(60)"));
    esegui(TIstruzioneSQL(QStringLiteral("update au_2025 set email = ? where key1 = ?"),
                          {QStringLiteral("Mario.Rossi@Esempio.it"), CF}));
    const QString bin = cartella.path() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString registro = cartella.path() + QStringLiteral("/email.log");
    {
        QFile f(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n")
                    .arg(registro)
                    .toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);

    const QString lista = cartella.path() + QStringLiteral("/lista.txt");
    {
        QFile f(lista);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((CF + QStringLiteral("|ROSSI|MARIO|/tmp/a.pdf\r\n") + CF_SENZA + QStringLiteral("|VERDI|LUIGI|/tmp/b.pdf\r\n"))
                    .toUtf8());
    }
    const auto chiamata = [&registro]() {
        QFile f(registro);
        const QStringList argomenti = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))
                                                                  : QStringList();
        f.remove();
        return argomenti;
    };
    TPrnPDFForm form;
    form.FileInfo = lista;
    form.CaricaListaFile();
    // both rows ticked: one message with both files, to the one declarant with an address
    form.CreaEMail();
    QStringList argomenti = chiamata();
    EXPECT_EQ(argomenti.count(QStringLiteral("mario.rossi@esempio.it")), 1);
    EXPECT_TRUE(argomenti.contains(QStringLiteral("Invio: a.pdf, b.pdf")));
    EXPECT_EQ(argomenti.count(QStringLiteral("--attach")), 2);

    // the first left out: the second's file alone, and no address to write to
    form.cxTreeList1->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    form.CreaEMail();
    qputenv("PATH", path);
    argomenti = chiamata();
    EXPECT_EQ(argomenti.count(QStringLiteral("mario.rossi@esempio.it")), 0);
    EXPECT_TRUE(argomenti.contains(QStringLiteral("Invio: b.pdf")));
    EXPECT_EQ(argomenti.count(QStringLiteral("--attach")), 1);
    EXPECT_EQ(erroriMostrati(), 0);
}
