/*
 * Builds the program's one shared store of named styles, style sheets, image lists and the window
 * font, and keeps it in the global Contenitore. CreaContenitore replaces an earlier instance and
 * then gives the application its font; FreeContenitore destroys the instance and clears the
 * pointer. The image lists start empty and are filled through the references that Immagini hands
 * out.
 */
#include "frame/LibContenitore.h"

#include "frame/LibMessaggi.h"

#include <QApplication>
#include <QFontDatabase>

TContenitore* Contenitore = nullptr;

namespace {
// The windows were drawn for a small sans-serif font; Liberation Sans is installed
// with the program and has the metrics of the usual office fonts.
const char* const FAMIGLIA_FONT = "Liberation Sans";
const int PUNTI_FONT = 9;
} // namespace

// Needs a running QApplication, because it reads the application font and the font database.
TContenitore::TContenitore(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Contenitore"));
    const QColor bianco(Qt::white);
    const QColor nero(Qt::black);
    // Each entry is background, text colour, bold; only "HotTrack" is bold.
    m_stili.insert(QStringLiteral("Even"), {bianco, nero, false});
    m_stili.insert(QStringLiteral("Odd"), {QColor(0xF2, 0xF6, 0xFB), nero, false});
    m_stili.insert(QStringLiteral("EvenLB"), {bianco, nero, false});
    m_stili.insert(QStringLiteral("OddLB"), {QColor(0xEE, 0xF3, 0xE9), nero, false});
    m_stili.insert(QStringLiteral("Selection"), {QColor(0x33, 0x66, 0x99), bianco, false});
    m_stili.insert(QStringLiteral("IncSearch"), {QColor(0xFF, 0xE0, 0x80), nero, false});
    m_stili.insert(QStringLiteral("BK"), {QColor(0xF0, 0xF0, 0xF0), nero, false});
    m_stili.insert(QStringLiteral("Inactive"), {QColor(0xD8, 0xD8, 0xD8), nero, false});
    m_stili.insert(QStringLiteral("Content"), {bianco, nero, false});
    m_stili.insert(QStringLiteral("HotTrack"), {QColor(0xDD, 0xEB, 0xF7), QColor(0x00, 0x33, 0x99), true});

    const QStringList griglia = {QStringLiteral("Content"), QStringLiteral("Even"), QStringLiteral("Odd"),
                                 QStringLiteral("Selection"), QStringLiteral("Inactive"), QStringLiteral("IncSearch")};
    // Sheets hold style names, not copies, so a name must match a key of m_stili or Stile answers
    // with an empty style.
    m_fogli.insert(QStringLiteral("TreeListStyleSheet"), griglia);
    m_fogli.insert(QStringLiteral("TreeListStyleSheetLB"),
                   {QStringLiteral("Content"), QStringLiteral("EvenLB"), QStringLiteral("OddLB"),
                    QStringLiteral("Selection"), QStringLiteral("Inactive")});
    m_fogli.insert(QStringLiteral("GridTableViewStyleSheet"), griglia);
    m_fogli.insert(QStringLiteral("GridBandedTableViewStyleSheet"), griglia);
    m_fogli.insert(QStringLiteral("GridCardViewStyleSheet"),
                   {QStringLiteral("BK"), QStringLiteral("Content"), QStringLiteral("Selection")});

    // Registered empty so that NomiListeImmagini names them before the first picture is added.
    for (const char* lista : {"ImageList16", "ImageList24", "ImageList32", "ImageListOld", "ImageCollection",
                              "PictureContainer"})
        m_immagini.insert(QString::fromLatin1(lista), {});

    m_font = QApplication::font();
    // Without this family the application's current font stays, size included.
    if (QFontDatabase::families().contains(QString::fromLatin1(FAMIGLIA_FONT), Qt::CaseInsensitive)) {
        m_font = QFont(QString::fromLatin1(FAMIGLIA_FONT));
        m_font.setPointSize(PUNTI_FONT);
    }
}

TStile TContenitore::Stile(const QString& nome) const
{
    return m_stili.value(nome);
}

// The reference points into the module, so what a caller appends stays there; an unknown name
// creates a new empty list instead of failing.
QList<QIcon>& TContenitore::Immagini(const QString& lista)
{
    return m_immagini[lista];
}

bool CreaContenitore()
{
    // Clears the pointer first: a second call leaves no old instance behind, and a failed
    // construction leaves Contenitore null.
    FreeContenitore();
    try {
        Contenitore = new TContenitore(qApp);
    } catch (const EReadError&) {
        ViewMessaggio({QStringLiteral("ImageList ReadError"), QString()}, QString(), MSG_KIND_ERRORE);
        return false;
    }
    QApplication::setFont(Contenitore->FontApplicazione());
    return true;
}

void FreeContenitore()
{
    delete Contenitore;
    Contenitore = nullptr;
}
