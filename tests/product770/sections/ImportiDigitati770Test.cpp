// Numbers typed on the 770's masks, through their own edit controls and both engines:
// a text that is not a number of the field's kind is refused on leaving with a message
// naming the field and its form, and stays in the field, which keeps the focus; a save
// then writes nothing. A well-formed amount is stored as it reads.

#include "Prodotto770Test.h"
#include "frame/LibGlobals.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "masks/LibMaskValori.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <span>

using namespace test770;

namespace {

const QString CF = QStringLiteral("RSSMRA80A01H501U");

struct Rifiutato {
    const char* digitato;
    const char* mostrato; // letters become capitals as they are typed
};
const Rifiutato IMPORTI_RIFIUTATI[] = {
    {"12a,50", "12A,50"}, {"1o0", "1O0"}, {"12.50", "12.50"}, {"1,2,3", "1,2,3"}, {"1e5", "1E5"},
};
const Rifiutato INTERI_RIFIUTATI[] = {{"2o24", "2O24"}, {"12,5", "12,5"}, {"1.000", "1.000"}};

struct Accettato {
    const char* digitato;
    double salvato;
};
const Accettato IMPORTI_ACCETTATI[] = {{"1.234,56", 1234.56}, {"12,50", 12.5}, {"100", 100}};

// Every mask of the product whose definition gives fields.
const int MASCHERE[] = {100, 600, 601, 602, 603, 604, 605, 606, 607, 608, 609,
                        611, 6110, 6111, 6113, 612, 6151, 616, 615, 613};

bool numerico(const TMaskObj* o)
{
    return IsTipoImporto(o->TipoInput) || IsTipoIntero(o->TipoInput);
}

// A number field the operator can type in as the mask opens.
bool digitabile(const TMaskObj* o)
{
    const QWidget* c = o->InputControl();
    return numerico(o) && c && !c->isHidden() && c->isEnabled() && !o->ReadOnly()
           && qobject_cast<const QLineEdit*>(c);
}

void tasto(TMaskForm& f, int key)
{
    QWidget* w = QApplication::focusWidget();
    if (!w || w->window() != &f)
        w = &f;
    QTest::keyClick(w, Qt::Key(key));
    processa();
}

// Waits until the field's control holds the focus again.
bool fuocoSul(const TMaskObj* o)
{
    return QTest::qWaitFor([o] { return QApplication::focusWidget() == o->InputControl(); }, 30000);
}

// ST's rows unfold once their section is chosen.
void sceltaSezioneST(TMaskForm& f)
{
    campo(f, 103)->InputControl()->setFocus();
    processa();
    SetAsStringByIdMask(103, QStringLiteral("1"), true);
    processa();
}

// Empties the field by its keys and leaves it.
void svuota(TMaskObj* o)
{
    auto* le = qobject_cast<QLineEdit*>(o->InputControl());
    le->setFocus();
    processa();
    le->selectAll();
    QTest::keyClick(le, Qt::Key_Backspace);
    QTest::keyClick(le, Qt::Key_Tab);
    processa();
}

} // namespace

class ImportiDigitati770 : public Prodotto770Test {
protected:
    void SetUp() override
    {
        Prodotto770Test::SetUp();
        if (HasFatalFailure())
            return;
        RossiCorrente(CF);
    }
    void TearDown() override
    {
        PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
        Prodotto770Test::TearDown();
    }
    // The row the mask saved, one text a column.
    QStringList riga(const QString& tabella)
    {
        QStringList r;
        for (const QString& c : colonne(tabella))
            r << valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?").arg(c, tabella), {CF}))
                     .toString();
        return r;
    }
    double importo(const QString& tabella, const QString& colonna)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?").arg(colonna, tabella), {CF}))
            .toDouble();
    }
};
DZ_DB_TEST_SUITE(ImportiDigitati770);

