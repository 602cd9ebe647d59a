/*
 * Turns the rows of a Qt item model into a one-sheet workbook. EsprtaInXLS is the interactive way
 * in: it asks for a file name, picks the rows, shows a wait window and calls EsportaModelloInXLSX.
 * That routine chooses the columns, writes the captions in row 0 and the data below, and sets the
 * column widths last. It raises on failure, while EsprtaInXLS catches the exception and logs it
 * with the file name.
 */
#include "frame/LibEsportaXLS.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibWaitForm.h"
#include "platform/XlsxWriter.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>
#include <algorithm>

namespace {

// A null view, or one that is neither a table nor a tree, hides nothing: both casts give null and
// every column is exported.
bool colonnaNascosta(const QAbstractItemView* vista, int col)
{
    if (const auto* t = qobject_cast<const QTableView*>(vista))
        return t->isColumnHidden(col);
    if (const auto* t = qobject_cast<const QTreeView*>(vista))
        return t->isColumnHidden(col);
    return false;
}

// The stored value when the model gives one, so that numbers and dates keep their kind.
QVariant valoreCella(const QModelIndex& idx)
{
    const QVariant v = idx.data(Qt::EditRole);
    return v.isValid() ? v : idx.data(Qt::DisplayRole);
}

// Goes depth first, so a parent is added before its children. Only column 0 is listed; the writer
// reaches the other cells through row and parent.
void righeInOrdine(const QAbstractItemModel& m, const QModelIndex& padre, QModelIndexList& out)
{
    for (int r = 0; r < m.rowCount(padre); ++r) {
        const QModelIndex idx = m.index(r, 0, padre);
        out << idx;
        if (m.hasChildren(idx))
            righeInOrdine(m, idx, out);
    }
}

} // namespace

void EsportaModelloInXLSX(const QAbstractItemModel& modello, const QString& nomeFile, const QAbstractItemView* vista,
                          const QModelIndexList* righe)
{
    QList<int> colonne;
    for (int c = 0; c < modello.columnCount(); ++c)
        if (!colonnaNascosta(vista, c))
            colonne << c;

    QModelIndexList elenco;
    if (righe)
        elenco = *righe;
    else
        righeInOrdine(modello, QModelIndex(), elenco);

    XlsxWriter xls;
    if (!xls.open(nomeFile) || !xls.addSheet(QStringLiteral("Dati")))
        GeneraEccezione(xls.errorText(), QStringLiteral("EsportaModelloInXLSX"));
    QList<qsizetype> larghezze(colonne.size(), 8);
    for (int i = 0; i < colonne.size(); ++i) {
        const QString titolo = modello.headerData(colonne[i], Qt::Horizontal, Qt::DisplayRole).toString();
        larghezze[i] = std::max(larghezze[i], titolo.size());
        if (!xls.write(0, i, titolo, true))
            GeneraEccezione(xls.errorText(), QStringLiteral("EsportaModelloInXLSX"));
    }
    int riga = 1;
    for (const QModelIndex& r : elenco) {
        for (int i = 0; i < colonne.size(); ++i) {
            // The parent is needed here: row numbers start from 0 again under each tree node, so
            // the row alone would not identify the record.
            const QModelIndex idx = modello.index(r.row(), colonne[i], r.parent());
            const QVariant v = valoreCella(idx);
            // Measured on the displayed text, which can differ in length from the stored value
            // that is written.
            larghezze[i] = std::max(larghezze[i], idx.data(Qt::DisplayRole).toString().size());
            if (!xls.write(riga, i, v))
                GeneraEccezione(xls.errorText(), QStringLiteral("EsportaModelloInXLSX"));
        }
        ++riga;
    }
    // A longest text of 75 characters gives 60 + 2 = 62 and one of 5 gives 8 + 2 = 10, so a single
    // long text cannot stretch its column without limit.
    for (int i = 0; i < colonne.size(); ++i)
        xls.setColumnWidth(i, double(std::min<qsizetype>(larghezze[i], 60) + 2));
    if (!xls.close())
        GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + nomeFile + QStringLiteral("\r\n")
                            + xls.errorText(),
                        QStringLiteral("EsportaModelloInXLSX"));
}

void EsprtaInXLS(QAbstractItemView* griglia, const QString& nomeFile, bool tuttiRecord)
{
    if (!griglia || !griglia->model())
        return;
    QString nome;
    try {
        UiFileRequest r;
        r.kind = UiFileDialog::Save;
        r.directory = PrgConf.Dirs.Documenti;
        r.fileName = nomeFile.isEmpty() ? QStringLiteral("Esporta.xlsx") : nomeFile;
        // The output is always the newer format, so "Elenco.xls" becomes "Elenco.xlsx".
        if (QFileInfo(r.fileName).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0)
            r.fileName += QLatin1Char('x');
        // Folder and name are joined as they are, which relies on the folder's trailing "/".
        if (!r.directory.isEmpty() && QFileInfo(r.fileName).isRelative())
            r.fileName = r.directory + r.fileName;
        r.defaultSuffix = QStringLiteral("xlsx");
        r.filter = QStringLiteral("Microsoft Excel (*.xlsx)");
        nome = Ui().chooseFile(r);
        // No name chosen: leaves before any file is touched.
        if (nome.isEmpty())
            return;
        if (QFileInfo(nome).suffix().isEmpty())
            nome += QStringLiteral(".xlsx");

        {
            if (QFile::exists(nome) && !QFile::remove(nome))
                GeneraEccezione(QStringLiteral("Impossibile sostituire il file: ") + nome);
            // Lives until the end of this block, so the wait window is gone before the question
            // about opening the file appears.
            std::unique_ptr<TWaitForm> attesa(
                CreateWaitForm(QStringLiteral("Esportazione dati in formato Microsoft Excel in corso...")));
            SetTextWaitForm(attesa.get(), 3, QStringLiteral("Nome file XLS: ") + nome);
            QModelIndexList selezione;
            const QModelIndexList* righe = nullptr;
            if (!tuttiRecord && griglia->selectionModel()) {
                // selectedRows lists only rows selected across all their columns, hence the second
                // look at single cells.
                selezione = griglia->selectionModel()->selectedRows();
                if (selezione.isEmpty()) {
                    // A selection of cells counts by their rows.
                    for (const QModelIndex& i : griglia->selectionModel()->selectedIndexes()) {
                        const QModelIndex r0 = i.siblingAtColumn(0);
                        if (!selezione.contains(r0))
                            selezione << r0;
                    }
                }
                // A selection need not come in row order; QModelIndex compares by row first, so a
                // flat grid is written top to bottom.
                std::sort(selezione.begin(), selezione.end());
                // With nothing selected the list is empty but not null, so only the captions are
                // written, not every row.
                righe = &selezione;
            }
            EsportaModelloInXLSX(*griglia->model(), nome, griglia, righe);
        }

        if (ViewQueryMessaggioSemplice(QStringLiteral("Vuoi aprire il file: ") + nome, QString(),
                                       MSG_KIND_INFORMAZIONE, {BTN_SI, BTN_NO}, BTN_SI)
            == MR_YES)
            RunShellOpen(nome);
    } catch (...) {
        LogEccezione(QStringLiteral("EsprtaInXLS"), QStringLiteral("Nome file: ") + nome);
    }
}
