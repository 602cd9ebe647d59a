/*
 * Shows one person or company of the registry in a read-only card and can pass its code on to the
 * registry editor. ViewAUFormByCF checks the code, gives it to the form through CurrCodFisc and
 * calls LoadDati, which reads the row and decides whether there is a card to show. The boxes are
 * kept in a map keyed by column name, so loading is one loop over that map. Editing goes through a
 * global field and a frame hook, both from the button and when the operator agrees to create a
 * missing card.
 */
#include "database/windows/LibViewAU.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The hook takes no argument, so the code travels in PrgConf.Temp and must be stored before the
// call. With no hook installed only that field changes.
void apriAnagrafica(const QString& codice)
{
    PrgConf.Temp.CFModificaAU = codice;
    if (FrameHooks().ModificaAnagrafica)
        FrameHooks().ModificaAnagrafica();
}

} // namespace

TFormViewAnagrafica::TFormViewAnagrafica(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormViewAnagrafica"));
    setWindowTitle(QStringLiteral("Scheda anagrafica"));
    auto* layout = new QVBoxLayout(this);
    // Builds one titled box from pairs of label and column name, and registers each edit under its
    // column for LoadDati and Campo.
    auto gruppo = [&](const QString& nome, const QString& caption,
                      const QList<QPair<QString, QString>>& campi) {
        auto* g = new QGroupBox(caption, this);
        g->setObjectName(nome);
        auto* form = new QFormLayout(g);
        for (const auto& [etichetta, colonna] : campi) {
            auto* e = new QLineEdit(g);
            e->setObjectName(QStringLiteral("Edit_") + colonna);
            e->setReadOnly(true);
            e->setMinimumWidth(280);
            form->addRow(etichetta, e);
            // A column name may appear only once in the whole card: a second insert would replace
            // the first edit in the map, and that one would stay blank.
            m_campi.insert(colonna, e);
        }
        layout->addWidget(g);
        return g;
    };
    GroupGenerali = gruppo(QStringLiteral("GroupGenerali"), QStringLiteral("  Informazioni generali"),
                           {{QStringLiteral("Codice fiscale:"), QStringLiteral("key1")},
                            {QStringLiteral("Partita I.v.a.:"), QStringLiteral("part_iva")},
                            {QStringLiteral("Cognome/Denominazione:"), QStringLiteral("cogn_rag_s")},
                            {QStringLiteral("Nome:"), QStringLiteral("nome")},
                            {QStringLiteral("Data di nascita:"), QStringLiteral("datanascit")},
                            {QStringLiteral("Luogo di nascita:"), QStringLiteral("luogonasci")},
                            {QStringLiteral("Provincia di nascita:"), QStringLiteral("prov_nasci")},
                            {QStringLiteral("Sesso:"), QStringLiteral("sesso")},
                            {QStringLiteral("Telefono:"), QStringLiteral("telefono")},
                            {QStringLiteral("Fax:"), QStringLiteral("fax")},
                            {QStringLiteral("E-mail:"), QStringLiteral("email")}});
    // The four address boxes differ only in the column suffix: "r" gives cap_r, comune_r, prov_r
    // and ind_r. The municipality code has no suffix, so just one group may ask for it.
    auto indirizzo = [](const QString& suffisso, bool conCodice) {
        QList<QPair<QString, QString>> campi;
        if (conCodice)
            campi << qMakePair(QStringLiteral("Codice comune:"), QStringLiteral("codcom"));
        campi << qMakePair(QStringLiteral("C.a.p.:"), QStringLiteral("cap_") + suffisso)
              << qMakePair(QStringLiteral("Comune:"), QStringLiteral("comune_") + suffisso)
              << qMakePair(QStringLiteral("Provincia:"), QStringLiteral("prov_") + suffisso)
              << qMakePair(QStringLiteral("Indirizzo:"), QStringLiteral("ind_") + suffisso);
        return campi;
    };
    GroupResidenza = gruppo(QStringLiteral("GroupResidenza"), QStringLiteral("  Residenza "),
                            indirizzo(QStringLiteral("r"), true));
    GroupLuogoAttivita = gruppo(QStringLiteral("GroupLuogoAttivita"), QStringLiteral("  Luogo attività "),
                                indirizzo(QStringLiteral("la"), false));
    GroupSedeLegale = gruppo(QStringLiteral("GroupSedeLegale"), QStringLiteral("  Sede legale"),
                             indirizzo(QStringLiteral("sl"), false));
    GroupDomicilioFiscale = gruppo(QStringLiteral("GroupDomicilioFiscale"), QStringLiteral("  Domicilio fiscale "),
                                   indirizzo(QStringLiteral("df"), false));

    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    ButtonModifica = new QPushButton(QStringLiteral("Modifica"), this);
    ButtonModifica->setObjectName(QStringLiteral("ButtonModifica"));
    ButtonEsci = new QPushButton(QStringLiteral("Esci"), this);
    ButtonEsci->setObjectName(QStringLiteral("ButtonEsci"));
    bottoni->addWidget(ButtonModifica);
    bottoni->addWidget(ButtonEsci);
    layout->addLayout(bottoni);
    // The exception is stopped inside the slot, because it must not travel through Qt's event
    // loop.
    connect(ButtonModifica, &QPushButton::clicked, this, [this] {
        try {
            ButtonModificaClick();
        } catch (...) {
            LogEccezione(QStringLiteral("ButtonModificaClick"));
        }
    });
    connect(ButtonEsci, &QPushButton::clicked, this, &QDialog::reject);
}

