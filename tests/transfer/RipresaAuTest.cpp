// Registry take-over files beside an ASCII take-over: records by codice fiscale into
// the central registry (table id 0) and the further registry data (500); and the
// window that takes the three files over.

#include "TrasferimentoSupport.h"

#include "transfer/KRipresaAscii.h"
#include "transfer/KRipresaAsciiForm.h"
#include "transfer/LibTrasferimento.h"
#include "frame/LibHooks.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString RSS = QStringLiteral("RSSMRA80A01H501U");
const QString BNC = QStringLiteral("BNCNNA85B41F205X");
// Eleven zeros stand for no real code: a card with this key may update a row already stored but
// never appends one.
const QString NULLO = QStringLiteral("00000000000");
// The suffix does not follow the extension of the file: the .aun and .au2 files used here leave
// the same mark in username.
const QString MARK = QStringLiteral("trv-imp-ascii-QRT");

} // namespace

// Database tests of the registry take-over. Table id 0 writes to au_2025, id 500 to au_2025_altro;
// the helpers read both back as one string a row, ordered by key1.
class RipresaAu : public TrasferimentoTest {
protected:
    void registro(const QString& key1, const QString& cognome, const QString& nome)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"), {key1, cognome, nome}));
    }
    QStringList au() { return righe(QStringLiteral("select key1, part_iva, cogn_rag_s, nome, username from au_2025 order by key1")); }
    QStringList altro() { return righe(QStringLiteral("select key1, note, username from au_2025_altro order by key1")); }
    // The take-over of the file, with the statements it sends to the registry counted.
    struct TConteggio {
        bool ripreso = false;
        int letture = 0, inserite = 0, aggiornate = 0;
    };
    TConteggio riprendiContando(const QString& file)
    {
        TConteggio n;
        if (!InitDBMonitor())
            return n;
        // The lambda writes into the local n by reference, so the monitor must be released before
        // the function returns.
        DBMonitor->Destinazione = [&](const QString& t) {
            // names as written, quoted or not
            const QString s = t.simplified().toLower().remove(QLatin1Char('"'));
            // The names are compared by their beginning, so statements on au_2025_altro would be
            // counted too. The exact totals expected by the tests therefore also show that a run
            // for id 0 does not go there.
            n.letture += s.startsWith(QLatin1String("select")) && s.contains(QLatin1String("from au_2025")) ? 1 : 0;
            n.inserite += s.startsWith(QLatin1String("insert into au_2025")) ? 1 : 0;
            n.aggiornate += s.startsWith(QLatin1String("update au_2025")) ? 1 : 0;
        };
        AbilitaDBMonitor(true);
        n.ripreso = ripresa.RipresaDaAsciiPerAU(file, 0);
        AbilitaDBMonitor(false);
        FreeDBMonitor();
        return n;
    }

    TRipresaAscii ripresa;
};
DZ_DB_TEST_SUITE(RipresaAu);

