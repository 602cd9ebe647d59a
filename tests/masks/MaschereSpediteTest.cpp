// Every shipped mask built as the program builds it: no field control covers the text
// of a caption or another control, so each caption stays readable beside its field.

#include "MaskDbSupport.h"
#include "masks/LibMaskCtrls.h"
#include "masks/LibMaskObjs.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QStyle>
#include <QFile>
#include <QRegularExpression>

namespace {

QString LeggiTesto(const QString& percorso)
{
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? Cp1252::decode(f.readAll()) : QString();
}

// The stretches of a label's text that show something (runs without blanks), as
// pixel spans of its parent; "#" and digits left of a mask-only marker lie under its
// field on purpose.
QList<QRect> TestoEtichetta(const QLabel* l)
{
    QList<QRect> r;
    const QString t = l->text();
    const QFontMetrics fm(l->font());
    static const QRegularExpression parola(QStringLiteral("\\S+"));
    auto it = parola.globalMatch(t);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (QRegularExpression(QStringLiteral("^#\\d*$")).match(m.captured()).hasMatch())
            continue;
        const int x0 = fm.horizontalAdvance(t.left(m.capturedStart()));
        const int x1 = fm.horizontalAdvance(t.left(m.capturedEnd()));
        r << QRect(l->x() + x0, l->y(), x1 - x0, fm.height()).intersected(l->geometry());
    }
    return r;
}

} // namespace

class MaschereSpedite : public MaskDbTest {};

TEST_F(MaschereSpedite, NoFieldCoversACaptionOrAnotherField)
{
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    int maschere = 0;
    for (const QString& res : dati.entryList({QStringLiteral("*.res")}, QDir::Files, QDir::Name)) {
        IniFile ini;
        ini.loadFromBytes(Cp1252::encode(LeggiTesto(dati.filePath(res))));
        const QString msk = ini.readString(QStringLiteral("globale"), QStringLiteral("FileMSK"));
        if (msk.isEmpty())
            continue;
        SCOPED_TRACE(msk.toStdString());
        memorizza(res, LeggiTesto(dati.filePath(res)));
        memorizza(msk, LeggiTesto(dati.filePath(msk)));
        caricaRes(res, 7);
        const QString errore = erroreCostruzione(7);
        ASSERT_TRUE(errore.isEmpty()) << errore.toStdString();
        ++maschere;
        TMaskForm* f = form.get();
        for (TGroupSezione* g : f->Sezioni) {
            QWidget* pagina = g->PanelSezione();
            QList<QPair<QString, QRect>> controlli;
            for (TMaskObj* o : f->MaskObjList)
                if (QWidget* c = o->InputControl(); c && c->parentWidget() == pagina)
                    controlli.append({o->NomeCampo(), c->geometry()});
            QList<QRect> testi;
            for (const TMaskLabel* l : pagina->findChildren<TMaskLabel*>(Qt::FindDirectChildrenOnly))
                testi << TestoEtichetta(l);
            for (int i = 0; i < controlli.size(); ++i) {
                const auto& [nome, r] = controlli[i];
                for (int j = i + 1; j < controlli.size(); ++j)
                    EXPECT_FALSE(r.intersects(controlli[j].second))
                        << "page " << g->Pagina() << ": " << nome.toStdString() << " over "
                        << controlli[j].first.toStdString();
                for (const QRect& t : testi)
                    EXPECT_FALSE(r.adjusted(1, 0, -1, 0).intersects(t))
                        << "page " << g->Pagina() << ": " << nome.toStdString() << " over a caption at x "
                        << t.x() << ", y " << t.y();
            }
        }
    }
    EXPECT_GT(maschere, 20);
}

// A code box shows its whole value beside its drop-down button: the text of as many
// characters as the field holds is drawn without scrolling.
TEST_F(MaschereSpedite, CodeBoxesShowTheirWholeValue)
{
    const QDir dati(QStringLiteral(DZ_DATA_DIR));
    int caselle = 0;
    for (const QString& res : dati.entryList({QStringLiteral("*.res")}, QDir::Files, QDir::Name)) {
        IniFile ini;
        ini.loadFromBytes(Cp1252::encode(LeggiTesto(dati.filePath(res))));
        const QString msk = ini.readString(QStringLiteral("globale"), QStringLiteral("FileMSK"));
        if (msk.isEmpty())
            continue;
        SCOPED_TRACE(msk.toStdString());
        memorizza(res, LeggiTesto(dati.filePath(res)));
        memorizza(msk, LeggiTesto(dati.filePath(msk)));
        caricaRes(res, 7);
        ASSERT_TRUE(erroreCostruzione(7).isEmpty());
        form->show();
        for (TMaskObj* o : form->MaskObjList) {
            auto* e = qobject_cast<TMaskPopupEdit*>(o->InputControl());
            if (!e || e->maxLength() <= 0 || e->maxLength() > 4)
                continue;
            ++caselle;
            e->setText(QString(e->maxLength(), QLatin1Char('0')));
            // where the box starts its text: inside its frame and the editor's own margin of 2
            const int inizio = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) + 2;
            // the drop-down button is a child of the box: the text must end before it
            int bottone = e->width();
            for (const QWidget* b : e->findChildren<QWidget*>())
                if (b->isVisibleTo(e))
                    bottone = std::min(bottone, b->x());
            EXPECT_LE(inizio + QFontMetrics(e->font()).horizontalAdvance(e->text()), bottone)
                << o->NomeCampo().toStdString() << ": " << e->width() << " pixels, the button at " << bottone;
        }
    }
    EXPECT_GT(caselle, 10);
}
