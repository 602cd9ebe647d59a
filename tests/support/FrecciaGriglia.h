#pragma once
// A grid's heading as the operator reads it: the column under the sort arrow and its
// direction, the texts of a column row by row as shown, and a click on a heading.

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTest>

namespace testsupport {

// The caption under the arrow, "↑" or "↓" after it (ascending drawn pointing up); empty
// when the heading shows none.
inline QString FrecciaGriglia(const QTableView& v)
{
    const QHeaderView* h = v.horizontalHeader();
    const int c = h->sortIndicatorSection();
    if (!h->isSortIndicatorShown() || c < 0 || c >= h->count() || v.isColumnHidden(c))
        return QString();
    return v.model()->headerData(c, Qt::Horizontal).toString()
           + (h->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral(" ↑") : QStringLiteral(" ↓"));
}

inline QStringList TestiColonnaGriglia(const QTableView& v, int colonna)
{
    QStringList r;
    for (int i = 0; i < v.model()->rowCount(); ++i)
        r << v.model()->index(i, colonna).data().toString();
    return r;
}

// The grid must be shown.
inline void ClicIntestazione(QTableView& v, int colonna)
{
    QHeaderView* h = v.horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(colonna) + h->sectionSize(colonna) / 2, h->height() / 2));
}

} // namespace testsupport
