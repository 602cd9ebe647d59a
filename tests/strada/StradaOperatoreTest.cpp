// The main road of an office, driven as the operator drives it: the real program on
// the shipped data and a fresh database of each engine, only through what a click or a
// key sends (codes typed in the declarant box, the section tree, the ribbon's command
// ids through the main window, the masks' own keys and boxes). Two subjects and a
// declarant made from the registry card, the frontispiece, ST with an extinct subject,
// SV, SX and DI saved and found again; the intermediary created where the generation
// asks for it; the supply read back from the record layout; the forms printed and read
// back with pdftotext; a restart that finds everything again.

#include "frame/AvvioTest.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBKey.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibBatchForm.h"
#include "mainwindow/LibDeleteDichForm.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "platform/IniFile.h"
#include "platform/ShellOpen.h"
#include "product770/Prg770.h"
#include "product770/print/Stampa770.h"
#include "support/ElencoEliminazione.h"
#include "support/LetturaFornitura.h"
#include "support/PdfLettura.h"
#include "telematic/LibIntermediarioAttivo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <optional>

using namespace avvio;

namespace {

const QString PERSONA = QStringLiteral("RSSMRA80A01H501U");      // the signer
const QString SOCIETA = QStringLiteral("01234560017");           // the declarant
const QString ESTINTA = QStringLiteral("05554440379");           // the extinct subject
const QString INTERMEDIARIO = QStringLiteral("BNCGNN60M12L219E"); // who sends the file
const QString FILE_FORNITURA = QStringLiteral("strada_770.tel");

void processa()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TMaskObj* campo(TMaskForm& f, int idMask)
{
    for (TMaskObj* o : f.MaskObjList)
        if (o->ResInfoData().IdMask == idMask && o->InputControl())
            return o;
    ADD_FAILURE() << "campo " << idMask << " assente in " << f.CurrIdRes;
    return nullptr;
}

QString testo(TMaskForm& f, int idMask)
{
    TMaskObj* o = campo(f, idMask);
    return o ? o->AsString().trimmed() : QString();
}

// Gives the field the focus, types the value over what it holds, leaves it with Tab.
void scrivi(TMaskForm& f, int idMask, const QString& valore)
{
    TMaskObj* o = campo(f, idMask);
    if (!o)
        return;
    QWidget* c = o->InputControl();
    c->setFocus();
    processa();
    if (auto* le = qobject_cast<QLineEdit*>(c))
        le->selectAll();
    QTest::keyClicks(c, valore);
    QTest::keyClick(c, Qt::Key_Tab);
    processa();
}

// A coded field: its value chosen from its list.
void scegli(TMaskForm& f, int idMask, const QString& valore)
{
    TMaskObj* o = campo(f, idMask);
    if (!o)
        return;
    o->InputControl()->setFocus();
    processa();
    SetAsStringByIdMask(idMask, valore, true);
    processa();
}

void tasto(TMaskForm& f, Qt::Key k)
{
    QWidget* w = QApplication::focusWidget();
    QTest::keyClick(w && w->window() == &f ? w : static_cast<QWidget*>(&f), k);
    processa();
}

// The element number typed in the selection box (element sections).
void elemento(TMaskForm& f, int n)
{
    f.EditSelezione->setFocus();
    f.EditSelezione->selectAll();
    QTest::keyClicks(f.EditSelezione, QString::number(n));
    QTest::keyClick(f.EditSelezione, Qt::Key_Tab);
    processa();
}

// The dialog script of a mask: shown, the script run, closed when still open.
std::function<int(QDialog&)> maschera(const std::function<void(TMaskForm&)>& script)
{
    return [script](QDialog& d) {
        auto* f = dynamic_cast<TMaskForm*>(&d);
        EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d, 30000));
        processa();
        script(*f);
        processa();
        if (d.isVisible()) {
            f->Esci(QDialog::Rejected);
            processa();
        }
        return d.result();
    };
}

// The batch window: every row ticked, then "Elabora".
int batchTutti(QDialog& d)
{
    auto* f = dynamic_cast<TBatchForm*>(&d);
    EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
    if (!f)
        return int(QDialog::Rejected);
    d.show();
    processa();
    f->ButtonSelTutti->click();
    processa();
    f->ButtonElabora->click();
    processa();
    return d.result();
}

// ---- the supply read from the record layout of the 770/2025 file

struct Elemento {
    QByteArray codice; // "ST002002"
    QByteArray valore; // trimmed
};

struct RecordFornitura {
    QByteArray b;
    char tipo() const { return b.isEmpty() ? 0 : b[0]; }
    QByteArray campo(int posizione, int lunghezza) const { return b.mid(posizione - 1, lunghezza); }
    QByteArray codiceFiscale() const { return campo(2, 16).trimmed(); }
    // the detail records' 75 elements of 24 characters from position 90: 8 of code,
    // 16 of value
    std::vector<Elemento> elementi() const
    {
        std::vector<Elemento> r;
        for (int n = 0; n < 75; ++n) {
            const QByteArray e = campo(90 + 24 * n, 24);
            if (!e.trimmed().isEmpty())
                r.push_back({e.left(8), e.mid(8).trimmed()});
        }
        return r;
    }
};

