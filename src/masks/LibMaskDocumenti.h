#pragma once
// What the mask window produces about itself, without a window: the PDF print of a
// component, opening a PDF at a page, the ".hfc" help section of a field, the names
// and lines of the field information, and the values of the test fill.

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class IniFile;
class QWidget;
class TMaskObj;
class TInfoSezione;

struct TExportPDFOptions {
    QWidget* Component = nullptr;
    QString NomeFilePDF;
    bool ApriPDFDopoEsportazione = false;
    QString Author, Creator, Title, Subject, Keywords;
    QString TextReportTitle;
    QString TextReportFooterTitle;
    QString TextHeaderCenter, TextHeaderLeft, TextHeaderRight;
    QString TextFooterCenter, TextFooterLeft, TextFooterRight;
    bool Transparents = false;
};

// Prints the component into the PDF file, shrunk to the page width and cut between
// controls; false (logged) when nothing was written. Opens the file when asked to.
bool ExportComponentToPDF(const TExportPDFOptions& Options);

// Where the pages of a component of that height start: each page holds at most
// altezzaPagina (the first altezzaPrimaPagina), and a cut never falls inside one of
// the controls (top, bottom) unless a control is taller than a page.
QList<int> TagliPagine(int altezzaTotale, int altezzaPrimaPagina, int altezzaPagina,
                       const QList<QPair<int, int>>& controlli);

// The arguments that make the viewer open the file at the page; empty for a viewer
// whose option is not known.
QStringList ArgomentiPdfAPagina(const QString& Programma, const QString& File, int Pagina);
// Page <= 0: the file opened plainly; otherwise with the program registered for it at
// the page, plainly when there is none or it does not start.
bool ApriPdfAPagina(const QString& File, int Pagina);

// Rewrites the field's section of a help file: Titolo and Testo, line breaks as "$".
void ScriviHelpCampo(IniFile& Help, const QString& NomeCampo, const QString& Titolo, const QString& Testo);

// Input type names of the information windows; sviluppo also names the button.
QString NomeTipoInputInfo(int TipoInput, bool sviluppo = false);
// The column type of a type letter ("varchar(30)", "decimal(15,5)"...); empty when unknown.
QString TipoSQLLettera(QChar Lettera, int Lunghezza);

// The eight cells of a field's row in the information window.
QStringList RigaInfoCampo(const TMaskObj& Campo);
// The memo of the information window for a field on a page with that data.
QStringList InfoExtraCampo(const TMaskObj& Campo, const TInfoSezione* Sezione);
// The developer information of a field.
QStringList InfoSviluppoCampo(const TMaskObj& Campo, int IdRes, const QString& NomeTabella);

// One field of the test fill: input type and the longest text it takes.
struct TCampoRiempimento {
    int TipoInput = 0;
    int LunghezzaMassima = 0;
};
// The value the test fill writes into each field, in field order; none for a field
// it leaves alone.
QList<std::optional<QString>> ValoriRiempimentoTest(const QList<TCampoRiempimento>& Campi, const QDate& Oggi);
