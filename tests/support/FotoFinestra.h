#pragma once
// Window pictures for the docs and the check that a window shows its captions whole.
// tools/screenshot-finestre runs the window tests under a virtual X server with
// DZ_FOTO_CARTELLA set; the tests save their window there as it is drawn.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace testsupport {

// Saves the window's picture as DZ_FOTO_CARTELLA/<nome>; false when the variable is
// not set or the picture could not be written.
inline bool SalvaFotoFinestra(QWidget& finestra, const QString& nome)
{
    const QString cartella = qEnvironmentVariable("DZ_FOTO_CARTELLA");
    if (cartella.isEmpty())
        return false;
    return finestra.grab().save(cartella + QLatin1Char('/') + nome, "PNG");
}

// The visible captions (buttons, check boxes, labels, group titles) narrower than their
// text needs: what the operator would read cut.
inline QStringList DidascalieTagliate(QWidget& finestra)
{
    QStringList tagliate;
    for (QWidget* w : finestra.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&finestra))
            continue;
        QString testo;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            testo = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap())
            testo = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            testo = g->title();
        if (!testo.isEmpty() && w->width() < w->minimumSizeHint().width())
            tagliate << testo;
    }
    return tagliate;
}

} // namespace testsupport
