/*
 * Shows the operator accounts in a list and lets them be added, changed, renamed and removed,
 * after an administrator's login where one is required. OpenAccountsManagerForm does the login and
 * then runs the window modally. The actions work on the name in the first column of the current
 * row, call the account window or the account functions, and finish by reading the whole list
 * again through AggiornaTreeListAccount. The rows are therefore just a picture of the table, and
 * the name is what links a row to its account.
 */
#include "database/windows/LibSecurityManagerForm.h"

#include "database/engine/LibDBApi.h"
#include "database/windows/LibSecurityAccountForm.h"
#include "database/engine/LibSecurityGlobals.h"
#include "database/windows/LibSecurityLoginForm.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Any value other than the two known types, such as one left unset, is shown as "Non assegnato"
// instead of failing.
QString testoTipo(int tipo)
{
    switch (tipo) {
    case ACCOUNT_AMMINISTRATORE: return QStringLiteral("Amministratore");
    case ACCOUNT_UTENTE_STANDARD: return QStringLiteral("Utente standard");
    default: return QStringLiteral("Non assegnato");
    }
}

// Null and blank both mean that there is no expiry; other text is shown as stored, without being
// read as a date.
QString testoScadenza(const TField& campo)
{
    const QString testo = campo.IsNull() ? QString() : campo.AsString().trimmed();
    return testo.isEmpty() ? QStringLiteral("Nessuna scadenza") : testo;
}

} // namespace

TAccountsManagerForm::TAccountsManagerForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountsManagerForm"));
    setWindowTitle(QStringLiteral("Accounts Manager"));
    resize(820, 480);
    auto* layout = new QVBoxLayout(this);

    auto* barra = new QGroupBox(QStringLiteral("Accounts"), this);
    barra->setObjectName(QStringLiteral("BarAccounts"));
    auto* barraLayout = new QHBoxLayout(barra);
    auto bottone = [&](const QString& nome, const QString& testo, QStyle::StandardPixmap icona) {
        return CreaPulsanteBarra(barra, nome, testo, icona);
    };
    ButtonAggiungi = bottone(QStringLiteral("ButtonAggiungi"), QStringLiteral("Aggiungi"), QStyle::SP_FileDialogNewFolder);
    ButtonModifica = bottone(QStringLiteral("ButtonModifica"), QStringLiteral("Modifica"), QStyle::SP_FileDialogDetailedView);
    ButtonRinomina = bottone(QStringLiteral("ButtonRinomina"), QStringLiteral("Rinomina"), QStyle::SP_FileLinkIcon);
    auto* separatore = new QFrame(barra);
    separatore->setFrameShape(QFrame::VLine);
    barraLayout->addWidget(separatore);
    ButtonElimina = bottone(QStringLiteral("ButtonElimina"), QStringLiteral("Elimina"), QStyle::SP_TrashIcon);
    barraLayout->addStretch();
    layout->addWidget(barra);

    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = LabelHeader->font();
    f.setBold(true);
    LabelHeader->setFont(f);
    layout->addWidget(LabelHeader);

    auto* banda = new QLabel(QStringLiteral("Elenco utenti"), this);
    banda->setAlignment(Qt::AlignCenter);
    banda->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(banda);
    TreeListAccount = new QTreeWidget(this);
    TreeListAccount->setObjectName(QStringLiteral("TreeListAccount"));
    TreeListAccount->setRootIsDecorated(false);
    // Cells are not edited in place, which leaves the double click free to open the account
    // window.
    TreeListAccount->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeListAccount->setHeaderLabels({QStringLiteral("Nome account"), QStringLiteral("Tipo"),
                                      QStringLiteral("Descrizione"), QStringLiteral("L'account scade il"),
                                      QStringLiteral("Scadenza password"), QStringLiteral("Diritti di stampa")});
    layout->addWidget(TreeListAccount, 1);

    // Ties a button to a method through a member pointer, so the exception handling is written
    // once; routine is the name that goes to the log. The inner lambda copies routine and azione
    // because it outlives the constructor.
    auto collega = [this](QToolButton* b, const QString& routine, void (TAccountsManagerForm::*azione)()) {
        connect(b, &QToolButton::clicked, this, [this, routine, azione] {
            try {
                (this->*azione)();
            } catch (...) {
                LogEccezione(routine);
            }
        });
    };
    collega(ButtonAggiungi, QStringLiteral("AggiungiAccount"), &TAccountsManagerForm::AggiungiAccount);
    collega(ButtonModifica, QStringLiteral("ModificaAccount"), &TAccountsManagerForm::ModificaAccount);
    collega(ButtonRinomina, QStringLiteral("RinominaAccount"), &TAccountsManagerForm::RinominaAccount);
    collega(ButtonElimina, QStringLiteral("EliminaAccount"), &TAccountsManagerForm::EliminaAccount);
    // The double-clicked row is also the current one, so ModificaAccount can find the name through
    // NomeSelezionato without using the signal's item.
    connect(TreeListAccount, &QTreeWidget::itemDoubleClicked, this, [this] {
        try {
            ModificaAccount();
        } catch (...) {
            LogEccezione(QStringLiteral("ModificaAccount"));
        }
    });
}

void TAccountsManagerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_caricato) {
        // Later shows keep the list as it is; after this first load the actions refresh it.
        m_caricato = true;
        AggiornaTreeListAccount(QString());
    }
}

// Rebuilds all rows from the accounts table, then chooses the row to focus. Painting is off while
// the rows are replaced, and both the normal path and the catch turn it back on, otherwise the
// list would stay frozen.
void TAccountsManagerForm::AggiornaTreeListAccount(const QString& NomeAccount)
{
    TUniTable* t = nullptr;
    TreeListAccount->setUpdatesEnabled(false);
    try {
        TreeListAccount->clear();
        // When the check or the opening fails, t stays null: the list is left empty, the heading
        // says (0) and no row is chosen.
        if (CheckTabellaAccounts())
            t = ApriTabella(QString::fromLatin1(TABELLA_ACCOUNTS), QStringLiteral("Lettura accounts in corso..."), true,
                            false, true, false);
        if (t) {
            for (t->First(); !t->Eof(); t->Next()) {
                // Built with the tree as parent, the item is appended to it and owned by it, so
                // clear() deletes it at the next reload.
                auto* riga = new QTreeWidgetItem(TreeListAccount);
                // Column 0 is more than display: NomeSelezionato returns this text and the actions
                // use it as the account's key.
                riga->setText(0, t->FieldByName(QStringLiteral("key1")).AsString().trimmed());
                riga->setText(1, testoTipo(t->FieldByName(QStringLiteral("tipoaccount")).AsInteger()));
                riga->setText(2, t->FieldByName(QStringLiteral("descrizione")).AsString());
                riga->setText(3, testoScadenza(t->FieldByName(QStringLiteral("scadenzaaccount"))));
                riga->setText(4, testoScadenza(t->FieldByName(QStringLiteral("scadenzapsw"))));
                riga->setText(5, t->FieldByName(QStringLiteral("dirittidistampa")).AsInteger() != 0 ? QStringLiteral("Si")
                                                                                                     : QStringLiteral("No"));
            }
            UnlockTabella(t);
        }
        LabelHeader->setText(QStringLiteral(" Elenco accounts (") + IntToStr(TreeListAccount->topLevelItemCount())
                             + QLatin1Char(')'));
        TreeListAccount->setUpdatesEnabled(true);
        TreeListAccount->setFocus();
        // The first row is the fallback. With rows "Anna" and "Luca", asking for "luca" selects
        // the second because case is ignored; asking for "Marco" or for an empty name leaves
        // "Anna". An empty list gives no selection.
        QTreeWidgetItem* scelta = TreeListAccount->topLevelItemCount() > 0 ? TreeListAccount->topLevelItem(0) : nullptr;
        if (!NomeAccount.isEmpty()) {
            for (int i = 0; i < TreeListAccount->topLevelItemCount(); ++i)
                if (TreeListAccount->topLevelItem(i)->text(0).compare(NomeAccount, Qt::CaseInsensitive) == 0)
                    scelta = TreeListAccount->topLevelItem(i);
        }
        if (scelta)
            TreeListAccount->setCurrentItem(scelta);
    } catch (...) {
        if (t)
            UnlockTabella(t);
        TreeListAccount->setUpdatesEnabled(true);
        LogEccezione(QStringLiteral("AggiornaTreeListAccount"));
    }
}

// An empty result means no current row, and the methods that need an account then return without
// doing anything.
QString TAccountsManagerForm::NomeSelezionato() const
{
    const QTreeWidgetItem* riga = TreeListAccount->currentItem();
    return riga ? riga->text(0) : QString();
}

