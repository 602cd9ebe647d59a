// The mask form's documents and information about itself: the print of the quadro
// to PDF, the instructions and model PDFs at the section's page, the help text of a
// field, the developer information and the test fill.

#include "masks/LibMaskForm.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"
#include "frame/LibWaitForm.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibInfoMaskForm.h"
#include "masks/LibMaskDocumenti.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

// The field whose control holds the focus; null when the focus is elsewhere.
TMaskObj* campoAttivo(TMaskForm& f)
{
    TMaskObj* o = f.CurrMaskObj;
    QWidget* w = QApplication::focusWidget();
    if (!o || !o->InputControl() || !w)
        return nullptr;
    return (w == o->InputControl() || o->InputControl()->isAncestorOf(w)) ? o : nullptr;
}

// Opens the PDF, or says it is not installed and where it belongs.
void apriDocumento(const QString& nome, int pagina)
{
    const QFileInfo fi(nome);
    if (fi.fileName().isEmpty())
        return;
    if (!fi.isFile()) {
        ViewMessaggio({QStringLiteral("Il documento \"") + fi.fileName() + QStringLiteral("\" non è installato."),
                       QString(), QStringLiteral("Per consultarlo copiare il file PDF nella cartella:"),
                       QDir::toNativeSeparators(fi.absolutePath())},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    ApriPdfAPagina(fi.absoluteFilePath(), pagina);
}

// The file of a quadro's print in the documents folder, named after the code and the
// quadro; a name already there gets a number, so that an earlier print is kept.
QString fileStampaQuadro(const QString& nome)
{
    static const QRegularExpression vietati(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    const QString base = PrgConf.Dirs.Documenti + QString(nome).remove(vietati).simplified();
    QString file = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = base + QStringLiteral(" (") + IntToStr(n) + QStringLiteral(").pdf");
    return file;
}

} // namespace

void TMaskForm::PrintQuadro()
{
    if (FInStampa)
        return;
    FInStampa = true;
    TWaitForm* attesa = nullptr;
    try {
        attesa = CreateWaitForm(QStringLiteral("Creazione file di stampa in corso..."));
        TExportPDFOptions o;
        // The print names the section; the window's read-only state is no part of it.
        const QString titolo = TitoloQuadro();
        QString nome = PrgConf.CurrDich.CodFiscEsteso + QLatin1Char(' ') + titolo;
        if (FTipoQuadro == tqElementi)
            nome += QStringLiteral(" Elemento ") + EditSelezione->text();
        o.NomeFilePDF = fileStampaQuadro(nome);
        o.Transparents = true;
        o.ApriPDFDopoEsportazione = true;
        o.Component = LayoutSezioni;
        o.TextReportTitle = QStringLiteral("Quadro: ") + titolo;
        if (FTipoQuadro == tqElementi)
            o.TextReportTitle += QStringLiteral(" (Elemento ") + EditSelezione->text() + QLatin1Char(')');
        o.TextFooterLeft = QStringLiteral("Programma: ") + PrgConf.AppInfo.Titolo;
        o.TextHeaderLeft = LabelHeader->text();
        o.Title = o.TextReportTitle;
        o.Creator = PrgConf.AppInfo.Titolo;
        for (TGroupSezione* g : Sezioni)
            if (!g->isHidden())
                SetTextWaitForm(attesa, 2, g->Caption());
        // The export opens the file once it is written.
        ExportComponentToPDF(o);
    } catch (...) {
        LogEccezione(QStringLiteral("PrintQuadro"));
    }
    FreeWaitForm(attesa);
    FInStampa = false;
}

void TMaskForm::ApriIstruzioni()
{
    if (FQuadroSolaConsultazione || !Bottone(bmIstruzioni)->isEnabled())
        return;
    QString nome;
    int pagina = 0;
    if (TMaskObj* o = campoAttivo(*this)) {
        TGroupSezione* g = GetGroupSezione(this, o->Sezione);
        if (!g || !g->Data)
            return;
        nome = g->Data->NomeFilePDF;
        pagina = g->Data->PaginaPDF;
    }
    // The page's own instructions are looked for among the manuals.
    if (!nome.isEmpty()) {
        nome = PrgConf.Dirs.PdfManuali + QFileInfo(nome).fileName();
    } else {
        nome = NomeFileIstruzioni;
        pagina = 0;
    }
    apriDocumento(nome, pagina);
}

void TMaskForm::ApriModello(int pagina)
{
    if (FQuadroSolaConsultazione)
        return;
    TGroupSezione* g = GetGroupSezione(this, pagina);
    if (!g || !g->Data)
        return;
    QString nome = g->Data->NomeFilePDFModello;
    // The model's page is the one written for the model file.
    int paginaPdf = g->Data->PaginaPDFModello;
    if (!nome.isEmpty()) {
        nome = PrgConf.Dirs.PdfManuali + nome;
    } else {
        nome = NomeFileModello;
        paginaPdf = 0;
    }
    apriDocumento(nome, paginaPdf);
}

void TMaskForm::LayoutSelezioneButtonClick(int pagina)
{
    ApriModello(pagina);
}

void TMaskForm::CreaFileDiHelp()
{
    TMaskObj* o = campoAttivo(*this);
    if (!o)
        return;
    QString titolo = o->HelpCaption;
    QString testo = o->HelpText;
    if (!ApriCreaHelpForm(titolo, testo) || (titolo.trimmed().isEmpty() && testo.trimmed().isEmpty()))
        return;
    const QString nomeHfc = QFileInfo(GetNomeFileRes(CurrIdRes, meNessuno)).completeBaseName() + QStringLiteral(".hfc");
    const QString file = PrgConf.Dirs.Help + nomeHfc;
    try {
        IniFile help;
        // Without a copy in the help folder the stored file is the start: the other
        // fields' help stays.
        if (QFileInfo::exists(file)) {
            if (!help.load(file))
                GeneraEccezione(QStringLiteral("Impossibile leggere il file"), QStringLiteral("CreaFileDiHelp"));
        } else if (EsisteFileTabella(nomeHfc)) {
            help.loadFromBytes(FileTabellaToBytes(nomeHfc));
        }
        ScriviHelpCampo(help, o->NomeCampo(), titolo, testo);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!help.saveAs(file))
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file"), QStringLiteral("CreaFileDiHelp"));
        const QString copia = PrgConf.Dirs.ImportaDati + nomeHfc;
        QFile::remove(copia);
        if (!QFile::copy(file, copia)
            || !AggiornaFileTabella(QString::fromLatin1(TBL_FILE_GEN), PrgConf.Dirs.ImportaDati + QStringLiteral("*.hfc")))
            GeneraEccezione(QStringLiteral("Impossibile memorizzare il file"), QStringLiteral("CreaFileDiHelp"));
        o->HelpCaption = titolo;
        o->HelpText = testo;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaFileDiHelp"), {QStringLiteral("Nome file: ") + file});
        ViewMessaggio({QStringLiteral("Il testo di aiuto del campo non è stato salvato."),
                       QStringLiteral("Nome file: ") + file},
                      QString(), MSG_KIND_ERRORE);
    }
}

void TMaskForm::MostraInfoCampo()
{
    TMaskObj* o = CurrMaskObj;
    if (!o)
        return;
    SetTextClipboard(o->NomeCampo());
    TreeListInfo->clear();
    for (const QString& riga : InfoSviluppoCampo(*o, CurrIdRes, CurrNomeTabella))
        new QTreeWidgetItem(TreeListInfo, {riga});
}

void TMaskForm::FillMaskObjs()
{
    // No field events and no calculation while the fields are written.
    SetCalcoloManuale(true);
    QList<TCampoRiempimento> campi;
    for (TMaskObj* o : MaskObjList) {
        TMaskControllo* c = o->Controllo();
        campi.append({o->TipoInput, c ? c->MaxLength() : 0});
    }
    const QList<std::optional<QString>> valori = ValoriRiempimentoTest(campi, QDate::currentDate());
    bool scritto = false;
    for (int i = 0; i < MaskObjList.size(); ++i) {
        if (!valori.at(i) || !MaskObjList.at(i)->InputControl())
            continue;
        MaskObjList.at(i)->SetAsString(*valori.at(i));
        scritto = true;
    }
    if (scritto)
        SetQuadroModificato(true);
}