std::vector<RecordFornitura> leggiFornitura(const QString& file)
{
    std::vector<RecordFornitura> r;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "fornitura non leggibile: " << file.toStdString();
        return r;
    }
    const QByteArray tutto = f.readAll();
    EXPECT_EQ(tutto.size() % 1900, 0) << "records of 1900 characters";
    for (qsizetype p = 0; p + 1900 <= tutto.size(); p += 1900) {
        RecordFornitura x{tutto.mid(p, 1900)};
        EXPECT_EQ(x.campo(1898, 3), QByteArray("A\r\n")) << "record " << p / 1900 + 1;
        r.push_back(x);
    }
    return r;
}

// The value of the first element whose code matches the pattern, over the records given.
QByteArray valoreElemento(const std::vector<RecordFornitura>& r, char tipo, const char* modello,
                          const QByteArray& valore = QByteArray())
{
    const QRegularExpression re(QString::fromLatin1(modello));
    for (const RecordFornitura& x : r)
        if (x.tipo() == tipo)
            for (const Elemento& e : x.elementi())
                if (re.match(QString::fromLatin1(e.codice)).hasMatch() && (valore.isEmpty() || e.valore == valore))
                    return e.valore;
    return QByteArray();
}

} // namespace

class StradaOperatore : public AvvioTest, public ::testing::WithParamInterface<const char*> {
protected:
    bool postgres() const { return QByteArray(GetParam()) == "PostgreSQL"; }

    void SetUp() override
    {
        AvvioTest::SetUp();
        if (HasFatalFailure())
            return;
        if (postgres() && !testsupport::TestPgServer().available())
            FAIL() << "PostgreSQL di prova non disponibile: avviare i test con tools/test (DZ_PG_PORT non impostata)";
        installa();
        // the program's temporary folder goes with it: what it opens is kept here
        opener = SetShellOpener([this](const QUrl& u) {
            const QString copia = dir.path() + QStringLiteral("/aperto-%1.pdf").arg(aperti.size());
            QFile::copy(u.toLocalFile(), copia);
            aperti << copia;
            originali << u.toLocalFile();
            return true;
        });
        eliminaDatabasePostgres();
    }
    void TearDown() override
    {
        SetShellOpener(opener);
        eliminaDatabasePostgres();
        AzzeraIntermediarioAttivo();
        AvvioTest::TearDown();
    }

