#pragma once
// The shared data module: the styles and the images that the windows of every part
// of the program link to by name. One instance for the run (Contenitore).

#include "platform/Exceptions.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// The images of the module could not be read.
class EReadError : public Exception {
public:
    using Exception::Exception;
    QString className() const override { return QStringLiteral("EReadError"); }
};

struct TStile {
    QColor sfondo;
    QColor testo;
    bool grassetto = false;
};

class TContenitore : public QObject {
    Q_OBJECT
public:
    explicit TContenitore(QObject* parent = nullptr);

    // The styles "Even", "Selection", "IncSearch", "BK", "Odd", "Inactive", "Content",
    // "OddLB", "EvenLB", "HotTrack"; an unknown name gives an empty style.
    TStile Stile(const QString& nome) const;
    QStringList NomiStili() const { return m_stili.keys(); }
    // The style sheets of tree lists, grids and banded grids, each a list of style names.
    QStringList FogliStile() const { return m_fogli.keys(); }
    QStringList FoglioStile(const QString& nome) const { return m_fogli.value(nome); }

    // The image lists "ImageList16", "ImageList24", "ImageList32", "ImageListOld",
    // "ImageCollection", "PictureContainer"; whoever owns a picture adds it here.
    QList<QIcon>& Immagini(const QString& lista);
    QStringList NomiListeImmagini() const { return m_immagini.keys(); }

    // The font of the program's windows.
    QFont FontApplicazione() const { return m_font; }

private:
    QMap<QString, TStile> m_stili;
    QMap<QString, QStringList> m_fogli;
    QMap<QString, QList<QIcon>> m_immagini;
    QFont m_font;
};

extern TContenitore* Contenitore;

// Creates the module and gives the program its font; false (after the message
// "ImageList ReadError") when its images cannot be read.
bool CreaContenitore();
void FreeContenitore();
