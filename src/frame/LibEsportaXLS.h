#pragma once
// Export of a grid or a tree list to an Excel workbook (".xlsx").

#include <QModelIndexList>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;

// Writes the captions and the rows of the model to the workbook: every row (the
// children of a tree after their parent) or only the given ones; the visible
// columns only when a view is given. Raises on failure.
void EsportaModelloInXLSX(const QAbstractItemModel& modello, const QString& nomeFile,
                          const QAbstractItemView* vista = nullptr, const QModelIndexList* righe = nullptr);

// Asks where to save (default "Esporta.xlsx" in the documents folder), writes all
// records or the selected ones behind a wait window, then offers to open the file.
void EsprtaInXLS(QAbstractItemView* griglia, const QString& nomeFile = QString(), bool tuttiRecord = true);
