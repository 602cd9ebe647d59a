/*
 * A modal login: the operator picks or types an account name, gives the password, and the dialog
 * is accepted once ButtonOkClick finds a live, existing account whose password matches.
 * AccountLoginForm is the way in: it proposes a name, runs the dialog and copies the chosen name
 * out on acceptance. LoadInfo fills the list on the first show and again after the accounts
 * manager closes, keeping the text in the name box. A change of name goes through NomeCambiato,
 * which decides whether a password can be typed.
 */
#include "database/windows/LibSecurityLoginForm.h"

#include "database/engine/LibSecurityGlobals.h"
#include "database/windows/LibSecurityManagerForm.h"
#include "frame/LibMessaggi.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAccountLoginForm::TAccountLoginForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountLoginForm"));
    setWindowTitle(QStringLiteral("Account login"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    EditNomeAccount = new QComboBox(this);
    EditNomeAccount->setObjectName(QStringLiteral("EditNomeAccount"));
    // A name may be typed freely, but NoInsert keeps it from being added to the list when Enter is
    // pressed.
    EditNomeAccount->setEditable(true);
    EditNomeAccount->setInsertPolicy(QComboBox::NoInsert);
    EditNomeAccount->setMinimumWidth(200);
    form->addRow(QStringLiteral("Nome account"), EditNomeAccount);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), EditPassword);

    auto* bottoni = new QHBoxLayout;
    ButtonGestioneAccounts = new QPushButton(QStringLiteral("Gestione accounts"), this);
    ButtonGestioneAccounts->setObjectName(QStringLiteral("ButtonGestioneAccounts"));
    ButtonOk = new QPushButton(QStringLiteral("Conferma"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    bottoni->addWidget(ButtonGestioneAccounts);
    bottoni->addStretch();
    bottoni->addWidget(ButtonOk);
    layout->addLayout(bottoni);

    // Enter is handled by the boxes themselves.
    ButtonOk->setAutoDefault(false);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in the name box
    // could press one of them instead of moving to the password.
    ButtonGestioneAccounts->setAutoDefault(false);
    EditNomeAccount->installEventFilter(this);
    EditPassword->installEventFilter(this);

    // The slots catch everything themselves because Qt does not support exceptions passing through
    // its signal and event code.
    connect(EditNomeAccount, &QComboBox::currentTextChanged, this, [this] {
        try {
            NomeCambiato();
        } catch (...) {
            LogEccezione(QStringLiteral("EditNomeAccountChange"));
        }
    });
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        try {
            ButtonOkClick();
        } catch (...) {
            LogEccezione(QStringLiteral("ButtonOkClick"));
        }
    });
    connect(ButtonGestioneAccounts, &QPushButton::clicked, this, [this] {
        try {
            ButtonGestioneAccountsClick();
        } catch (...) {
            LogEccezione(QStringLiteral("ButtonGestioneAccountsClick"));
        }
    });
}

void TAccountLoginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_caricato) {
        // Set before loading, so hiding and showing the window again does not refill the list.
        m_caricato = true;
        LoadInfo();
    }
}

bool TAccountLoginForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the name box moves to the password; in the password box it clicks "Conferma", so
    // the slot's exception handling applies there too. Returning true consumes the key, and the
    // dialog never sees it.
    if (event->type() == QEvent::KeyPress) {
        const int tasto = static_cast<QKeyEvent*>(event)->key();
        if (tasto == Qt::Key_Return || tasto == Qt::Key_Enter) {
            if (watched == EditNomeAccount) {
                EditPassword->setFocus();
                return true;
            }
            if (watched == EditPassword) {
                ButtonOk->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAccountLoginForm::LoadInfo()
{
    try {
        const QString nome = EditNomeAccount->currentText();
        // Emptying and refilling the box would otherwise run NomeCambiato on passing texts; it is
        // called once by hand when the final text is back.
        EditNomeAccount->blockSignals(true);
        EditNomeAccount->clear();
        if (const auto lista = GetListaAccounts())
            EditNomeAccount->addItems(*lista);
        // Adding items to an empty combo box makes the first one current, so the earlier text,
        // even an empty one, has to be put back.
        EditNomeAccount->setEditText(nome);
        EditNomeAccount->blockSignals(false);
        NomeCambiato();
        // With a name already there only the password is missing, so the cursor goes to it, unless
        // an expired account has disabled the box.
        if (!nome.isEmpty() && EditPassword->isEnabled())
            EditPassword->setFocus();
    } catch (...) {
        EditNomeAccount->blockSignals(false);
        LogEccezione(QStringLiteral("LoadInfo"));
    }
}

void TAccountLoginForm::NomeCambiato()
{
    if (AccountScaduto(EditNomeAccount->currentText().trimmed())) {
        // An expired account cannot log in: what was typed is wiped and the box stays disabled
        // until another name is given.
        EditPassword->clear();
        EditPassword->setEnabled(false);
    } else {
        EditPassword->setEnabled(true);
    }
}

void TAccountLoginForm::ButtonOkClick()
{
    const QString nome = EditNomeAccount->currentText().trimmed();
    // Returns void, so "return informa(...)" shows the message, puts the cursor back on the name
    // and ends the check.
    auto informa = [this](const QString& testo) {
        ViewMessaggio({testo}, QString(), MSG_KIND_INFORMAZIONE);
        EditNomeAccount->setFocus();
    };
    if (AccountScaduto(nome))
        return informa(QStringLiteral("Account scaduto"));
    if (nome.isEmpty())
        return informa(QStringLiteral("Nome account non assegnato"));
    if (!EsisteAccount(nome))
        return informa(QStringLiteral("Nome account non trovato"));
    const QString digitata = EditPassword->text();
    const QString registrata = GetPasswordAccount(nome);
    // A password that cannot be read back matches nothing, not even an empty one.
    if (!registrata.isEmpty() && digitata.compare(registrata, Qt::CaseInsensitive) == 0) {
        accept();
        return;
    }
    ViewMessaggio({QStringLiteral("Password non valida")}, QString(), MSG_KIND_INFORMAZIONE);
    EditPassword->setFocus();
}

void TAccountLoginForm::ButtonGestioneAccountsClick()
{
    OpenAccountsManagerForm(0);
    // The manager may have added, renamed or removed accounts, so the list is read again.
    LoadInfo();
}

void AccountLoginForm(const QString& Nome, bool MostraGestione, QString& NomeScelto)
{
    // Cleared first, so that cancelling or an exception leaves the caller with an empty name.
    NomeScelto.clear();
    try {
        TAccountLoginForm form;
        // Must precede exec: the first show runs LoadInfo, which takes the proposed name from this
        // box.
        form.EditNomeAccount->setEditText(Nome);
        form.EditPassword->clear();
        form.ButtonGestioneAccounts->setVisible(MostraGestione);
        if (Ui().exec(form) == QDialog::Accepted)
            NomeScelto = form.EditNomeAccount->currentText().trimmed();
    } catch (...) {
        LogEccezione(QStringLiteral("AccountLoginForm"));
    }
}
