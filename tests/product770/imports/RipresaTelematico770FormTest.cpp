// The window of "Importazione da file telematico" reached by its command, both engines:
// "Avvia" without a file name says what is missing and reads nothing.

#include "Prodotto770Test.h"
#include "frame/LibGlobals.h"
#include "product770/Prg770.h"
#include "product770/imports/RipresaTelematico770.h"
#include "product770/imports/RipresaTelematico770Form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// An empty subclass gives the suite its own name while keeping the fixture's archive and scripted
// UI.
class RipresaTelematico770Form : public Prodotto770Test {};
DZ_DB_TEST_SUITE(RipresaTelematico770Form);

} // namespace

TEST_P(RipresaTelematico770Form, AvviaSenzaNomeFileDiceCosaManca)
{
    // Without its entry the command would be refused with a message and no window would open.
    InstallaRipresaTelematico770();
    QStringList detti;
    // The script is queued before the command is sent, because it runs while the dialog is being
    // executed.
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* f = dynamic_cast<TFRipresaTelematico*>(&d);
        EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        // A name made only of blanks has to be treated like an empty one.
        for (const QString& nome : {QString(), QStringLiteral("   ")}) {
            f->LMDFileOpenEdit1->setText(nome);
            // Drops earlier messages, so that detti gets only what this click says.
            messaggi();
            f->SpeedButton1->click();
            detti << messaggi();
            // The button must be usable again after the refusal, or the second name could not be
            // tried.
            EXPECT_TRUE(f->SpeedButton1->isEnabled());
            EXPECT_TRUE(f->Memo1->toPlainText().isEmpty()) << "nothing read";
        }
        f->Button4->click();
        return d.result();
    });
    THandleEventParams p;
    EXPECT_EQ(PrgHandleEvent(MSG_ON_MENU, MENU_PRG_IMPORTA_TELEMATICO, 0, p), 0);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the window opened";
    const QString atteso = QStringLiteral("Nessun file da importare.\r\n"
                                          "Indicare nella casella \"Nome File\" il file telematico del modello 770,\r\n"
                                          "scritto per intero o scelto con il pulsante \"...\".");
    // Two entries in all: one message for each click.
    EXPECT_EQ(detti, (QStringList{atteso, atteso}));
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select count(*) from tbl_2025_fr"))).toInt(), 0);
}