    // The program installed as tools/run installs it, with every shipped file.
    void installa()
    {
        const QString importa = app + QStringLiteral("ImportaDati/");
        ASSERT_TRUE(QDir().mkpath(importa));
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList(QDir::Files)) {
            if (!n.startsWith(QLatin1String("README"))) {
                ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
            }
        }
    }

    // The office's database server, as the login window stores it (the program keeps
    // its one database, named "Rivoroz", on that server).
    void serverPostgres()
    {
        const testsupport::PgServer pg = testsupport::TestPgServer();
        IniFile ini(app + QStringLiteral("Configs/Impostazioni_2025.txt"));
        ini.writeString(QStringLiteral("Database"), QStringLiteral("Server"),
                        QStringLiteral("pg:%1:%2").arg(pg.host).arg(pg.port));
        ini.writeBool(QStringLiteral("Database"), QStringLiteral("LoginModificato"), true);
        ini.writeString(QStringLiteral("Database"), QStringLiteral("Authentication"), QStringLiteral("auServer"));
        ini.writeString(QStringLiteral("Database"), QStringLiteral("Username"), pg.user);
        ini.writeBool(QStringLiteral("Database"), QStringLiteral("SalvaPassword"), false);
        ASSERT_TRUE(ini.save());
    }
    void eliminaDatabasePostgres()
    {
        if (!postgres() || !testsupport::TestPgServer().available())
            return;
        const testsupport::PgServer pg = testsupport::TestPgServer();
        TUniDB manutenzione;
        if (manutenzione.ConnettiServer(pg.host + QLatin1Char(':') + QString::number(pg.port), pg.user, QString(),
                                        QStringLiteral("auServer")))
            manutenzione.EliminaDatabase(DATABASE_PREDEFINITO);
    }

    // One run of the program: the script runs inside its message loop, with the main
    // window up; the window is closed after it. The program's exit code.
    int avvia(const std::function<void(TMainForm&)>& script)
    {
        bool eseguito = false;
        const THandleEventCallBack prodotto = [&](unsigned msg, int w, int l, THandleEventParams& p) {
            const int r = PrgHandleEvent(msg, w, l, p);
            if (msg == MSG_RUN_PRG && FinestraPrincipale) {
                QTimer::singleShot(0, FinestraPrincipale->Widget(), [&] {
                    processa();
                    eseguito = true;
                    if (MainForm)
                        script(*MainForm);
                    else
                        ADD_FAILURE() << "no main window";
                    ui->questionAnswers.clear();
                    ui->dialogScripts.clear();
                    if (FinestraPrincipale)
                        FinestraPrincipale->Widget()->close();
                });
            }
            return r;
        };
        std::vector<char*> argv{const_cast<char*>("dazaderuvuved770"), const_cast<char*>("/NOSPLASH"), nullptr};
        const int esito = RunFramework(prodotto, 2, argv.data());
        EXPECT_TRUE(eseguito) << "the main window's loop ran\n" << Messaggi().join(QStringLiteral("\n")).toStdString();
        // a new run of the same installation, as a restart
        ResetFrameGlobals();
        AvvioTest::SetUp();
        return esito;
    }

    // A code typed in the declarant box and confirmed with Enter, which a keyboard hands
    // to the completion list while it is open.
    void digitaDichiarante(TMainForm& w, const QString& codice)
    {
        w.EditDichiarante->setFocus();
        w.EditDichiarante->selectAll();
        QTest::keyClicks(w.EditDichiarante, codice);
        processa();
        QWidget* elenco = w.CompleterDichiarante->popup();
        QTest::keyClick(elenco->isVisible() ? elenco : static_cast<QWidget*>(w.EditDichiarante), Qt::Key_Return);
        processa();
    }

    // A subject of the registry made from its card, reached by typing its code: the
    // program asks to fill the card; the declaration is made only when asked for.
    // codiceComune: the cadastral code of the residence typed on the card.
    void nuovoSoggetto(TMainForm& w, const QString& codice, const QString& cognome, const QString& nome,
                       bool dichiarante, const std::function<void(TMaskForm&)>& frontespizio = {},
                       const QString& codiceComune = QString())
    {
        ui->questionAnswers.push_back(MR_YES); // "... non trovato in Anagrafica Unica ... Continuare?"
        ui->dialogScripts.push_back(maschera([&](TMaskForm& f) {
            scrivi(f, 102, cognome);
            if (!nome.isEmpty())
                scrivi(f, 103, nome);
            if (!codiceComune.isEmpty()) {
                scrivi(f, 111, codiceComune);
                // the card names the code's municipality: its name and province are filled in
                EXPECT_EQ(testo(f, 113), QStringLiteral("ROMA"));
                EXPECT_EQ(testo(f, 114), QStringLiteral("RM"));
            }
            tasto(f, Qt::Key_F11);
            EXPECT_FALSE(f.isVisible()) << "registry card of " << codice.toStdString() << " saved";
        }));
        ui->questionAnswers.push_back(dichiarante ? MR_YES : MR_NO); // "Dichiarante non trovato, lo vuoi creare?"
        if (dichiarante)
            ui->dialogScripts.push_back(maschera(frontespizio));
        digitaDichiarante(w, codice);
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the masks of " << codice.toStdString() << " opened";
        ui->dialogScripts.clear();
        ui->questionAnswers.clear();
    }

    // The node of the section tree that opens the mask code, double-clicked.
    void apriDalAlbero(TMainForm& w, int codiceMaschera, const std::function<void(TMaskForm&)>& script)
    {
        QTreeWidgetItem* nodo = nullptr;
        for (int g = 0; g < w.TreeListQuadri->topLevelItemCount() && !nodo; ++g) {
            QTreeWidgetItem* gruppo = w.TreeListQuadri->topLevelItem(g);
            for (int c = 0; c < gruppo->childCount() && !nodo; ++c)
                if (int(gruppo->child(c)->data(0, Qt::UserRole).toUInt() & 0xFFFFu) == codiceMaschera)
                    nodo = gruppo->child(c);
        }
        ASSERT_NE(nodo, nullptr) << "tree node of mask " << codiceMaschera;
        ui->dialogScripts.push_back(maschera(script));
        emit w.TreeListQuadri->itemDoubleClicked(nodo, 0);
        processa();
        EXPECT_TRUE(ui->dialogScripts.empty()) << "mask " << codiceMaschera << " opened";
        ui->dialogScripts.clear();
    }

    QStringList messaggiMostrati()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            if (s.what == QLatin1String("message"))
                r << s.text;
        return r;
    }

    QStringList aperti;
    QStringList originali; // where the opened files were written
    ShellOpener opener;
};