// One card for each rule on keys and values. An empty value behaves differently here than in the
// sectioned take-over: "nome=" clears the stored MARIO instead of leaving it.
TEST_P(RipresaAu, AggiornaEAccodaPerCodiceFiscale)
{
    registro(RSS, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    const QString file = scriviFile(QStringLiteral("studio.aun"), {
        QStringLiteral("[0]"), QStringLiteral("key1=") + RSS.toLower(), QStringLiteral("cogn_rag_s=  rossi mario srl "),
        QStringLiteral("nome="), QStringLiteral("username=pippo"),
        QStringLiteral(""),
        QStringLiteral("[0]"), QStringLiteral("key1=") + BNC, QStringLiteral("cogn_rag_s=Bianchi"), QStringLiteral(" nome =Anna"),
        QStringLiteral("part_iva=01234567890"),
        QStringLiteral("[0]"), QStringLiteral("cogn_rag_s=SENZA CHIAVE"),
        QStringLiteral("[0]"), QStringLiteral("key1="), QStringLiteral("cogn_rag_s=CHIAVE VUOTA"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + NULLO, QStringLiteral("cogn_rag_s=zeri"),
        QStringLiteral("[9]"), QStringLiteral("altra=riga"),
    });
    std::vector<int> passi;
    ripresa.Progresso = [&](int p) { passi.push_back(p); };
    EXPECT_TRUE(ripresa.RipresaDaAsciiPerAU(file, 0));
    EXPECT_TRUE(errori().isEmpty());
    // The key of RSS is in lower case in the file and still finds the stored row. BNC is appended
    // without a name, because " nome " with its blanks is not the column nome.
    EXPECT_EQ(au(), (QStringList{BNC + "|01234567890|BIANCHI||" + MARK, RSS + "||ROSSI MARIO SRL||" + MARK}))
        << "a name with blanks around it empties its column; no key, no row; eleven zeros create nothing";
    // Six header lines, the "[9]" included, give 100 * i / 6 rounded: 16.7 becomes 17 and 66.7
    // becomes 67. The check comes before the next runs, which would add their own steps to the
    // same list.
    EXPECT_EQ(passi, (std::vector<int>{0, 17, 33, 50, 67, 83})) << "one pass per header line, whatever its name";

    // With the row of zeros now stored, the same file must update it. The digits sort before the
    // letters, so it is the first row read back.
    registro(NULLO, QStringLiteral("NULLO"), QString());
    EXPECT_TRUE(ripresa.RipresaDaAsciiPerAU(file, 0));
    EXPECT_EQ(au().first(), NULLO + "||ZERI||" + MARK) << "eleven zeros update a stored row";

    EXPECT_TRUE(ripresa.RipresaDaAsciiPerAU(file, 500));
    EXPECT_TRUE(altro().isEmpty()) << "records of table 0 are not records of table 500";
    // No header line at all: there is no card to take over, which is a success with nothing
    // written and not an error.
    const QString vuoto = scriviFile(QStringLiteral("vuoto.au2"), {QStringLiteral("key1=") + RSS, QStringLiteral("note=x")});
    EXPECT_TRUE(ripresa.RipresaDaAsciiPerAU(vuoto, 500));
    EXPECT_TRUE(altro().isEmpty());
}

// One reading of the file and one of the table: every card finds its row by key, as the
// reading of the whole table at each card did. A card of a code already taken over in the
// file updates the row it appended; every card is written once, the table read once.
TEST_P(RipresaAu, UnaLetturaETrovaLeRighePerChiave)
{
    const QString VRD = QStringLiteral("VRDLGU70C10L219Y");
    registro(RSS, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    registro(VRD, QStringLiteral("VERDI"), QStringLiteral("LUIGI"));
    const QString file = scriviFile(QStringLiteral("doppi.aun"), {
        QStringLiteral("[0]"), QStringLiteral("key1=") + VRD, QStringLiteral("cogn_rag_s=Verdi spa"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + BNC, QStringLiteral("cogn_rag_s=Bianchi"), QStringLiteral("nome=Anna"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + BNC.toLower(), QStringLiteral("nome=Annalisa"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + RSS, QStringLiteral("part_iva=01234567890"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + VRD, QStringLiteral("nome=Gino"),
    });
    // Five cards and five writes: BNC is appended once, while VRD, BNC again, RSS and VRD again
    // are updates. One reading serves all five, so a row appended during the run must be findable
    // by the cards that follow.
    const TConteggio n = riprendiContando(file);
    EXPECT_TRUE(n.ripreso);
    EXPECT_TRUE(errori().isEmpty());
    EXPECT_EQ(au(), (QStringList{BNC + "||BIANCHI|ANNALISA|" + MARK, RSS + "|01234567890|ROSSI|MARIO|" + MARK,
                                 VRD + "||VERDI SPA|GINO|" + MARK}))
        << "what a card leaves out stays as stored or as the earlier card wrote it";
    EXPECT_EQ(n.letture, 1);
    EXPECT_EQ(n.inserite, 1);
    EXPECT_EQ(n.aggiornate, 4);
}

// A long file is read a run of cards at a time, each run with its keys' rows alone: a
// code met again in a later run finds the row stored before the file, or appended by
// an earlier run, and no card is written twice.
TEST_P(RipresaAu, UnFileLungoLeggeLeRigheAPezzi)
{
    // The number is padded to 14 digits, so the order of the text is that of the numbers and row i
    // of the sorted result is code i.
    const auto codice = [](int i) { return QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0')); };
    for (int i = 0; i < 10; ++i)
        registro(codice(i), QStringLiteral("VECCHIO"), QStringLiteral("NOME"));
    QStringList righe;
    for (int i = 0; i < 1200; ++i)
        righe << QStringLiteral("[0]") << QStringLiteral("key1=") + codice(i) << QStringLiteral("cogn_rag_s=Cognome %1").arg(i);
    // Both codes come back at the very end of the file: 3 was stored before the run, 700 was
    // appended by the second reading's cards.
    for (const int i : {3, 700})
        righe << QStringLiteral("[0]") << QStringLiteral("key1=") + codice(i) << QStringLiteral("nome=Secondo");
    const TConteggio n = riprendiContando(scriviFile(QStringLiteral("lungo.aun"), righe));
    EXPECT_TRUE(n.ripreso);
    EXPECT_TRUE(errori().isEmpty());
    // The 1202 cards are split into 500, 500 and 202. The 1200 different codes less the 10 stored
    // give 1190 inserts; those 10 and the two repeated cards give 12 updates.
    EXPECT_EQ(n.letture, 3) << "500 codes a reading";
    EXPECT_EQ(n.inserite, 1190);
    EXPECT_EQ(n.aggiornate, 12);
    const QStringList tutte = au();
    // Fatal on purpose: the lines below index up to 1199 and would read past the end of a shorter
    // list.
    ASSERT_EQ(tutte.size(), 1200);
    EXPECT_EQ(tutte[3], codice(3) + "||COGNOME 3|SECONDO|" + MARK);
    // Code 9 was stored with a name and its card brings only the surname, so NOME must survive the
    // update.
    EXPECT_EQ(tutte[9], codice(9) + "||COGNOME 9|NOME|" + MARK);
    EXPECT_EQ(tutte[700], codice(700) + "||COGNOME 700|SECONDO|" + MARK);
    EXPECT_EQ(tutte[1199], codice(1199) + "||COGNOME 1199||" + MARK);
}

// The first card is a valid change of a stored row, the second carries a newstatus that is
// refused. The change already made to RSS must be undone and BNC must not appear.
TEST_P(RipresaAu, UnErroreNonLasciaNulla)
{
    registro(RSS, QStringLiteral("ROSSI"), QStringLiteral("MARIO"));
    const QString file = scriviFile(QStringLiteral("errore.aun"), {
        QStringLiteral("[0]"), QStringLiteral("key1=") + RSS, QStringLiteral("cogn_rag_s=CAMBIATO"),
        QStringLiteral("[0]"), QStringLiteral("key1=") + BNC, QStringLiteral("newstatus=ABC"),
    });
    EXPECT_FALSE(ripresa.RipresaDaAsciiPerAU(file, 0));
    EXPECT_EQ(au(), QStringList{RSS + "||ROSSI|MARIO|"});
    const QStringList e = errori();
    ASSERT_EQ(e.size(), 1);
    for (const QString& riga : {QStringLiteral("RipresaDaAsciiPerAU"), QStringLiteral("NomeFile: ") + file,
                                QStringLiteral("IdRes: 0"), QStringLiteral("Nessun dato del file è stato importato")})
        EXPECT_TRUE(e[0].contains(riga)) << e[0].toStdString();
}

// The operator chooses only the .qrt file; the .aun and .au2 files of the same base name beside it
// are taken over in the same run. The window is driven by clicks, without being opened as a
// dialog.
TEST_P(RipresaAu, FinestraDiRipresa)
{
    PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
    const QString file = scriviFile(QStringLiteral("studio.qrt"), {QStringLiteral("[3]"), QStringLiteral("key1=") + RSS,
                                                                    QStringLiteral("cognome=Rossi")});
    scriviFile(QStringLiteral("studio.aun"), {QStringLiteral("[0]"), QStringLiteral("key1=") + RSS, QStringLiteral("nome=Mario")});
    scriviFile(QStringLiteral("studio.au2"), {QStringLiteral("[500]"), QStringLiteral("key1=") + RSS, QStringLiteral("note=Nota")});
    // The content is a valid block, so the refusal expected below depends on the name of the file
    // and not on what is in it.
    scriviFile(QStringLiteral("studio.txt"), {QStringLiteral("[3]"), QStringLiteral("key1=") + RSS});

    TFormAscii form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Importazione da file esterno"));
    struct Caso {
        QString nome;
        QString messaggio;
        int tipo;
    };
    const QString dir = cartella.path() + QLatin1Char('/');
    // Each name must produce exactly one message and no import. A folder is recognised with or
    // without the final slash, and the message repeats the name as it was typed; a name of blanks
    // counts as no choice.
    for (const Caso& c :
         {Caso{cartella.filePath(QStringLiteral("manca.qrt")), QStringLiteral("File non trovato"), MSG_KIND_ERRORE},
          Caso{QString(), QStringLiteral("Nessun file scelto"), MSG_KIND_INFORMAZIONE},
          Caso{QStringLiteral("   "), QStringLiteral("Nessun file scelto"), MSG_KIND_INFORMAZIONE},
          Caso{dir, QStringLiteral("Nessun file scelto\r\nIl nome indicato è una cartella: ") + dir, MSG_KIND_INFORMAZIONE},
          Caso{cartella.path(), QStringLiteral("Nessun file scelto\r\nIl nome indicato è una cartella: ") + cartella.path(),
               MSG_KIND_INFORMAZIONE},
          Caso{cartella.filePath(QStringLiteral("studio.txt")), QStringLiteral("File non compatibile con l'applicazione"),
               MSG_KIND_ERRORE}}) {
        const size_t prima = ui->shown.size();
        form.NomeFile->setText(c.nome);
        form.Importa->click();
        ASSERT_EQ(ui->shown.size(), prima + 1) << c.nome.toStdString();
        EXPECT_EQ(ui->shown.back().text, c.messaggio);
        EXPECT_EQ(ui->shown.back().kind, c.tipo) << c.nome.toStdString();
    }
    // Clears the error messages collected by the refused names, so that the check after the real
    // import sees only its own.
    errori();
    EXPECT_TRUE(au().isEmpty());

    // The answer is queued before the click, because the file window asks for it while the click
    // is being handled.
    ui->fileAnswers.push_back(file);
    form.Sfoglia->click();
    EXPECT_EQ(form.NomeFile->text(), file);
    EXPECT_EQ(ui->last(QStringLiteral("file"))->title, QStringLiteral("File ASCII"));
    form.Importa->click();
    EXPECT_TRUE(errori().isEmpty());
    const auto* fine = ui->last(QStringLiteral("message"));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->text, QStringLiteral("Elaborazione terminata"));
    EXPECT_EQ(fine->kind, MSG_KIND_INFORMAZIONE);
    // One row in each of the three tables shows that all three files were read, each into its own
    // table.
    EXPECT_EQ(righe(QStringLiteral("select key1, cognome from rip_fronte")), QStringList{RSS + "|ROSSI"});
    EXPECT_EQ(au(), QStringList{RSS + "|||MARIO|" + MARK});
    EXPECT_EQ(altro(), QStringList{RSS + "|NOTA|" + MARK});
    EXPECT_FALSE(form.Stato->isVisible());
    EXPECT_EQ(form.Progresso->value(), 0);
    // The import leaves a dated copy beside the data. Its name is "log", the date as year, month
    // and day, and the base name without extension: 7 March 2025 and studio.qrt give
    // log20250307studio.
    EXPECT_TRUE(QFile::exists(NomeCopiaDatata(file, QDate::currentDate())));
    EXPECT_EQ(QFileInfo(NomeCopiaDatata(file, QDate(2025, 3, 7))).fileName(), QStringLiteral("log20250307studio"));

    // the common command reaches the window through the frame's hook
    InstallaServiziTrasferimento();
    ASSERT_TRUE(FrameHooks().ApriFormAscii);
    bool aperta = false;
    // The script takes the place of the operator: it records which window was opened and closes it
    // as cancelled, so nothing is imported a second time.
    ui->dialogScripts.push_back([&](QDialog& d) {
        aperta = dynamic_cast<TFormAscii*>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    FrameHooks().ApriFormAscii();
    EXPECT_TRUE(aperta);
    TFrameHooks& h = FrameHooks();
    EXPECT_TRUE(h.TrascoFiles && h.Trascofileaggiungendouncampo && h.RipresaDaAscii && h.RipresaDaAsciiPerAU);
    // The hooks are shared by the whole program; they are emptied so that the tests that follow do
    // not find the services installed here.
    h.ApriFormAscii = nullptr;
    h.TrascoFiles = nullptr;
    h.Trascofileaggiungendouncampo = nullptr;
    h.RipresaDaAscii = nullptr;
    h.RipresaDaAsciiPerAU = nullptr;
    PrgConf.AppInfo.Titolo.clear();
}
