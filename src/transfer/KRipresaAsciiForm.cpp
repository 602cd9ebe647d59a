/*
 * Runs the take-over window. Button1Click checks the chosen name, keeps a dated copy, then hands
 * the file to Ripresa and after it the registry files that exist beside it, changing the status
 * line before each step. The work runs inside the click handler, so the window is redrawn
 * meanwhile through the repaint and processEvents calls in impostaStato and in the progress
 * callback set by the constructor.
 */
#include "transfer/KRipresaAsciiForm.h"

#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/UiService.h"
#include "transfer/imports/KRipresaVorstane.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Table ids for RipresaDaAsciiPerAU: 0 goes with the ".aun" file and 500 with the ".au2" file, a
// pairing Button1Click must keep.
constexpr int ID_RES_ANAGRAFICA_UNICA = 0;
constexpr int ID_RES_ALTRI_DATI_ANAGRAFICI = 500;
} // namespace

TFormAscii::TFormAscii(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Importazione da file esterno"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Ripresa dati da file esterno"), this);
    QFont f = header->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    header->setFont(f);
    layout->addWidget(header);

    auto* riga = new QHBoxLayout;
    riga->addWidget(new QLabel(QStringLiteral("Nome File"), this));
    NomeFile = new QLineEdit(this);
    NomeFile->setMinimumWidth(360);
    riga->addWidget(NomeFile, 1);
    Sfoglia = new QToolButton(this);
    Sfoglia->setText(QStringLiteral("..."));
    riga->addWidget(Sfoglia);
    layout->addLayout(riga);

    Importa = new QPushButton(QStringLiteral("&Importa"), this);
    layout->addWidget(Importa, 0, Qt::AlignRight);
    Stato = new QLabel(this);
    Stato->setVisible(false);
    layout->addWidget(Stato);
    Progresso = new QProgressBar(this);
    Progresso->setRange(0, 100);
    Progresso->setValue(0);
    layout->addWidget(Progresso);
    layout->addWidget(new QLabel(QStringLiteral("Vers. 8.10.14"), this), 0, Qt::AlignRight);

    // Ripresa is a member of the window, so the captured this lasts as long as the callback.
    // repaint draws the bar at once, without waiting for the click handler to return to the event
    // loop.
    Ripresa.Progresso = [this](int percentuale) {
        Progresso->setValue(percentuale);
        Progresso->repaint();
        Ui().processEvents(true);
    };
    connect(Importa, &QPushButton::clicked, this, [this] { Guarded(QStringLiteral("Button1Click"), [this] { Button1Click(); }); });
    connect(Sfoglia, &QToolButton::clicked, this, [this] {
        Guarded(QStringLiteral("LMDFileOpenEdit1PropertiesButtonClick"), [this] { LMDFileOpenEdit1PropertiesButtonClick(); });
    });
}

void TFormAscii::impostaStato(const QString& testo)
{
    Stato->setText(testo);
    Stato->setVisible(true);
    Stato->repaint();
    Ui().processEvents(true);
}

void TFormAscii::LMDFileOpenEdit1PropertiesButtonClick()
{
    const QString nome = GetSelFile(QStringLiteral("File ASCII"));
    if (!nome.isEmpty())
        NomeFile->setText(nome);
}

// completeBaseName drops just the last extension: "/dati/a.b.xyz" on 5 March 2024 gives
// "/dati/log20240305a.b". A second run on the same day gets the same name.
QString NomeCopiaDatata(const QString& NomeFile, const QDate& Data)
{
    const QFileInfo fi(NomeFile);
    return fi.absolutePath() + QStringLiteral("/log") + Data.toString(QStringLiteral("yyyyMMdd")) + fi.completeBaseName();
}

void TFormAscii::Button1Click()
{
    const QString nome = NomeFile->text().trimmed();
    const QFileInfo fi(nome);
    if (const QStringList nessuno = NessunFileScelto(nome); !nessuno.isEmpty()) {
        ViewMessaggio(nessuno, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (!fi.isFile()) {
        ViewMessaggioTesto(QStringLiteral("File non trovato"), QString(), MSG_KIND_ERRORE);
        return;
    }
    // The suffix is upper-cased and Sigla is not, so Sigla must be in capitals to match. The empty
    // test keeps a file without extension from matching an unset Sigla.
    if (fi.suffix().toUpper() != PrgConf.AppInfo.Sigla || PrgConf.AppInfo.Sigla.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("File non compatibile con l'applicazione"), QString(), MSG_KIND_ERRORE);
        return;
    }
    Importa->setEnabled(false);
    // a copy that cannot be made changes nothing else
    const QString copia = NomeCopiaDatata(nome, QDate::currentDate());
    // QFile::copy does not overwrite, so without this a second take-over on the same day would
    // leave the earlier copy in place.
    QFile::remove(copia);
    QFile::copy(nome, copia);

    impostaStato(QString::fromLatin1(STATO_QUADRI));
    Ripresa.RipresaDaAscii(nome, 1);

    // Takes off a dot and a three-character extension: "ditta.xyz" has 9 characters, the first 5
    // are kept, and the files looked for are "ditta.aun" and "ditta.au2".
    const QString base = fi.absolutePath() + QLatin1Char('/') + fi.fileName().left(fi.fileName().size() - 4);
    impostaStato(QString::fromLatin1(STATO_ANAGRAFICA));
    if (QFileInfo::exists(base + QStringLiteral(".aun")))
        Ripresa.RipresaDaAsciiPerAU(base + QStringLiteral(".aun"), ID_RES_ANAGRAFICA_UNICA);
    impostaStato(QString::fromLatin1(STATO_ALTRI_DATI));
    if (QFileInfo::exists(base + QStringLiteral(".au2")))
        Ripresa.RipresaDaAsciiPerAU(base + QStringLiteral(".au2"), ID_RES_ALTRI_DATI_ANAGRAFICI);

    Stato->setVisible(false);
    Progresso->setValue(0);
    Progresso->repaint();
    Importa->setEnabled(true);
    ViewMessaggioTesto(QStringLiteral("Elaborazione terminata"), QString(), MSG_KIND_INFORMAZIONE);
}

void ApriFormAscii()
{
    TFormAscii form;
    Ui().exec(form);
}

bool TFormAscii::RipresaDaVorstane(const QString& NomefileQV, const QString& siglatel, const QString& cf)
{
    return TRipresaVorstane().RipresaDaVorstane(NomefileQV, siglatel, cf);
}
