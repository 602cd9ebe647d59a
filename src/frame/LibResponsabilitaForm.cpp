/*
 * Shows the disclaimer in a dialog with two modes and reduces the outcome to a bool. The
 * constructor creates the controls of both modes and makes visible only those the mode needs. Each
 * control closes the dialog with one click, and CreaResponsabilitaForm counts nothing but an
 * accepted result as consent.
 */
#include "frame/LibResponsabilitaForm.h"

#include "frame/LibMessaggi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The double blanks belong to the text.
const char* const TESTO_RESPONSABILITA =
    "Ogni  cura  è stata  posta nello  sviluppo e  nella verifica di questo package tuttavia: il Produttore ed il  "
    "Distributore non garantiscono che il contenuto del  programma soddisfi  le esigenze dell'utente, nè si assumono "
    "alcuna responsabilità da danni  diretti o indiretti causati dall'installazione, dall'uso  improprio  nonchè  da "
    "errori insiti nel programma stesso neppure nel caso in cui  il Produttore od il Distributore siano stati "
    "preventivamente  informati  che  tali  danni  possano verificarsi o si siano verificati. L'acquirente è  "
    "pertanto  responsabile della scelta dell'installazione e dell'utilizzo di questo programma, nonchè dei "
    "risultati ottenuti.";

TResponsabilitaForm::TResponsabilitaForm(bool scelta, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResponsabilitaForm"));
    setWindowTitle(QStringLiteral("Responsabilità"));
    auto* layout = new QVBoxLayout(this);
    // The text is a narrow literal with accented letters, so it has to be decoded as UTF-8 and
    // this source saved in that encoding.
    LabelTesto = new QLabel(QString::fromUtf8(TESTO_RESPONSABILITA), this);
    LabelTesto->setObjectName(QStringLiteral("LabelTesto"));
    // The literals join into one string without line breaks; without wrapping the label would be a
    // single very long line.
    LabelTesto->setWordWrap(true);
    LabelTesto->setMinimumWidth(460);
    layout->addWidget(LabelTesto);

    // Created without a parent: addLayout below hands it to the outer layout, and the dialog owns
    // the widgets.
    auto* riga = new QHBoxLayout;
    RadioButtonAccetto = new QRadioButton(QStringLiteral("&Accetto"), this);
    RadioButtonAccetto->setObjectName(QStringLiteral("RadioButtonAccetto"));
    RadioButtonNonAccetto = new QRadioButton(QStringLiteral("&Non accetto"), this);
    RadioButtonNonAccetto->setObjectName(QStringLiteral("RadioButtonNonAccetto"));
    ButtonChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    ButtonChiudi->setObjectName(QStringLiteral("ButtonChiudi"));
    riga->addStretch();
    riga->addWidget(RadioButtonAccetto);
    riga->addWidget(RadioButtonNonAccetto);
    riga->addWidget(ButtonChiudi);
    layout->addLayout(riga);

    RadioButtonAccetto->setVisible(scelta);
    RadioButtonNonAccetto->setVisible(scelta);
    ButtonChiudi->setVisible(!scelta);
    // Choosing is also confirming: clicked closes the dialog at once, so no further button is
    // needed in this mode.
    connect(RadioButtonAccetto, &QRadioButton::clicked, this, &QDialog::accept);
    connect(RadioButtonNonAccetto, &QRadioButton::clicked, this, &QDialog::reject);
    connect(ButtonChiudi, &QPushButton::clicked, this, &QDialog::reject);
}

bool CreaResponsabilitaForm(bool Scelta)
{
    try {
        TResponsabilitaForm form(Scelta);
        // Closing with Esc or the title bar rejects the dialog, so it counts as not accepted.
        const bool accettato = Ui().exec(form) == QDialog::Accepted;
        Ui().processEvents(false);
        return accettato;
    } catch (...) {
        // A failure to show the text also counts as not accepted.
        LogEccezione(QStringLiteral("CreaResponsabilitaForm"));
        return false;
    }
}