void TAccountsManagerForm::AggiungiAccount()
{
    QString nuovo;
    OpenAccountForm(QString(), nuovo);
    // If the account window was cancelled, nuovo is empty and the focus goes to the first row;
    // otherwise it goes to the new account.
    AggiornaTreeListAccount(nuovo);
}

void TAccountsManagerForm::ModificaAccount()
{
    const QString nome = NomeSelezionato();
    if (nome.isEmpty())
        return;
    QString nuovo;
    OpenAccountForm(nome, nuovo);
    // The list is read again even after a cancel, which costs a reload but puts the focus back on
    // the same account.
    AggiornaTreeListAccount(nome);
}

void TAccountsManagerForm::EliminaAccount()
{
    const QString nome = NomeSelezionato();
    if (nome.isEmpty())
        return;
    // Only "Conferma" removes: closing the question removes nothing.
    const int risposta = ViewQueryMessaggioRighe(
        {QStringLiteral("Procedere con la rimozione dell'account: ") + nome + QLatin1Char('?')}, QString(),
        MSG_KIND_ATTENZIONE, {BTN_OK, BTN_ANNULLA}, BTN_OK, {QStringLiteral("Conferma"), QStringLiteral("Annulla")});
    if (risposta != MR_OK)
        return;
    CancellaAccount(nome);
    // The removed name can no longer be found, so the first row is asked for.
    AggiornaTreeListAccount(QString());
}

// Asks for the new name, checks it from the cheapest test to the one that needs the table, and
// then renames. The leading :: of the final call picks the free function; without it the name
// would mean this method, which takes no arguments.
void TAccountsManagerForm::RinominaAccount()
{
    const QString vecchio = NomeSelezionato();
    if (vecchio.isEmpty())
        return;
    QString nuovo;
    const int risposta = ViewInputMessaggio(
        QStringLiteral("Rinomina account da \"") + vecchio + QStringLiteral("\" a"), QString(), nuovo, INPUT_EDIT, {},
        MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, BTN_OK);
    if (risposta != MR_OK)
        return;
    // Trimmed before the checks, so a name of blanks counts as empty and outer blanks do not count
    // towards the length.
    nuovo = nuovo.trimmed();
    // Names are compared without regard to case, so going from "anna" to "Anna" counts as no
    // change and is refused.
    if (nuovo.isEmpty() || nuovo.compare(vecchio, Qt::CaseInsensitive) == 0) {
        ViewMessaggio({QStringLiteral("Nuovo nome account non valido")}, QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // A name of exactly MAX_LEN_NOME_ACCOUNT characters is still accepted.
    if (nuovo.size() > MAX_LEN_NOME_ACCOUNT) {
        ViewMessaggio({QStringLiteral("Nuovo nome account non valido"),
                       QStringLiteral("Massimo %1 caratteri").arg(IntToStr(MAX_LEN_NOME_ACCOUNT))},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (EsisteAccount(nuovo)) {
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione."),
                       QStringLiteral("Esiste già un account con questo nome")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    ::RinominaAccount(vecchio, nuovo);
    // The old name is gone from the table, so the row is looked up by the new one.
    AggiornaTreeListAccount(nuovo);
}

void OpenAccountsManagerForm(int Modo)
{
    try {
        const QString proposto = PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount;
        // With no administrator on record nobody could pass the login, so the window opens
        // directly and a first one can be added. Any Modo other than 0 skips the login as well.
        if (Modo == 0 && GetNumeroAmministratori() > 0) {
            QString nome;
            // False hides "Gestione accounts" in the login, so the manager cannot be opened again
            // from within its own login.
            AccountLoginForm(proposto, false, nome);
            // An empty name means that the login was cancelled or failed, and the manager stays
            // closed without a further message.
            if (nome.isEmpty())
                return;
            // The login only establishes which account it is; its type is tested separately, and a
            // standard user is told why the window does not open.
            if (GetTipoAccount(nome) != ACCOUNT_AMMINISTRATORE) {
                ViewMessaggio({QStringLiteral("Per accedere alla gestione account è necessario avere i diritti di "
                                              "amministratore")},
                              QString(), MSG_KIND_INFORMAZIONE);
                return;
            }
        }
        // The form lives on the stack: exec blocks until it closes, and it is destroyed on return.
        TAccountsManagerForm form;
        PosizionaForm(&form, true, true);
        Ui().exec(form);
    } catch (...) {
        LogEccezione(QStringLiteral("OpenAccountsManagerForm"));
    }
}
