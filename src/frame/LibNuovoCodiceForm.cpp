/*
 * Asks the operator for one code in a small dialog and hands it back through InputNuovoCodice,
 * which wraps the whole exchange in one call. The dialog works on its own record:
 * ButtonCreaCFClick replaces it with what the builder hook returns, and ButtonConfermaClick writes
 * the box's text into it before closing. The box therefore has the last word on the code, even
 * after a build. The builder and the check are both reached through FrameHooks, and either may be
 * unset.
 */
#include "frame/LibNuovoCodiceForm.h"

#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An exception must not travel out of a slot into Qt's event loop, so it ends here as a report
// under the given routine name. The context object drops the connection when the dialog is
// destroyed.
template <class F> void collega(QPushButton* b, QObject* contesto, const QString& routine, F azione)
{
    QObject::connect(b, &QPushButton::clicked, contesto, [routine, azione] {
        try {
            azione();
        } catch (...) {
            LogEccezione(routine);
        }
    });
}

} // namespace

TNuovoCodiceForm::TNuovoCodiceForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NuovoCodiceForm"));
    setWindowTitle(QStringLiteral("Inserimento nuovo codice fiscale"));

    auto* layout = new QVBoxLayout(this);
    auto* riga = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Codice fiscale:"), this);
    EditCodiceFiscale = new QLineEdit(this);
    EditCodiceFiscale->setObjectName(QStringLiteral("EditCodiceFiscale"));
    EditCodiceFiscale->setMaxLength(20);
    EditCodiceFiscale->setMinimumWidth(220);
    label->setBuddy(EditCodiceFiscale);
    riga->addWidget(label);
    riga->addWidget(EditCodiceFiscale, 1);
    layout->addLayout(riga);

    auto* bottoni = new QHBoxLayout;
    ButtonCreaCF = new QPushButton(QStringLiteral("Crea C.F."), this);
    ButtonCreaCF->setObjectName(QStringLiteral("ButtonCreaCF"));
    ButtonConferma = new QPushButton(QStringLiteral("Conferma"), this);
    ButtonConferma->setObjectName(QStringLiteral("ButtonConferma"));
    ButtonConferma->setDefault(true);
    ButtonAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    ButtonAnnulla->setObjectName(QStringLiteral("ButtonAnnulla"));
    bottoni->addWidget(ButtonCreaCF);
    bottoni->addStretch();
    bottoni->addWidget(ButtonConferma);
    bottoni->addWidget(ButtonAnnulla);
    layout->addLayout(bottoni);

    // Capitals as the code is typed.
    connect(EditCodiceFiscale, &QLineEdit::textEdited, this, [this](const QString& testo) {
        const QString maiuscolo = testo.toUpper();
        if (maiuscolo != testo) {
            // setText moves the cursor to the end, so its place is saved and restored for edits in
            // the middle. It does not emit textEdited, so this handler is not called again.
            const int cursore = EditCodiceFiscale->cursorPosition();
            EditCodiceFiscale->setText(maiuscolo);
            EditCodiceFiscale->setCursorPosition(cursore);
        }
    });
    collega(ButtonCreaCF, this, QStringLiteral("ButtonCreaCFClick"), [this] { ButtonCreaCFClick(); });
    collega(ButtonConferma, this, QStringLiteral("ButtonConfermaClick"), [this] { ButtonConfermaClick(); });
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

void TNuovoCodiceForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    EditCodiceFiscale->setFocus();
    raise();
    activateWindow();
}

void TNuovoCodiceForm::ButtonCreaCFClick()
{
    const auto& crea = FrameHooks().CreaCodFiscForm;
    if (!crea)
        return;
    // The builder works on a copy: when it returns false, the record and the box stay as they
    // were.
    TInfoCodiceFiscale info = FInfoCodiceFiscale;
    if (!crea(info))
        return;
    FInfoCodiceFiscale = info;
    EditCodiceFiscale->setText(info.CodiceFiscale);
    EditCodiceFiscale->setFocus();
}

void TNuovoCodiceForm::ButtonConfermaClick()
{
    FInfoCodiceFiscale.CodiceFiscale = EditCodiceFiscale->text().trimmed();
    if (FCheckCodiceFiscale) {
        // The general check lets an empty code pass: a checked new code must be there.
        if (FInfoCodiceFiscale.CodiceFiscale.isEmpty()) {
            ViewMessaggio({QStringLiteral("Codice fiscale non inserito")}, QString(), MSG_KIND_INFORMAZIONE);
            EditCodiceFiscale->setFocus();
            return;
        }
        const auto& controlla = FrameHooks().ControllaCodiceFiscale;
        // An unset hook lets the code pass. A refused code leaves the dialog open with the focus
        // back in the box.
        if (controlla && !controlla(FInfoCodiceFiscale.CodiceFiscale, false)) {
            EditCodiceFiscale->setFocus();
            return;
        }
    }
    accept();
}

bool InputNuovoCodice(TInfoCodiceFiscale& Info, bool Controlla)
{
    try {
        TNuovoCodiceForm form;
        form.EditCodiceFiscale->setText(Info.CodiceFiscale);
        // Cleared only after its code has gone into the box, so that a cancelled dialog leaves the
        // caller with an empty record.
        Info = TInfoCodiceFiscale();
        form.FInfoCodiceFiscale = Info;
        form.FCheckCodiceFiscale = Controlla;
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        Info = form.FInfoCodiceFiscale;
        return true;
    } catch (...) {
        Info = TInfoCodiceFiscale();
        LogEccezione(QStringLiteral("InputNuovoCodice"));
        return false;
    }
}
