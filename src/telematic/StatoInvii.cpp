/*
 * Shows the receipts of the sending program in two modal dialogs, one listing the files and one
 * listing the declarations inside a chosen file. The receipts folder comes from the registry path,
 * is scanned for receipt files, and each readable one becomes a row that carries its full path out
 * of sight. A double click hands that path to the second dialog, which cuts the file into
 * fixed-length records. Both dialogs load their list on first show, and a failed load is logged
 * while the dialog stays open.
 */
#include "telematic/StatoInvii.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibRegistro.h"
#include "platform/Cp1252.h"
#include "platform/UiService.h"
#include "telematic/RicevuteTelematiche.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Positions count from 1, so da 39 with lunghezza 16 takes bytes 38 to 53. The cut is made on the
// bytes, before decoding, and a record that ends early gives a shorter or empty text.
QString Campo(const QByteArray& record, int da, int lunghezza)
{
    return Cp1252::decode(record.mid(da - 1, lunghezza));
}

// The bold title over the list, as the program's dialogs carry it.
QLabel* Intestazione(const QString& testo, QWidget* parent)
{
    auto* l = new QLabel(testo, parent);
    l->setObjectName(QStringLiteral("Intestazione"));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    l->setFont(f);
    return l;
}

QTreeWidget* Elenco(const QString& nome, const QStringList& colonne, QWidget* parent)
{
    auto* t = new QTreeWidget(parent);
    t->setObjectName(nome);
    t->setRootIsDecorated(false);
    // Uniform heights let the view measure one row instead of all of them, which holds as long as
    // the rows are plain single lines.
    t->setUniformRowHeights(true);
    t->setAlternatingRowColors(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setHeaderLabels(colonne);
    return t;
}

// Widths are measured from the rows present at the moment of the call, so the dialogs call this
// after filling the list.
void AdattaColonne(QTreeWidget* t)
{
    for (int c = 0; c < t->columnCount(); ++c)
        t->resizeColumnToContents(c);
}

// Receives the receipt's path at construction but reads the file on first show. The rows are
// collected in full before the first is added, so a file that fails while being read leaves the
// list empty.
class TFormDettaglioRicevute : public QDialog {
public:
    explicit TFormDettaglioRicevute(const QString& nomeFile) : m_nomeFile(nomeFile)
    {
        setObjectName(QStringLiteral("TFormDettaglioRicevute"));
        setWindowTitle(QStringLiteral("Dettaglio ricevute"));
        auto* l = new QVBoxLayout(this);
        l->addWidget(Intestazione(QStringLiteral("Dettaglio ricevute"), this));
        Lista = Elenco(QStringLiteral("AdvListView1"),
                       {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome/Nome"),
                        QStringLiteral("Stato della dichiarazione")},
                       this);
        l->addWidget(Lista);
        resize(720, 420);
    }
    QTreeWidget* Lista;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        // A dialog can be shown more than once; without this test the rows would be added again.
        if (m_caricato)
            return;
        // Set before the reading, so a failed load is not tried again at the next show.
        m_caricato = true;
        try {
            for (const TRigaDettaglioRicevuta& r : LeggiDettaglioRicevuta(m_nomeFile))
                new QTreeWidgetItem(Lista, {r.CodiceFiscale, r.Nominativo, r.Stato});
        } catch (...) {
            // Qt does not support exceptions leaving an event handler, so the error ends here.
            LogEccezioneParametri(QStringLiteral("Dettaglio ricevute"), {QStringLiteral("Nome file: ") + m_nomeFile});
        }
        AdattaColonne(Lista);
    }

private:
    QString m_nomeFile;
    bool m_caricato = false;
};

class TFormInvii : public QDialog {
public:
    TFormInvii()
    {
        setObjectName(QStringLiteral("TFormInvii"));
        setWindowTitle(QStringLiteral("Stato invii"));
        auto* l = new QVBoxLayout(this);
        auto* testa = new QHBoxLayout;
        testa->addWidget(Intestazione(QStringLiteral("Stato invii"), this));
        testa->addStretch();
        auto* versione = new QLabel(QStringLiteral("Ver. 04.1"), this);
        versione->setObjectName(QStringLiteral("LabelVersione"));
        testa->addWidget(versione);
        l->addLayout(testa);
        AdvListView1 = Elenco(QStringLiteral("AdvListView1"),
                              {QStringLiteral("Nome file"), QStringLiteral("Stato del file"),
                               QStringLiteral("Cod. fornitura"), QStringLiteral("Data/Ora Invio")},
                              this);
        l->addWidget(AdvListView1);
        // Printing the list is not offered.
        auto* stampa = new QPushButton(QStringLiteral("&Stampa"), this);
        stampa->setObjectName(QStringLiteral("ButtonStampa"));
        stampa->setVisible(false);
        l->addWidget(stampa, 0, Qt::AlignRight);
        // The lambda reads the path from column 0 whichever column was clicked.
        connect(AdvListView1, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* i, int) {
            if (i)
                ApriDettaglioRicevute(i->data(0, Qt::UserRole).toString());
        });
        resize(760, 440);
    }
    QTreeWidget* AdvListView1;

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        if (m_caricato)
            return;
        m_caricato = true;
        try {
            // An unregistered program gives an empty folder name, then no rows, and the dialog
            // opens with an empty list.
            for (const TRigaStatoInvii& r : ElencoStatoInvii(CartellaRicevuteStatoInvii())) {
                auto* i = new QTreeWidgetItem(AdvListView1, {r.NomeFile, r.Stato, r.CodiceFornitura, r.DataOraInvio});
                // The visible name is upper-cased and has no folder, so it cannot serve to open
                // the file; the real path travels with the item.
                i->setData(0, Qt::UserRole, r.Percorso);
            }
        } catch (...) {
            LogEccezione(QStringLiteral("Stato invii"));
        }
        AdattaColonne(AdvListView1);
    }