INSTANTIATE_TEST_SUITE_P(Motori, StradaOperatore, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST_P(StradaOperatore, FromANewDeclarantToThePrintedFormsAndTheTelematicFile)
{
    // a first start makes the installation; the office then points it at its server
    EXPECT_EQ(avvia([](TMainForm&) {}), 0);
    if (postgres())
        serverPostgres();

    // ---- the declaration typed in
    EXPECT_EQ(avvia([&](TMainForm& w) {
                  nuovoSoggetto(w, PERSONA, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), false, {},
                                QStringLiteral("H501"));
                  nuovoSoggetto(w, ESTINTA, QStringLiteral("BETA SPA"), QString(), false);
                  nuovoSoggetto(w, SOCIETA, QStringLiteral("ALFA SRL"), QString(), true, [](TMaskForm& f) {
                      scegli(f, 134, QStringLiteral("1"));
                      scrivi(f, 113, PERSONA);
                      scrivi(f, 175, INTERMEDIARIO);
                      scegli(f, 176, QStringLiteral("1"));
                      scrivi(f, 178, QStringLiteral("10/03/2025"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "frontispiece saved";
                  });
                  EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, SOCIETA) << "the new declarant is the current one";

                  apriDalAlbero(w, 613, [](TMaskForm& f) {
                      scrivi(f, 101, ESTINTA);
                      tasto(f, Qt::Key_F11);
                  });
                  // SF: the signer as a percipient, whose residence the module carries
                  apriDalAlbero(w, 600, [](TMaskForm& f) {
                      elemento(f, 1);
                      scrivi(f, 108, PERSONA);
                      scrivi(f, 110, QStringLiteral("1000,00"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "SF saved";
                  });
                  // ST: a row of the declarant's own and one of the extinct subject
                  struct RigaST {
                      QString estinto, importo, codice;
                  };
                  const RigaST righe[] = {{QString(), QStringLiteral("456,78"), QStringLiteral("1001")},
                                          {ESTINTA, QStringLiteral("123,45"), QStringLiteral("1040")}};
                  int n = 0;
                  for (const RigaST& r : righe) {
                      const int numero = ++n;
                      apriDalAlbero(w, 611, [&](TMaskForm& f) {
                          elemento(f, numero);
                          if (!r.estinto.isEmpty())
                              scrivi(f, 104, r.estinto);
                          scegli(f, 103, QStringLiteral("1"));
                          scrivi(f, 106, QStringLiteral("12"));
                          scegli(f, 107, QStringLiteral("2024"));
                          scrivi(f, 108, r.importo);
                          scrivi(f, 110, r.importo);
                          scrivi(f, 114, r.codice);
                          scrivi(f, 116, QStringLiteral("16/01/2025"));
                          tasto(f, Qt::Key_F11);
                          EXPECT_FALSE(f.isVisible()) << "ST element " << numero << " saved";
                      });
                  }
                  apriDalAlbero(w, 6113, [](TMaskForm& f) {
                      scrivi(f, 105, QStringLiteral("12"));
                      scegli(f, 106, QStringLiteral("2024"));
                      scrivi(f, 107, QStringLiteral("77,50"));
                      scrivi(f, 109, QStringLiteral("77,50"));
                      scrivi(f, 113, QStringLiteral("3848"));
                      scrivi(f, 114, QStringLiteral("16/01/2025"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "SV saved";
                  });
                  apriDalAlbero(w, 612, [](TMaskForm& f) {
                      scrivi(f, 103, QStringLiteral("250"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "SX saved";
                  });
                  apriDalAlbero(w, 6151, [this](TMaskForm& f) {
                      ui->shown.clear();
                      scegli(f, 104, QStringLiteral("A"));
                      scegli(f, 105, QStringLiteral("2022"));
                      scrivi(f, 106, QStringLiteral("250"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "DI saved\n"
                                                  << messaggiMostrati().join(QLatin1Char('\n')).toStdString();
                  });
              }),
              0);

    // ---- closed and reopened: every value where it was typed
    const auto ritrova = [&](TMainForm& w) {
        digitaDichiarante(w, SOCIETA);
        EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, SOCIETA);
        // the frontispiece's save must leave the registry's names as they were typed
        EXPECT_TRUE(w.LabelDichiarante->text().contains(QStringLiteral("ALFA SRL")))
            << "the registry keeps the declarant's name: " << w.LabelDichiarante->text().toStdString();
        apriDalAlbero(w, 100, [](TMaskForm& f) {
            EXPECT_EQ(testo(f, 103), QStringLiteral("ALFA SRL"));
            EXPECT_EQ(testo(f, 134), QStringLiteral("1"));
            EXPECT_EQ(testo(f, 113), PERSONA);
            EXPECT_EQ(testo(f, 175), INTERMEDIARIO);
            for (int id : {130, 131, 132, 129}) // ST, SV, SX, DI hold rows
                EXPECT_EQ(testo(f, id), QStringLiteral("X")) << id;
        });
        apriDalAlbero(w, 613, [](TMaskForm& f) { EXPECT_EQ(testo(f, 101), ESTINTA); });
        apriDalAlbero(w, 611, [](TMaskForm& f) {
            EXPECT_EQ(testo(f, 108), QStringLiteral("456,78"));
            EXPECT_EQ(testo(f, 114), QStringLiteral("1001"));
            elemento(f, 2);
            EXPECT_EQ(testo(f, 104), ESTINTA);
            EXPECT_EQ(testo(f, 108), QStringLiteral("123,45"));
            EXPECT_EQ(testo(f, 114), QStringLiteral("1040"));
        });
        apriDalAlbero(w, 6113, [](TMaskForm& f) {
            EXPECT_EQ(testo(f, 107), QStringLiteral("77,50"));
            EXPECT_EQ(testo(f, 113), QStringLiteral("3848"));
        });
        apriDalAlbero(w, 612, [](TMaskForm& f) { EXPECT_EQ(testo(f, 103), QStringLiteral("250,00")); });
        apriDalAlbero(w, 6151, [](TMaskForm& f) {
            EXPECT_EQ(testo(f, 104), QStringLiteral("A"));
            EXPECT_EQ(testo(f, 106), QStringLiteral("250,00"));
        });
    };

    // ---- the supply and the forms
    QString fornitura;
    EXPECT_EQ(avvia([&](TMainForm& w) {
                  ritrova(w);
                  // the declaration is verified before it is sent
                  w.CheckBoxVerificata->click();
                  processa();
                  EXPECT_TRUE(w.CheckBoxVerificata->isChecked());

                  // "Generazione" with no intermediary on file: its mask, then the file
                  ui->shown.clear();
                  ui->dialogScripts.push_back(maschera([](TMaskForm& f) {
                      EXPECT_NE(campo(f, 101), nullptr);
                      f.EditSelezione->setFocus();
                      QTest::keyClicks(f.EditSelezione, INTERMEDIARIO);
                      QTest::keyClick(f.EditSelezione, Qt::Key_Tab);
                      processa();
                      scrivi(f, 101, QStringLiteral("BIANCHI"));
                      scrivi(f, 102, QStringLiteral("GIOVANNI"));
                      scegli(f, 115, QStringLiteral("10"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "intermediary saved";
                  }));
                  ui->inputAnswers.push_back(FILE_FORNITURA);
                  ui->dialogScripts.push_back(batchTutti);
                  w.EseguiComando(MENU_PRG_GENERAZIONE);
                  processa();
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "the intermediary's mask and the batch window opened";
                  ui->dialogScripts.clear();
                  const QStringList testi = messaggiMostrati();
                  EXPECT_TRUE(!testi.isEmpty() && testi.first().contains(QStringLiteral("Nessun Intermediario trovato!!!")));
                  for (const QString& t : testi)
                      EXPECT_FALSE(t.contains(QStringLiteral("non è stato creato"))) << t.toStdString();
                  fornitura = PrgConf.Dirs.TelematiciTemp + FILE_FORNITURA;
                  // the end says where the file went
                  ASSERT_FALSE(testi.isEmpty());
                  EXPECT_TRUE(testi.last().contains(QStringLiteral("File telematico creato: ") + FILE_FORNITURA))
                      << testi.last().toStdString();
                  EXPECT_TRUE(testi.last().contains(QDir::toNativeSeparators(QDir(PrgConf.Dirs.TelematiciTemp).absolutePath())))
                      << testi.last().toStdString();

                  // "Stampa modelli" of the current declaration
                  ui->dialogScripts.push_back([](QDialog& d) {
                      auto* s = dynamic_cast<TFormSelezioneModelli*>(&d);
                      EXPECT_NE(s, nullptr) << d.windowTitle().toStdString();
                      if (!s)
                          return int(QDialog::Rejected);
                      d.show();
                      processa();
                      const QStringList caselle = SezioniSelezionabili770();
                      for (const char* c : {"Frontespizio", "ST", "SV", "SX", "DI"})
                          s->Caselle[size_t(caselle.indexOf(QLatin1String(c)))]->setChecked(true);
                      s->BtnStampa->click();
                      processa();
                      s->BtnEsci->click();
                      return d.result();
                  });
                  w.EseguiComando(MENU_PRG_STAMPA_MODELLI);
                  processa();
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "the selection window opened";

                  // "Riepilogo per codici tributo" over every declaration
                  ui->dialogScripts.push_back(batchTutti);
                  w.EseguiComando(MENU_PRG_RIEPILOGO_TRIBUTI);
                  processa();
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "the batch window opened";

                  // what the operator asked for stays with the documents, never in the
                  // temporary folder that goes with the program
                  ASSERT_EQ(originali.size(), 2) << messaggiMostrati().join(QLatin1Char('\n')).toStdString();
                  EXPECT_EQ(originali[0], PrgConf.Dirs.Documenti + SOCIETA + QStringLiteral("-QRT-2025.PDF"));
                  EXPECT_EQ(originali[1], PrgConf.Dirs.Documenti + QStringLiteral("listatributi.PDF"));
              }),
              0);

    // the supply, read from the record layout
    {
        QFile file(fornitura);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const lettura::Fornitura letta = lettura::LeggiFornitura(file.readAll());
        EXPECT_TRUE(letta.Errori.isEmpty()) << letta.Errori.join(QLatin1Char('\n')).toStdString();
        const lettura::Dichiarazione* d = nullptr;
        for (const lettura::Dichiarazione& x : letta.Dichiarazioni)
            if (x.CodiceFiscale == SOCIETA)
                d = &x;
        ASSERT_NE(d, nullptr);
        // the percipient's residence as its card showed it from the cadastral code
        const QVector<int> moduli = d->ModuliCon('E', QStringLiteral("SF004001"));
        ASSERT_EQ(moduli.size(), 1);
        EXPECT_EQ(d->Valore('E', moduli.first(), QStringLiteral("SF004001")), PERSONA);
        EXPECT_EQ(d->Valore('E', moduli.first(), QStringLiteral("SF004008")), QStringLiteral("ROMA"));
        EXPECT_EQ(d->Valore('E', moduli.first(), QStringLiteral("SF004009")), QStringLiteral("RM"));
    }
    const std::vector<RecordFornitura> r = leggiFornitura(fornitura);
    ASSERT_GE(r.size(), 4u);
    const RecordFornitura& a = r.front();
    EXPECT_EQ(a.tipo(), 'A');
    EXPECT_EQ(a.campo(16, 5), QByteArray("77025"));
    EXPECT_EQ(a.campo(21, 2), QByteArray("10"));
    EXPECT_EQ(a.campo(23, 16), INTERMEDIARIO.toLatin1());
    EXPECT_EQ(r.back().tipo(), 'Z');
    EXPECT_EQ(r.back().campo(16, 9), QByteArray("000000001")) << "one record B";
    std::vector<RecordFornitura> dettaglio;
    const RecordFornitura* b = nullptr;
    for (const RecordFornitura& x : r) {
        if (x.tipo() == 'B' && x.codiceFiscale() == SOCIETA.toLatin1())
            b = &x;
        if (x.tipo() == 'D' && x.codiceFiscale() == SOCIETA.toLatin1())
            dettaglio.push_back(x);
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->campo(160, 60).trimmed(), QByteArray("ALFA SRL")) << "the registry's name, kept by every save";
    EXPECT_EQ(b->campo(797, 16), PERSONA.toLatin1());
    EXPECT_EQ(b->campo(894, 24).trimmed(), QByteArray("ROSSI")) << "the signer from the registry";
    EXPECT_EQ(b->campo(918, 20).trimmed(), QByteArray("MARIO"));
    EXPECT_EQ(b->campo(1130, 1), QByteArray("1"));
    // the section boxes: ST, SV, SX and DI hold rows
    EXPECT_EQ(b->campo(1141, 3) + b->campo(1146, 1), QByteArray("1111"));
    EXPECT_EQ(b->campo(1715, 16), INTERMEDIARIO.toLatin1());
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^ST\\d{3}002$", "456,78"), QByteArray("456,78"));
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^ST\\d{3}011$", "1001"), QByteArray("1001"));
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^ST\\d{3}002$", "123,45"), QByteArray("123,45"));
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^SV\\d{3}002$"), QByteArray("77,50"));
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^SV\\d{3}011$"), QByteArray("3848"));
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^SX001001$"), QByteArray("250,00"));
    EXPECT_EQ(valoreElemento(dettaglio, 'D', "^DI001004$"), QByteArray("250,00"));
    bool estinta = false;
    for (const RecordFornitura& x : dettaglio)
        estinta = estinta || x.b.contains(ESTINTA.toLatin1());
    EXPECT_TRUE(estinta) << "the extinct subject's module";

    // the forms, read back
    ASSERT_EQ(aperti.size(), 2) << "the forms and the tax-code summary opened";
    EXPECT_TRUE(QFile::exists(originali[0])) << "still there once the program ended";
    const QString riepilogo = testsupport::TestoPdf(aperti[1]);
    for (const QString& v : {QStringLiteral("1001"), QStringLiteral("456,78"), QStringLiteral("3848")})
        EXPECT_TRUE(riepilogo.contains(v)) << v.toStdString() << "\n" << riepilogo.toStdString();
    const QString pdf = testsupport::TestoPdf(aperti.first());
    for (const QString& v : {QStringLiteral("ALFA SRL"), SOCIETA, PERSONA, QStringLiteral("456,78"), QStringLiteral("123,45"),
                             QStringLiteral("77,50"), QStringLiteral("3848"), QStringLiteral("1001")})
        EXPECT_TRUE(pdf.contains(v)) << v.toStdString() << " in " << aperti.first().toStdString() << "\n"
                                     << pdf.left(600).toStdString();

    // the period of a payment row (column 1, "12/2024") prints on the SV page as on the ST
    // page: month and year as two words, on the line of the row's amounts and as large
    {
        const std::vector<testsupport::ParolaPdf> parole = testsupport::ParolePdf(aperti.first());
        const QStringList pagine = testsupport::TestoPagine(aperti.first());
        const auto pagina = [&](const char* titolo) {
            for (int i = 0; i < pagine.size(); ++i)
                if (pagine[i].contains(QLatin1String(titolo)))
                    return i + 1;
            return 0;
        };
        for (const auto& [titolo, importo] : {std::pair{"PROSPETTO ST", "456,78"}, std::pair{"QUADRO SV", "77,50"}}) {
            const int n = pagina(titolo);
            ASSERT_GT(n, 0) << titolo;
            testsupport::ParolaPdf mese, anno, somma;
            for (const testsupport::ParolaPdf& p : parole) {
                if (p.pagina != n)
                    continue;
                if (p.testo == QLatin1String(importo) && somma.pagina == 0)
                    somma = p;
                EXPECT_NE(p.testo, QStringLiteral("122024")) << titolo;
            }
            ASSERT_NE(somma.pagina, 0) << titolo;
            for (const testsupport::ParolaPdf& p : parole)
                if (p.pagina == n && qAbs(p.box.center().y() - somma.box.center().y()) < 1.0) {
                    if (p.testo == QLatin1String("12"))
                        mese = p;
                    else if (p.testo == QLatin1String("2024"))
                        anno = p;
                }
            // the module number is digits ("01"), on the SV page as on the ST page
            bool modulo = false;
            for (const testsupport::ParolaPdf& p : parole)
                if (p.pagina == n) {
                    EXPECT_NE(p.testo, QStringLiteral("O1")) << titolo;
                    modulo = modulo || p.testo == QLatin1String("01");
                }
            EXPECT_TRUE(modulo) << titolo;
            ASSERT_NE(mese.pagina, 0) << titolo << ": the month on the amounts' line";
            ASSERT_NE(anno.pagina, 0) << titolo << ": the year on the amounts' line";
            EXPECT_LT(mese.box.right(), anno.box.left()) << titolo;
            EXPECT_NEAR(mese.box.height(), somma.box.height(), 0.5) << titolo;
            EXPECT_NEAR(anno.box.height(), somma.box.height(), 0.5) << titolo;
        }
    }

    // ---- a restart finds everything again, the intermediary too
    EXPECT_EQ(avvia([&](TMainForm& w) {
                  ritrova(w);
                  ui->dialogScripts.push_back(maschera([](TMaskForm& f) {
                      f.EditSelezione->setFocus();
                      QTest::keyClicks(f.EditSelezione, INTERMEDIARIO);
                      QTest::keyClick(f.EditSelezione, Qt::Key_Tab);
                      processa();
                      EXPECT_EQ(testo(f, 101), QStringLiteral("BIANCHI"));
                      EXPECT_EQ(testo(f, 115), QStringLiteral("10"));
                  }));
                  w.EseguiComando(MENU_INTERMEDIARIO_INFO);
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "Informazioni opened the intermediary's mask";
              }),
              0);
    EXPECT_TRUE(QFile::exists(fornitura));
}

// The backup advice comes at most once a day for the office: not at a second start of
// the same day, nor at the first start on the database the office has just moved to
// (the server for PostgreSQL, another folder for SQLite), which holds no day of its own.
TEST_P(StradaOperatore, TheBackupAdviceComesOnceADayAlsoAfterADatabaseSwitch)
{
    const auto consigli = [this] {
        int n = 0;
        for (const auto& s : ui->shown)
            n += s.what == QLatin1String("message")
                     && s.text.contains(QStringLiteral("si consiglia di inserire dei percorsi supplementari di backup"))
                ? 1
                : 0;
        ui->shown.clear();
        return n;
    };
    ui->shown.clear();
    EXPECT_EQ(avvia([](TMainForm&) {}), 0);
    EXPECT_EQ(consigli(), 1) << "the first start of the day advises";
    EXPECT_EQ(avvia([](TMainForm&) {}), 0);
    EXPECT_EQ(consigli(), 0) << "a second start the same day does not";

    // the office moves to another database
    if (postgres()) {
        serverPostgres();
    } else {
        IniFile ini(app + QStringLiteral("Configs/Impostazioni_2025.txt"));
        ini.writeString(QStringLiteral("Database"), QStringLiteral("Server"),
                        QStringLiteral("sqlite:") + dir.path() + QStringLiteral("/altri-dati"));
        ASSERT_TRUE(ini.save());
    }
    EXPECT_EQ(avvia([](TMainForm&) {}), 0);
    EXPECT_EQ(consigli(), 0) << "nor the first start on the new database";
    EXPECT_EQ(avvia([](TMainForm&) {}), 0);
    EXPECT_EQ(consigli(), 0);
    if (!postgres()) {
        EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/altri-dati/rivoroz.db"))) << "the new database was used";
    }
}

namespace {

// The ribbon tab of that caption, clicked.
void scheda(TMainForm& w, const QString& caption)
{
    const QList<TRibbonTab*>& schede = w.RibbonMainForm->tabs();
    for (int i = 0; i < int(schede.size()); ++i)
        if (schede[i]->caption() == caption) {
            QTabBar* barra = w.RibbonMainForm->tabBar();
            QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(i).center());
            processa();
            return;
        }
    ADD_FAILURE() << "no tab " << caption.toStdString();
}

int righe(const QString& tabella, const QString& codice)
{
    return SQLGetCount(tabella, QStringLiteral("key1"), TIstruzioneSQL(QStringLiteral("key1 = ?"), {codice}), 0).toInt();
}

} // namespace

// The two archive deletions as the operator reaches them on the "Archivi" tab. The
// registry's "Elimina" says what it leaves, and leaves it. The declarant's "Elimina " of
// the declarant the window was on: back on "Compilazione" nobody is selected, the code
// typed again asks for a new declarant, and "Nuovo dichiarante" opens its own window
// alone, no question stacked over it.
TEST_P(StradaOperatore, DeletionsFromTheArchivesTabSayWhatTheyLeaveAndClearTheSelection)
{
    EXPECT_EQ(avvia([](TMainForm&) {}), 0);
    if (postgres())
        serverPostgres();
    EXPECT_EQ(avvia([&](TMainForm& w) {
                  const auto frontespizio = [](TMaskForm& f) {
                      scegli(f, 134, QStringLiteral("1"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "frontispiece saved";
                  };
                  const auto sx = [](TMaskForm& f) {
                      scrivi(f, 103, QStringLiteral("250"));
                      tasto(f, Qt::Key_F11);
                      EXPECT_FALSE(f.isVisible()) << "SX saved";
                  };
                  nuovoSoggetto(w, SOCIETA, QStringLiteral("ALFA SRL"), QString(), true, frontespizio);
                  apriDalAlbero(w, 612, sx);
                  nuovoSoggetto(w, ESTINTA, QStringLiteral("BETA SPA"), QString(), true, frontespizio);
                  apriDalAlbero(w, 612, sx);
                  ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, ESTINTA);

                  // Anagrafica unica > Elimina of the first one
                  scheda(w, QStringLiteral("Archivi"));
                  ui->dialogScripts.push_back(testsupport::EliminaDaElenco(SOCIETA));
                  ui->questionAnswers.push_back(MR_YES);
                  GetBarItemByTag(w.BarManagerMainForm, MENU_ELIMINA_ANAGRAFICA)->trigger();
                  processa();
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "the registry's list opened";
                  const auto* domanda = ui->last(QStringLiteral("question"));
                  ASSERT_NE(domanda, nullptr);
                  EXPECT_TRUE(domanda->text.contains(QStringLiteral(
                      "Viene eliminata la sola scheda dell'anagrafica unica: il frontespizio del dichiarante,")))
                      << domanda->text.toStdString();
                  EXPECT_TRUE(domanda->text.contains(QStringLiteral("\"Elimina codice fiscale\"")));
                  EXPECT_EQ(righe(QStringLiteral("au_2025"), SOCIETA), 0);
                  EXPECT_EQ(righe(QStringLiteral("tbl_2025_fr"), SOCIETA), 1) << "as the question said";
                  EXPECT_EQ(righe(QStringLiteral("tbl_2025_sx"), SOCIETA), 1);

                  // Dichiarante > Elimina of the one the window was on
                  ui->dialogScripts.push_back(testsupport::EliminaDaElenco(ESTINTA));
                  ui->questionAnswers.push_back(MR_YES);
                  GetBarItemByTag(w.BarManagerMainForm, MENU_ELIMINA_DICHIARANTI)->trigger();
                  processa();
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "the declarants' list opened";
                  EXPECT_EQ(righe(QStringLiteral("tbl_2025_fr"), ESTINTA), 0);
                  scheda(w, QStringLiteral("Compilazione"));
                  EXPECT_TRUE(w.PanelSQVisibile());
                  EXPECT_EQ(w.EditDichiarante->text(), QString()) << "no longer shown as selected";
                  EXPECT_EQ(w.LabelDichiarante->text(), QString());
                  EXPECT_EQ(w.LabelHeader->text(), QString());
                  EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty());

                  // its code typed again is a new declarant's
                  ui->questionAnswers.push_back(MR_NO);
                  digitaDichiarante(w, ESTINTA);
                  domanda = ui->last(QStringLiteral("question"));
                  ASSERT_NE(domanda, nullptr);
                  EXPECT_TRUE(domanda->text.endsWith(QStringLiteral("Dichiarante non trovato, lo vuoi creare?")))
                      << domanda->text.toStdString();
                  EXPECT_TRUE(domanda->text.contains(QStringLiteral("l'archivio conserva righe di quadri")))
                      << "its SX row is named";

                  // "Nuovo dichiarante" clicked with a code typed in the box: the registry's
                  // list, and nothing asked while it is open
                  w.EditDichiarante->clear();
                  w.EditDichiarante->setFocus();
                  QTest::keyClicks(w.EditDichiarante, ESTINTA);
                  processa();
                  const int domande = ui->count(QStringLiteral("question"));
                  int domandeConLaLista = -1;
                  ui->dialogScripts.push_back([&](QDialog& d) {
                      d.show();
                      processa();
                      domandeConLaLista = ui->count(QStringLiteral("question"));
                      return int(QDialog::Rejected);
                  });
                  QTest::mouseClick(w.ButtonNuovoDichiarante, Qt::LeftButton);
                  processa();
                  EXPECT_TRUE(ui->dialogScripts.empty()) << "the registry's list opened";
                  EXPECT_EQ(domandeConLaLista, domande) << "no question over the list";
                  EXPECT_EQ(ui->count(QStringLiteral("question")), domande);
              }),
              0);
}
