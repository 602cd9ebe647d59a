/*
 * Gives each mask test a throwaway SQLite database and the globals the mask code reads. A test
 * stores its texts with memorizza, loads a definition into the slot of its id with caricaRes, and
 * then builds the form; a build needs the earlier steps done. TearDown undoes this in reverse.
 */
#include "MaskDbSupport.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibGlobals.h"
#include "masks/LibBldMaskForm.h"
#include "platform/Cp1252.h"

void MaskDbTest::SetUp()
{
    ASSERT_TRUE(cartella.isValid());
    InterfacciaAttiva = true;
    PrgConf.NomeFileLogEccezioni = cartella.path() + QStringLiteral("/ErrorLog_QRT_2025.txt");
    db = std::make_unique<TUniDB>();
    ASSERT_TRUE(db->ConnettiServer(QStringLiteral("sqlite:") + cartella.path(), QString(), QString(), QString()));
    const QString nome = testsupport::UniqueName(QStringLiteral("msk")).toLower();
    ASSERT_TRUE(db->CreaDatabase(nome));
    ASSERT_TRUE(db->ConnettiDatabase(nome));
    UniDB = db.get();
    for (const QString& t : ListaTabelleFile())
        ASSERT_TRUE(CreaFileTabella(t));
    ResInfoList = std::make_unique<TResInfoList>();
    // One more than the highest id, so that MAX_ID_RES is itself a valid index.
    ResInfoList->resize(MAX_ID_RES + 1);
}

void MaskDbTest::TearDown()
{
    // The form goes first, while the definitions and the database it was built on still exist.
    form.reset();
    CurrMaskForm = nullptr;
    FreeResInfoList();
    UniDB = nullptr;
    db.reset();
    InterfacciaAttiva = false;
    ResetFrameGlobals();
}

void MaskDbTest::memorizza(const QString& nome, const QString& testo)
{
    ASSERT_TRUE(AggiornaFileTabella(GetNomeTabellaFile(nome), nome, Cp1252::encode(testo),
                                    QStringLiteral("20250101000000")))
        << nome.toStdString();
}

void MaskDbTest::caricaRes(const QString& nome, int idRes)
{
    (*ResInfoList)[size_t(idRes)] = CreaResInfo(nome, idRes, QStringLiteral("prova-2025.inf"));
}

TMaskForm* MaskDbTest::costruisci(int idRes)
{
    form = std::make_unique<TMaskForm>();
    form->CurrIdRes = idRes;
    BuildMaskForm(form.get(), idRes);
    return form.get();
}

QString MaskDbTest::erroreCostruzione(int idRes)
{
    try {
        costruisci(idRes);
    } catch (const std::exception& e) {
        // Turns a failed build into text, so a caller can report it and name the mask.
        return QString::fromUtf8(e.what());
    }
    return QString();
}