private:
    bool m_caricato = false;
};

} // namespace

// Turns a registered "C:\Prog\Invii" into "C:/Prog/Invii/". Callers append subfolders directly, so
// the closing slash is part of the result.
QString GetPathSTelematico()
{
    QString p = ReadRegString(HKEY_LOCAL_MACHINE,
                              QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\STelematico"),
                              QStringLiteral("path"), QString())
                    .trimmed();
    if (p.isEmpty())
        return QString();
    // registered as a Windows path
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString CartellaRicevuteStatoInvii()
{
    const QString base = GetPathSTelematico();
    // An empty base must stay empty: with the subfolder added it would become a path relative to
    // the current directory.
    return base.isEmpty() ? QString() : base + QStringLiteral("documenti/ricevute/");
}

QVector<TRigaStatoInvii> ElencoStatoInvii(const QString& Cartella)
{
    QVector<TRigaStatoInvii> righe;
    // QDir takes an empty path as the current directory, which would then be scanned for receipts.
    if (Cartella.isEmpty())
        return righe;
    const QFileInfoList file =
        // pipes and devices too, so that each one skipped is named in the log
        QDir(Cartella).entryInfoList({QStringLiteral("*.rel")}, QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : file) {
        if (!RicevutaLeggibile(fi.absoluteFilePath()))
            continue;
        try {
            TRigaStatoInvii r;
            // Set first, because both readings below open the receipt through it.
            r.Percorso = fi.absoluteFilePath();
            r.NomeFile = fi.fileName().toUpper();
            LeggiDataEsitoRicevuta(r.Percorso, r.DataOraInvio, r.Stato);
            r.CodiceFornitura = LeggiCodiceFornituraRicevuta(r.Percorso);
            // Reached when both readings have succeeded, so a receipt that fails halfway leaves no
            // partly filled row.
            righe.push_back(r);
        } catch (...) {
            // One unreadable receipt must not hide the others.
            LogEccezioneParametri(QStringLiteral("Stato invii"), {QStringLiteral("Nome file: ") + fi.absoluteFilePath()});
        }
    }
    return righe;
}

QVector<TRigaDettaglioRicevuta> LeggiDettaglioRicevuta(const QString& NomeFile)
{
    QFile f;
    ApriRicevuta(f, NomeFile);
    const QByteArray tutto = f.readAll();
    QVector<TRigaDettaglioRicevuta> righe;
    // Starts one record in, past the first, and stops when less than a whole record is left. A
    // file of three records and a few stray bytes gives two rows.
    for (qsizetype i = LUNGHEZZA_RECORD_RICEVUTA; i + LUNGHEZZA_RECORD_RICEVUTA <= tutto.size();
         i += LUNGHEZZA_RECORD_RICEVUTA) {
        const QByteArray r = tutto.mid(i, LUNGHEZZA_RECORD_RICEVUTA);
        TRigaDettaglioRicevuta d;
        d.CodiceFiscale = Campo(r, 39, 16).trimmed();
        d.Nominativo = Campo(r, 247, 60).trimmed();
        // Index 17 is position 18 counted from 1, the same character that the fallback below shows
        // as it stands.
        const char esito = r.at(17);
        // 'R' stands for accepted and 'Q' for rejected, so the letter must not be read as the
        // initial of the Italian word.
        d.Stato = esito == 'R'   ? QStringLiteral("DICHIARAZIONE ACCOLTA")
                  : esito == 'Q' ? QStringLiteral("DICHIARAZIONE RESPINTA")
                                 : Campo(r, 18, 1);
        righe.push_back(d);
    }
    return righe;
}

// The dialog lives for one call, so opening it again reads the folder afresh.
void OpenFormInvii()
{
    try {
        TFormInvii form;
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("Stato invii"));
    }
}

// Also runs inside the list's double-click signal, where an exception must not pass back through
// Qt; hence the catch around both construction and execution.
void ApriDettaglioRicevute(const QString& NomeFile)
{
    try {
        TFormDettaglioRicevute form(NomeFile);
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("Dettaglio ricevute"));
    }
}