// The two faults as met: letters in ST's withheld amounts and SV's interest.
TEST_P(ImportiDigitati770, LettersInAnAmountAreRefusedNamingTheFieldAndKept)
{
    const struct {
        int codice;
        int idMask;
        const char* digitato;
        const char* mostrato;
        const char* messaggio;
    } casi[] = {
        {611, 108, "12a,50", "12A,50",
         "Importo non valido in \"ST - Col. 2 - Ritenute operate\": scrivere solo cifre, con la virgola per i "
         "decimali (es. 1.234,56)."},
        {6113, 108, "1O0", "1O0",
         "Importo non valido in \"SV - Col. 6 - Interessi\": scrivere solo cifre, con la virgola per i decimali "
         "(es. 1.234,56)."},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.codice);
        messaggi();
        // with the limit checks turned off too: no answer makes such a text a number
        PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
        sullaSezione(c.codice, [&](TMaskForm& f) {
            TMaskObj* o = campo(f, c.idMask);
            ASSERT_NE(o, nullptr);
            scrivi(f, c.idMask, QString::fromUtf8(c.digitato));
            EXPECT_EQ(messaggi(), QStringList{QString::fromUtf8(c.messaggio)});
            EXPECT_EQ(ui->count(QStringLiteral("question")), 0);
            EXPECT_TRUE(fuocoSul(o)) << "the field takes the focus back";
            auto* le = qobject_cast<QLineEdit*>(o->InputControl());
            ASSERT_NE(le, nullptr);
            EXPECT_EQ(le->text(), QString::fromUtf8(c.mostrato)) << "kept for correction";
            // corrected where it stands: the comma or the zero put right
            le->setText(QString::fromUtf8(c.mostrato).replace(QLatin1Char('A'), QString()).replace(QLatin1Char('O'),
                                                                                                       QLatin1Char('0')));
            tasto(f, Qt::Key_Tab);
            EXPECT_TRUE(messaggi().isEmpty());
            tasto(f, Qt::Key_F11);
            EXPECT_FALSE(f.isVisible()) << "saved once corrected";
        });
        PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    }
    EXPECT_DOUBLE_EQ(importo(QStringLiteral("tbl_2025_st"), QStringLiteral("stxxx002")), 12.5);
    EXPECT_DOUBLE_EQ(importo(QStringLiteral("tbl_2025_sv"), QStringLiteral("svxxx006")), 100.0);
}

