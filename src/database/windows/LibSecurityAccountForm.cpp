/*
 * Creates or changes one user account. ControllaInputAccount holds the rules and knows no widgets:
 * from plain input it returns either a record ready to be saved or the first refusal with the
 * field at fault. TAccountForm loads the account named in NomeAccount when first shown, so that
 * name must be set before. It keeps the loaded record in CurrAccountData, which its handlers use
 * to bring back original values, and m_caricato keeps them quiet while the boxes are being filled.
 * On OK the input is checked, a new name is tested for duplicates and the record is saved.
 */
#include "database/windows/LibSecurityAccountForm.h"

#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Ninety days from now, as the window proposes a password expiry.
QString scadenzaProposta()
{
    // 2160 hours of 3600 seconds make 90 days: at noon on 1 March this gives 30 May.
    return DateToStr(QDateTime::currentDateTime().addSecs(2160LL * 3600).date());
}

// Ten characters are enough for a date such as 31/12/2030. The box restricts characters, not
// values: 99/99/9999 can be typed and is refused only by ControllaInputAccount. The validator
// belongs to the edit box and goes with it.
QLineEdit* campoData(QWidget* parent, const QString& nome)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    e->setMaxLength(10);
    // Typed characters other than digits and "/" are dropped.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]*")), e));
    return e;
}

// Leaves Ok at its initial value, which must stay false for ButtonOKClick to see a refusal.
TEsitoAccount rifiuto(QStringList righe, TCampoAccount campo)
{
    TEsitoAccount e;
    e.Messaggio = std::move(righe);
    e.Campo = campo;
    return e;
}

} // namespace

// Stops at the first rule broken, so the operator gets one message and one field at a time. The
// presence checks come before the length checks, so that an empty box gets its own message rather
// than the one about length.
TEsitoAccount ControllaInputAccount(const TInputAccount& in, const QDate& oggi)
{
    TAccountData d;
    d.NomeAccount = in.Nome.trimmed();
    if (d.NomeAccount.isEmpty())
        return rifiuto({QStringLiteral("Nome account non inserito")}, caNome);
    d.Tipo = in.Tipo;
    // An administrator has no account expiry and always has print rights, whatever the input says;
    // both rules are applied further down.
    const bool amministratore = d.Tipo == ACCOUNT_AMMINISTRATORE;

    // The rules work on the upper-case form because that is what is stored: "segreto1" is kept as
    // "SEGRETO1", and a confirmation typed "Segreto1" matches it.
    const QString psw = in.Password.toUpper();
    const QString conferma = in.ConfermaPassword.toUpper();
    if (psw.isEmpty())
        return rifiuto({QStringLiteral("Password non inserita")}, caPassword);
    if (conferma.isEmpty())
        return rifiuto({QStringLiteral("Conferma password non inserita")}, caConferma);
    // The 6 is written out in these messages and in the form's label, so a change of
    // MIN_LEN_PASSWORD must be carried to all of them.
    if (psw.size() < MIN_LEN_PASSWORD)
        return rifiuto({QStringLiteral("Lunghezza password non valida."), QStringLiteral("Minimo 6 caratteri")},
                       caPassword);
    if (conferma.size() < MIN_LEN_PASSWORD)
        return rifiuto(
            {QStringLiteral("Lunghezza conferma password non valida."), QStringLiteral("Minimo 6 caratteri")},
            caConferma);
    if (psw.compare(conferma, Qt::CaseInsensitive) != 0)
        return rifiuto({QStringLiteral("Password differenti")}, caPassword);
    // The password is kept scrambled through the files' code page.
    if (!Cp1252::canEncode(psw))
        return rifiuto({QStringLiteral("La password contiene caratteri non ammessi.")}, caPassword);
    d.Password = psw;

    if (in.DisabilitaScadenzaPassword) {
        // Any text left in the date box is ignored in this case, and the record carries no
        // password expiry date.
        d.DisabilitaScadenzaPassword = 1;
    } else {
        const QString testo = in.ScadenzaPassword.trimmed();
        QDate scadenza;
        if (testo.isEmpty())
            return rifiuto({QStringLiteral("Data scadenza password non assegnata")}, caScadenzaPassword);
        if (!TryStrToDate(testo, scadenza))
            return rifiuto({QStringLiteral("Data scadenza password non valida")}, caScadenzaPassword);
        // The date must lie after oggi. With oggi at 10 May, 10 May and 9 May are refused, each
        // with its own message, and 11 May is accepted.
        if (scadenza == oggi)
            return rifiuto({QStringLiteral("Data scadenza password non valida (Scade oggi)")}, caScadenzaPassword);
        if (scadenza < oggi)
            return rifiuto({QStringLiteral("Data scadenza password non valida (Già scaduta)")}, caScadenzaPassword);
        // Written back from the parsed date, so the record has one format however the operator
        // typed it.
        d.DataScadenzaPassword = DateToStr(scadenza);
        d.DisabilitaScadenzaPassword = 0;
    }

    // For an administrator the date stays unset even if the box still holds text from before the
    // type was switched. For a standard user an empty box gives an empty date, and a readable date
    // is not compared with oggi.
    if (!amministratore) {
        const QString testo = in.ScadenzaAccount.trimmed();
        QDate scadenza;
        // A date that cannot be read would be stored as none and lock the account out.
        if (!testo.isEmpty() && !TryStrToDate(testo, scadenza))
            return rifiuto({QStringLiteral("Data scadenza account non valida")}, caScadenzaAccount);
        d.DataScadenzaAccount = testo.isEmpty() ? QString() : DateToStr(scadenza);
    }
    // The condition of the choice is the whole "or": 1 for any administrator and for a standard
    // user with the box ticked, otherwise 0.
    d.DirittiDiStampa = amministratore || in.DirittiDiStampa ? 1 : 0;
    d.Descrizione = in.Descrizione;
    TEsitoAccount e;
    e.Ok = true;
    e.Dati = d;
    return e;
}