// CurrCodFisc must be set before the call. False means that nothing is to be shown: no table name,
// no result, no row or an exception.
bool TFormViewAnagrafica::LoadDati()
{
    TUniQuery* q = nullptr;
    try {
        const QString tabella = GetNomeTabella(0, meNessuno);
        if (tabella.isEmpty())
            return false;
        q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                        + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CurrCodFisc)));
        if (!q)
            return false;
        if (q->IsEmpty()) {
            ChiudiDataSet(q);
            // Even after a Yes the answer is false: the editor has been opened for the new card,
            // and this form has no row to show.
            if (ViewQueryMessaggioSemplice(QStringLiteral("Scheda anagrafica non trovata...la vuoi creare?"), QString(),
                                           MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_SI)
                == MR_YES)
                apriAnagrafica(CurrCodFisc);
            return false;
        }
        for (auto it = m_campi.cbegin(); it != m_campi.cend(); ++it) {
            // The map drives the loop, not the result: a column the table lacks leaves its box
            // empty instead of failing the load.
            const TField* campo = q->FindField(it.key());
            it.value()->setText(campo ? campo->AsString().trimmed() : QString());
            // With the cursor at the start, a text longer than the box shows its beginning and not
            // its end.
            it.value()->setCursorPosition(0);
        }
        ChiudiDataSet(q);
        // A filled first name marks a person, who gets residence and place of activity; with an
        // empty one the registered office and the tax domicile are shown instead.
        const bool persona = !Campo(QStringLiteral("nome"))->text().isEmpty();
        GroupSedeLegale->setVisible(!persona);
        GroupDomicilioFiscale->setVisible(!persona);
        GroupResidenza->setVisible(persona);
        GroupLuogoAttivita->setVisible(persona);
        // The size is worked out after the groups are hidden, and the centring after that, as it
        // needs the final size. On a 1920x1080 area starting at 0,0 a 600x500 card goes to 959-299
        // = 660 and 539-249 = 290.
        adjustSize();
        if (const QScreen* schermo = QGuiApplication::primaryScreen())
            move(schermo->availableGeometry().center() - rect().center());
        return true;
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezioneParametri(QStringLiteral("LoadDati"), {});
        return false;
    }
}

void TFormViewAnagrafica::ButtonModificaClick()
{
    // The editor hook runs while the card is still open; the card closes once it returns.
    apriAnagrafica(CurrCodFisc);
    accept();
}

void ViewAUFormByCF(const QString& CodiceFiscale, bool Modifica)
{
    try {
        if (CodiceFiscale.isEmpty())
            return;
        // With no check installed every code that is not empty is accepted. A code that fails the
        // check goes on only if the operator answers Yes, so unusual codes can still be looked up.
        const auto& controlla = FrameHooks().ControllaCodiceFiscale;
        if (controlla && !controlla(CodiceFiscale, true)
            && ViewQueryMessaggioRigheSemplice(
                   {QStringLiteral("Codice fiscale/partita iva errata"), QStringLiteral("Vuoi continuare?")}, QString(),
                   MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
                   != MR_YES)
            return;
        TFormViewAnagrafica form;
        form.CurrCodFisc = CodiceFiscale;
        if (form.LoadDati()) {
            // Callers that only consult the registry pass false, which leaves the exit button
            // alone.
            form.ButtonModifica->setVisible(Modifica);
            Ui().exec(form);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("ViewAUFormByCF"), QStringLiteral("Codice fiscale: ") + CodiceFiscale);
    }
}