// Over the number fields of every mask: each refuses an ill-formed text and keeps it;
// a save with it pending writes nothing; well-formed amounts are stored as they read.
// Months, codes and dates next to them keep their own checks.
TEST_P(ImportiDigitati770, EveryMasksNumberFieldsStoreWhatTheyShowOrRefuse)
{
    QStringList maschereConImporti;
    for (const int codice : MASCHERE) {
        SCOPED_TRACE(codice);
        QString tabella;
        QString colonnaProva;
        int idProva = 0;
        sullaSezione(codice, [&](TMaskForm& f) {
            tabella = f.CurrNomeTabella;
            QList<TMaskObj*> candidati;
            if (codice == 611)
                sceltaSezioneST(f);
            int n = 0;
            for (TMaskObj* o : f.MaskObjList) {
                if (!digitabile(o))
                    continue;
                const TResInfoData& d = o->ResInfoData();
                // a field the section's rules make read-only as it is entered
                o->InputControl()->setFocus();
                processa();
                if (o->ReadOnly())
                    continue;
                EXPECT_EQ(QApplication::focusWidget(), o->InputControl()) << d.Section.toStdString() << " takes the focus";
                const bool intero = IsTipoIntero(o->TipoInput);
                const auto& rifiutati = intero ? std::span<const Rifiutato>(INTERI_RIFIUTATI)
                                               : std::span<const Rifiutato>(IMPORTI_RIFIUTATI);
                // every case on the mask's first field, one in turn on each of the others
                const size_t primo = n == 0 ? 0 : size_t(n) % rifiutati.size();
                const size_t ultimo = n == 0 ? rifiutati.size() : primo + 1;
                for (size_t i = primo; i < ultimo; ++i) {
                    const Rifiutato& r = rifiutati[i];
                    SCOPED_TRACE(d.Section.toStdString() + " " + r.digitato);
                    messaggi();
                    scrivi(f, d.IdMask, QString::fromUtf8(r.digitato));
                    const QStringList visti = messaggi();
                    ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
                    const QString inizio = (intero ? QStringLiteral("Numero") : QStringLiteral("Importo"))
                                           + QStringLiteral(" non valido in \"") + o->NomeVisibile()
                                           + QStringLiteral("\": ");
                    EXPECT_TRUE(visti.first().startsWith(inizio)) << visti.first().toStdString();
                    EXPECT_TRUE(visti.first().contains(QStringLiteral("(es. "))) << "the accepted form";
                    EXPECT_TRUE(fuocoSul(o)) << "the field takes the focus back";
                    EXPECT_EQ(qobject_cast<QLineEdit*>(o->InputControl())->text(), QString::fromUtf8(r.mostrato));
                }
                svuota(o);
                EXPECT_TRUE(messaggi().isEmpty()) << "an emptied field is left freely";
                if (o->TipoInput == TIPO_INPUT_DOUBLE_0_MAX_NO_ARR || o->TipoInput == TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR)
                    candidati << o;
                ++n;
            }
            // the amount to store: one the section does not calculate, which keeps what
            // was typed through the section's calculation
            for (TMaskObj* o : candidati) {
                scrivi(f, o->ResInfoData().IdMask, QString::fromUtf8(IMPORTI_ACCETTATI[0].digitato));
                f.DoHandleEvent(MSG_CALCOLO, 0);
                if (testo(f, o->ResInfoData().IdMask) == QStringLiteral("1.234,56")) {
                    idProva = o->ResInfoData().IdMask;
                    colonnaProva = o->ResInfoData().Section;
                    break;
                }
                svuota(o);
            }
            messaggi();
            if (n > 0)
                maschereConImporti << QString::number(codice);
            // the first amount stored as typed
            if (idProva != 0) {
                EXPECT_EQ(testo(f, idProva), QStringLiteral("1.234,56"));
                tasto(f, Qt::Key_F11);
                EXPECT_FALSE(f.isVisible()) << "saved";
            }
        });
        if (idProva == 0)
            continue;
        EXPECT_DOUBLE_EQ(importo(tabella, colonnaProva), IMPORTI_ACCETTATI[0].salvato);

        // a refused text pending: the save stops at it, and the row stays as it was
        const QStringList prima = riga(tabella);
        messaggi();
        sullaSezione(codice, [&](TMaskForm& f) {
            TMaskObj* o = campo(f, idProva);
            ASSERT_NE(o, nullptr);
            scrivi(f, idProva, QStringLiteral("12a,50"));
            EXPECT_EQ(messaggi().size(), 1);
            tasto(f, Qt::Key_F11);
            EXPECT_TRUE(f.isVisible()) << "not saved with the text pending";
            EXPECT_EQ(qobject_cast<QLineEdit*>(o->InputControl())->text(), QStringLiteral("12A,50"));
            EXPECT_TRUE(fuocoSul(o));
            messaggi();
        });
        EXPECT_EQ(riga(tabella), prima);

        for (const Accettato& a : std::span(IMPORTI_ACCETTATI).subspan(1)) {
            SCOPED_TRACE(a.digitato);
            messaggi();
            sullaSezione(codice, [&](TMaskForm& f) {
                scrivi(f, idProva, QString::fromUtf8(a.digitato));
                const QStringList visti = messaggi();
                EXPECT_TRUE(visti.isEmpty()) << visti.join(QLatin1Char('|')).toStdString();
                tasto(f, Qt::Key_F11);
                EXPECT_FALSE(f.isVisible()) << "saved";
            });
            EXPECT_DOUBLE_EQ(importo(tabella, colonnaProva), a.salvato);
        }
    }
    // the sections the definitions give amounts, and SO its years
    for (const char* c : {"600", "601", "602", "603", "604", "605", "606", "607", "608", "609", "611", "6110",
                          "6111", "6113", "612", "6151", "616", "615"})
        EXPECT_TRUE(maschereConImporti.contains(QString::fromLatin1(c))) << c << " without a number field tried";
}

// The fields beside the amounts keep their own behaviour: ST's month takes "7" as "07"
// and says an unknown one as before; its payment date reads eight digits.
TEST_P(ImportiDigitati770, MonthsAndDatesBesideTheAmountsKeepTheirChecks)
{
    sullaSezione(611, [&](TMaskForm& f) {
        sceltaSezioneST(f);
        messaggi();
        scrivi(f, 106, QStringLiteral("7"));
        EXPECT_TRUE(messaggi().isEmpty());
        EXPECT_EQ(testo(f, 106), QStringLiteral("07"));
        scrivi(f, 106, QStringLiteral("13"));
        EXPECT_TRUE(messaggi().join(QLatin1Char('|')).contains(QStringLiteral("Valore non presente nella lista.")));
        scrivi(f, 106, QStringLiteral("7"));
        messaggi();
        scrivi(f, 116, QStringLiteral("16012025"));
        EXPECT_TRUE(messaggi().isEmpty());
        EXPECT_EQ(testo(f, 116), QStringLiteral("16/01/2025"));
    });
}