TAccountForm::TAccountForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountForm"));
    setWindowTitle(QStringLiteral("Account"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    EditNomeAccount = new QLineEdit(this);
    EditNomeAccount->setObjectName(QStringLiteral("EditNomeAccount"));
    EditNomeAccount->setMaxLength(MAX_LEN_NOME_ACCOUNT);
    form->addRow(QStringLiteral("Nome"), EditNomeAccount);

    EditTipoAccount = new QComboBox(this);
    EditTipoAccount->setObjectName(QStringLiteral("EditTipoAccount"));
    // The position is the meaning: index 0 is the administrator and index 1 the standard user for
    // LoadInfo, TipoCambiato and Input.
    EditTipoAccount->addItems({QStringLiteral("Amministratore"), QStringLiteral("Utente standard")});
    form->addRow(QStringLiteral("Tipo"), EditTipoAccount);

    EditAccountScadeIl = campoData(this, QStringLiteral("EditAccountScadeIl"));
    form->addRow(QStringLiteral("Scade il:"), EditAccountScadeIl);

    EditPsw = new QLineEdit(this);
    EditPsw->setObjectName(QStringLiteral("EditPsw"));
    EditPswConferma = new QLineEdit(this);
    EditPswConferma->setObjectName(QStringLiteral("EditPswConferma"));
    for (QLineEdit* e : {EditPsw, EditPswConferma}) {
        e->setMaxLength(MAX_LEN_PASSWORD);
        e->setEchoMode(QLineEdit::Password);
    }
    form->addRow(QStringLiteral("Password:"), EditPsw);
    form->addRow(QStringLiteral("Conferma password:"), EditPswConferma);
    form->addRow(QString(), new QLabel(QStringLiteral("Lunghezza caratteri: Min 6 Max 16"), this));
    EditShowPassword = new QCheckBox(QStringLiteral("Visualizza password"), this);
    EditShowPassword->setObjectName(QStringLiteral("EditShowPassword"));
    form->addRow(QString(), EditShowPassword);

    EditScadenzaPassword = campoData(this, QStringLiteral("EditScadenzaPassword"));
    form->addRow(QStringLiteral("Scadenza password:"), EditScadenzaPassword);
    EditDisabilitaScadenzaPassword = new QCheckBox(QStringLiteral("Disabilita scadenza password"), this);
    EditDisabilitaScadenzaPassword->setObjectName(QStringLiteral("EditDisabilitaScadenzaPassword"));
    form->addRow(QString(), EditDisabilitaScadenzaPassword);
    EditDirittiStampa = new QCheckBox(this);
    EditDirittiStampa->setObjectName(QStringLiteral("EditDirittiStampa"));
    form->addRow(QStringLiteral("Diritti di stampa:"), EditDirittiStampa);
    EditDescrizione = new QLineEdit(this);
    EditDescrizione->setObjectName(QStringLiteral("EditDescrizione"));
    EditDescrizione->setMaxLength(MAX_LEN_DESCRIZIONE_ACCOUNT);
    form->addRow(QStringLiteral("Descrizione:"), EditDescrizione);

    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Annulla"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    bottoni->addWidget(ButtonOK);
    bottoni->addWidget(ButtonCancel);
    layout->addLayout(bottoni);

    // LoadInfo sets these boxes from code, which raises the same signals as a click. Until
    // m_caricato is true the handlers do nothing, so they cannot overwrite values that are still
    // being loaded.
    connect(EditTipoAccount, &QComboBox::currentIndexChanged, this, [this] {
        if (m_caricato)
            TipoCambiato();
    });
    connect(EditDisabilitaScadenzaPassword, &QCheckBox::toggled, this, [this] {
        if (m_caricato)
            DisabilitaScadenzaCambiato();
    });
    // Needs no such guard: it changes only how the two passwords are drawn, not their text.
    connect(EditShowPassword, &QCheckBox::toggled, this, [this](bool mostra) {
        const auto modo = mostra ? QLineEdit::Normal : QLineEdit::Password;
        EditPsw->setEchoMode(modo);
        EditPswConferma->setEchoMode(modo);
    });
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        try {
            ButtonOKClick();
        } catch (...) {
            LogEccezione(QStringLiteral("ButtonOKClick"));
        }
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TAccountForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later show events leave the operator's typing alone. If loading fails, m_caricato is still
    // false and the next show event tries again.
    if (!m_caricato) {
        try {
            LoadInfo();
        } catch (...) {
            LogEccezione(QStringLiteral("LoadInfo"));
        }
    }
}

// Used both at loading and when the expiry is enabled again, so both offer the same date: the
// stored one or, if there is none, the proposal.
QString TAccountForm::scadenzaPasswordCaricata() const
{
    return CurrAccountData.DataScadenzaPassword.isEmpty() ? scadenzaProposta() : CurrAccountData.DataScadenzaPassword;
}

// Decides between change and insertion by looking the name up: an existing account is read and its
// name locked, while any other name, even an empty one, starts a new administrator with that name
// proposed. Variazione records the choice for ButtonOKClick.
void TAccountForm::LoadInfo()
{
    m_caricato = false;
    CurrAccountData = TAccountData();
    if (!NomeAccount.isEmpty() && EsisteAccount(NomeAccount)) {
        if (!LeggiAccount(NomeAccount, CurrAccountData))
            return;
        setWindowTitle(QStringLiteral("Modifica account - ") + CurrAccountData.NomeAccount);
        EditNomeAccount->setEnabled(false);
        Variazione = true;
    } else {
        setWindowTitle(QStringLiteral("Inserimento nuovo utente"));
        CurrAccountData.NomeAccount = NomeAccount;
        CurrAccountData.Tipo = ACCOUNT_AMMINISTRATORE;
        Variazione = false;
    }
    // Only ACCOUNT_UTENTE_STANDARD counts as standard; any other stored type is shown and handled
    // as administrator.
    const bool standard = CurrAccountData.Tipo == ACCOUNT_UTENTE_STANDARD;
    EditNomeAccount->setText(CurrAccountData.NomeAccount);
    EditTipoAccount->setCurrentIndex(standard ? 1 : 0);
    EditAccountScadeIl->setText(standard ? CurrAccountData.DataScadenzaAccount : QString());
    EditAccountScadeIl->setEnabled(standard);
    EditPsw->setText(CurrAccountData.Password);
    EditPswConferma->setText(CurrAccountData.Password);
    EditShowPassword->setChecked(false);
    const bool disabilitata = CurrAccountData.DisabilitaScadenzaPassword != 0;
    EditDisabilitaScadenzaPassword->setChecked(disabilitata);
    EditScadenzaPassword->setText(disabilitata ? QString() : scadenzaPasswordCaricata());
    EditScadenzaPassword->setEnabled(!disabilitata);
    // Shown ticked and locked for an administrator, in line with what ControllaInputAccount will
    // store.
    EditDirittiStampa->setChecked(!standard || CurrAccountData.DirittiDiStampa != 0);
    EditDirittiStampa->setEnabled(standard);
    EditDescrizione->setText(CurrAccountData.Descrizione);
    // Set last, once every box is filled: from here on changes come from the operator and the
    // handlers may react.
    m_caricato = true;
}

// Going back to standard restores the print rights of the loaded record, not the last tick. With
// stored rights 0, switching to administrator shows the box ticked, and switching back shows it
// clear again.
void TAccountForm::TipoCambiato()
{
    const bool standard = EditTipoAccount->currentIndex() == 1;
    EditAccountScadeIl->setEnabled(standard);
    if (standard) {
        EditDirittiStampa->setChecked(CurrAccountData.DirittiDiStampa != 0);
        EditDirittiStampa->setEnabled(true);
    } else {
        EditDirittiStampa->setChecked(true);
        EditDirittiStampa->setEnabled(false);
    }
}

// A date typed before ticking the box is not remembered; unticking brings back the loaded or
// proposed one.
void TAccountForm::DisabilitaScadenzaCambiato()
{
    if (EditDisabilitaScadenzaPassword->isChecked()) {
        EditScadenzaPassword->clear();
        EditScadenzaPassword->setEnabled(false);
    } else {
        EditScadenzaPassword->setText(scadenzaPasswordCaricata());
        EditScadenzaPassword->setEnabled(true);
    }
}

// Takes the texts as they stand, disabled boxes included. Trimming and deciding what counts are
// left to ControllaInputAccount.
TInputAccount TAccountForm::Input() const
{
    TInputAccount in;
    in.Nome = EditNomeAccount->text();
    in.Tipo = EditTipoAccount->currentIndex() == 1 ? ACCOUNT_UTENTE_STANDARD : ACCOUNT_AMMINISTRATORE;
    in.ScadenzaAccount = EditAccountScadeIl->text();
    in.Password = EditPsw->text();
    in.ConfermaPassword = EditPswConferma->text();
    in.DisabilitaScadenzaPassword = EditDisabilitaScadenzaPassword->isChecked();
    in.ScadenzaPassword = EditScadenzaPassword->text();
    in.DirittiDiStampa = EditDirittiStampa->isChecked();
    in.Descrizione = EditDescrizione->text();
    return in;
}

void TAccountForm::ButtonOKClick()
{
    const TEsitoAccount esito = ControllaInputAccount(Input());
    if (!esito.Ok) {
        ViewMessaggio(esito.Messaggio, QString(), MSG_KIND_INFORMAZIONE);
        QWidget* campo = nullptr;
        switch (esito.Campo) {
        case caNome: campo = EditNomeAccount; break;
        case caPassword: campo = EditPsw; break;
        case caConferma: campo = EditPswConferma; break;
        case caScadenzaPassword: campo = EditScadenzaPassword; break;
        case caScadenzaAccount: campo = EditAccountScadeIl; break;
        case caNessuno: break;
        }
        // A disabled box cannot take the focus, as with the name while an existing account is
        // being changed.
        if (campo && campo->isEnabled())
            campo->setFocus();
        return;
    }
    // Only an insertion can clash with another account; in a change the name is expected to exist.
    // The trimmed name is tested, the same one that would be saved.
    if (!Variazione && EsisteAccount(esito.Dati.NomeAccount)) {
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione."),
                       QStringLiteral("Esiste già un account con questo nome")},
                      QString(), MSG_KIND_INFORMAZIONE);
        EditNomeAccount->setFocus();
        return;
    }
    TAccountData dati = esito.Dati;
    // A change keeps the stored name (its box is disabled).
    if (Variazione)
        dati.NomeAccount = CurrAccountData.NomeAccount;
    // The window closes only if saving succeeded; otherwise it stays open with everything typed.
    if (SalvaAccount(dati))
        accept();
}

bool OpenAccountForm(const QString& Nome, QString& NomeNuovo)
{
    // Cleared first, so that after a cancel or an exception the caller does not find an old name
    // in it.
    NomeNuovo.clear();
    try {
        TAccountForm form;
        form.NomeAccount = Nome;
        if (Ui().exec(form) == QDialog::Rejected)
            return false;
        // The form is a local object and its boxes outlive exec, so the name can still be read.
        // Trimming it as ControllaInputAccount does makes it equal to the name saved for a new
        // account.
        NomeNuovo = form.EditNomeAccount->text().trimmed();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("OpenAccountForm"));
        return false;
    }
}
