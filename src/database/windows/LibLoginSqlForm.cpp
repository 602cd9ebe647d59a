/*
 * Lets the operator pick a database server and login, and proves the choice with a real connection
 * before anything is kept. The caller's settings are copied into the form's DBParams before it is
 * shown, because the first show event runs Avvia, which fills the boxes from them. From then on
 * the boxes hold the working state: RegolaLogin switches them between the default login and the
 * operator's own, and Connetti reads them back. DBParams changes only once the checks and
 * connections have succeeded, and LoginSQLServer copies it to the caller only after the dialog is
 * accepted.
 */
#include "database/windows/LibLoginSqlForm.h"

#include "database/engine/DBError.h"
#include "database/engine/LibDB.h"
#include "database/engine/UniConnection.h"
#include "frame/LibForms.h"
#include "frame/LibHooks.h"
#include "frame/LibImpostazioni.h"
#include "frame/LibMessaggi.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label states which filter is in force, so the toggled handler swaps these two texts with the
// tick.
const QString kSoloTrevul = QStringLiteral("Visualizza solo istanze: TREVUL");
const QString kTutte = QStringLiteral("Visualizza tutte le istanze");

// The server box fills its list each time it drops down (also while the list is empty).
class TComboServer : public QComboBox {
public:
    TComboServer(QWidget* parent, std::function<void()> primaDiAprire)
        : QComboBox(parent), m_primaDiAprire(std::move(primaDiAprire))
    {
    }
    // The list is refilled before the base class opens it, so the popup is laid out with the new
    // names. A failing search is logged here, since an exception must not travel up into Qt's
    // event handling, and the popup then opens all the same.
    void showPopup() override
    {
        try {
            m_primaDiAprire();
        } catch (...) {
            LogEccezione(QStringLiteral("EditServer"));
        }
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_primaDiAprire;
};

} // namespace

// Order and duplicates are kept. With the filter, "pc1-trevul" passes because its last six
// characters match in upper case, while "TREVUL2" gives "REVUL2" and is dropped; a name shorter
// than six characters cannot match.
QStringList FiltraIstanze(const QStringList& nomi, bool soloTrevul)
{
    if (!soloTrevul)
        return nomi;
    QStringList out;
    for (const QString& n : nomi)
        if (n.right(6).toUpper() == QLatin1String("TREVUL"))
            out << n;
    return out;
}

TLoginSQLForm::TLoginSQLForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginSQLForm"));
    setWindowTitle(QStringLiteral("Selezione del server"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // a fixed window of its content's size: the lines stay together
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (const QString& riga : {QStringLiteral("Digitare il nome del server oppure selezionarlo nell'elenco a discesa"),
                                QStringLiteral("Il nome server è composto da due parti: nome computer + porta."),
                                QStringLiteral("Es. NomeComputer:5432 oppure 192.168.1.1:5432; vuoto: database locale")}) {
        auto* l = new QLabel(riga, this);
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    auto* form = new QFormLayout;
    layout->addLayout(form);
    EditServer = new TComboServer(this, [this] { AggiornaElencoServer(); });
    EditServer->setObjectName(QStringLiteral("EditServer"));
    EditServer->setEditable(true);
    // Without this, pressing Enter on a typed name could add it to the list, which is meant to
    // hold only the names found by the search.
    EditServer->setInsertPolicy(QComboBox::NoInsert);
    EditServer->setMinimumWidth(260);
    form->addRow(QStringLiteral("Nome server:"), EditServer);
    CheckBoxIstanzeTrevul = new QCheckBox(kSoloTrevul, this);
    CheckBoxIstanzeTrevul->setObjectName(QStringLiteral("CheckBoxIstanzeTrevul"));
    form->addRow(QString(), CheckBoxIstanzeTrevul);
    CheckBoxModificaLogin = new QCheckBox(QStringLiteral("Modifica parametri di accesso al database"), this);
    CheckBoxModificaLogin->setObjectName(QStringLiteral("CheckBoxModificaLogin"));
    form->addRow(QString(), CheckBoxModificaLogin);
    EditAutent = new QComboBox(this);
    EditAutent->setObjectName(QStringLiteral("EditAutent"));
    // The order counts: index 0 is read as auWindows and index 1 as auServer in RegolaLogin,
    // AbilitaCredenziali and Connetti.
    EditAutent->addItems({QStringLiteral("Autenticazione del sistema operativo"),
                           QStringLiteral("Autenticazione con utente e password")});
    form->addRow(QStringLiteral("Autenticazione:"), EditAutent);
    EditUsername = new QLineEdit(this);
    EditUsername->setObjectName(QStringLiteral("EditUsername"));
    form->addRow(QStringLiteral("Nome utente:"), EditUsername);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password:"), EditPassword);
    CheckBoxSavePassword = new QCheckBox(QStringLiteral("Salva password"), this);
    CheckBoxSavePassword->setObjectName(QStringLiteral("CheckBoxSavePassword"));
    form->addRow(QString(), CheckBoxSavePassword);

    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    ButtonConnetti = new QPushButton(QStringLiteral("Connetti"), this);
    ButtonConnetti->setObjectName(QStringLiteral("ButtonConnetti"));
    ButtonConnetti->setDefault(true);
    ButtonTest = new QPushButton(QStringLiteral("Test connessione"), this);
    ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
    ButtonAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    ButtonAnnulla->setObjectName(QStringLiteral("ButtonAnnulla"));
    for (QPushButton* b : {ButtonConnetti, ButtonTest, ButtonAnnulla})
        bottoni->addWidget(b);
    layout->addLayout(bottoni);

    // Wraps a handler so that an exception ends in the log under the routine's name instead of
    // crossing Qt's signal code. Both captures are copies, because the wrapper outlives this
    // constructor. It takes no arguments, so whatever the signal carries is dropped.
    auto guardato = [](const QString& routine, auto azione) {
        return [routine, azione] {
            try {
                azione();
            } catch (...) {
                LogEccezione(routine);
            }
        };
    };
    connect(CheckBoxModificaLogin, &QCheckBox::toggled, this,
            guardato(QStringLiteral("CheckBoxModificaLoginClick"), [this] { RegolaLogin(CheckBoxModificaLogin->isChecked()); }));
    // The login typed stays when the kind of login changes: what is shown is what
    // "Connetti" tries and what is kept.
    connect(EditAutent, &QComboBox::currentIndexChanged, this, guardato(QStringLiteral("EditAutentChange"), [this] {
                // With the box unticked the credentials stay disabled whatever the kind of login,
                // so there is nothing to adjust.
                if (CheckBoxModificaLogin->isChecked())
                    AbilitaCredenziali();
            }));
    connect(CheckBoxIstanzeTrevul, &QCheckBox::toggled, this,
            [this](bool solo) { CheckBoxIstanzeTrevul->setText(solo ? kSoloTrevul : kTutte); });
    connect(ButtonConnetti, &QPushButton::clicked, this, guardato(QStringLiteral("Connetti"), [this] { Connetti(false); }));
    connect(ButtonTest, &QPushButton::clicked, this, guardato(QStringLiteral("Connetti"), [this] { Connetti(true); }));
    connect(ButtonAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // Enter anywhere in the window is "Connetti".
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Receives the key presses of the child widgets hooked at the end of the constructor. The
// drop-down list is left out so that Enter there still picks the highlighted name. Key_Return is
// the main key, Key_Enter the one on the keypad.
bool TLoginSQLForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched != EditServer->view()) {
        const int tasto = static_cast<QKeyEvent*>(event)->key();
        if (tasto == Qt::Key_Return || tasto == Qt::Key_Enter) {
            ButtonConnetti->click();
            // Swallows the key; passed on, it could also reach the dialog's own default-button
            // handling and press "Connetti" a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLoginSQLForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_avviato) {
        // A window can get several show events; only the first may fill the boxes, or typed values
        // would be lost. The flag is set before the call because Avvia processes pending events
        // and could be entered again.
        m_avviato = true;
        Avvia();
    }
}

void TLoginSQLForm::Avvia()
{
    CheckBoxIstanzeTrevul->setChecked(true);
    CheckBoxIstanzeTrevul->setText(kSoloTrevul);
    EditServer->setEditText(DBParams.Server);
    // Blocked so that RegolaLogin runs once, through the direct call below. That call is needed
    // anyway: when the stored value equals the box's present state, no toggled signal would come.
    CheckBoxModificaLogin->blockSignals(true);
    CheckBoxModificaLogin->setChecked(DBParams.LoginModificato);
    CheckBoxModificaLogin->blockSignals(false);
    RegolaLogin(DBParams.LoginModificato);
    ButtonConnetti->setFocus();
    Ui().processEvents(false);
    raise();
}

// Shows either the default login, greyed, or one the operator can edit. The first time, an
// editable login comes from DBParams if one was stored there; later it comes from m_digitato,
// where unticking the box had put it. Signals of EditAutent are held back meanwhile, so that its
// handler does not act on half-filled boxes.
void TLoginSQLForm::RegolaLogin(bool attivo)
{
    EditAutent->blockSignals(true);
    if (!attivo) {
        // what was typed comes back if the box is ticked again
        if (m_loginMostrato && EditAutent->isEnabled())
            m_digitato = {EditAutent->currentIndex(), EditUsername->text(), EditPassword->text(),
                          CheckBoxSavePassword->isChecked(), true};
        // The boxes are greyed but Connetti still reads them, so the default login must really be
        // written into them, not just implied.
        EditAutent->setCurrentIndex(1);
        EditUsername->setText(UTENTE_PREDEFINITO_DB);
        EditPassword->setText(PasswordPredefinitaDB());
        CheckBoxSavePassword->setChecked(false);
    } else if (!m_loginMostrato && DBParams.LoginModificato) {
        // Only auWindows selects index 0; any other stored value shows as the login with user and
        // password.
        EditAutent->setCurrentIndex(DBParams.Authentication == auWindows ? 0 : 1);
        EditUsername->setText(DBParams.Username);
        EditPassword->setText(DBParams.Password);
        CheckBoxSavePassword->setChecked(DBParams.SalvaPassword);
    } else if (m_digitato.valido) {
        EditAutent->setCurrentIndex(m_digitato.autenticazione);
        EditUsername->setText(m_digitato.utente);
        EditPassword->setText(m_digitato.password);
        CheckBoxSavePassword->setChecked(m_digitato.salva);
    }
    // otherwise the login shown until now is where the operator starts from, "Salva
    // password" as cleared above: ticked for the operator, the first click would clear it
    m_loginMostrato = true;
    EditAutent->blockSignals(false);
    // This state doubles as a memory: the next call saves the boxes to m_digitato only if
    // EditAutent is still enabled. Unticking twice in a row therefore cannot overwrite the typed
    // login with the defaults.
    EditAutent->setEnabled(attivo);
    if (attivo)
        AbilitaCredenziali();
    else
        for (QWidget* w : std::initializer_list<QWidget*>{EditUsername, EditPassword, CheckBoxSavePassword})
            w->setEnabled(false);
}

// Only index 1 opens the three boxes. Their contents are left alone, so switching the kind of
// login back and forth loses nothing.
void TLoginSQLForm::AbilitaCredenziali()
{
    const bool server = EditAutent->currentIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{EditUsername, EditPassword, CheckBoxSavePassword})
        w->setEnabled(server);
}

void TLoginSQLForm::AggiornaElencoServer()
{
    ImpostaCursore();
    // Clearing the box empties its text, and adding names to an empty box selects the first one.
    // What the operator typed is therefore set aside here and put back after the refill.
    const QString testo = EditServer->currentText();
    // The search is an optional hook; when none is installed the list is simply empty and the name
    // must be typed.
    const QStringList trovati = FrameHooks().CercaServerSQL ? FrameHooks().CercaServerSQL() : QStringList();
    EditServer->blockSignals(true);
    EditServer->clear();
    EditServer->addItems(FiltraIstanze(trovati, CheckBoxIstanzeTrevul->isChecked()));
    EditServer->setEditText(testo);
    EditServer->blockSignals(false);
    RipristinaCursore();
}

// Works in stages, each of which can stop with the window still open: read the server name, check
// the login boxes, try a connection, then, unless this is only a test, connect through TUniDB, ask
// about an existing database and store the settings.
void TLoginSQLForm::Connetti(bool SoloTest)
{
    const QString server = EditServer->currentText().trimmed();
    const bool modifica = CheckBoxModificaLogin->isChecked();
    const int autenticazione = EditAutent->currentIndex() == 0 ? auWindows : auServer;
    // the system's login is the account's own: the user and password boxes do not take part
    const QString utente = autenticazione == auServer ? EditUsername->text() : QString();
    const QString password = autenticazione == auServer ? EditPassword->text() : QString();
    // Returns nothing, which lets the checks below report and leave in one statement. Focus is
    // moved only to an enabled box, as a disabled one cannot take it.
    auto informa = [](const QString& testo, QWidget* campo) {
        ViewMessaggio({testo}, QString(), MSG_KIND_INFORMAZIONE);
        if (campo && campo->isEnabled())
            campo->setFocus();
    };
    TParametriServer parametri;
    QString errore;
    // An empty name is the embedded database: no login to check.
    if (!InterpretaServer(server, utente, password, TestoAuthentication(autenticazione), parametri, &errore))
        return informa(errore, EditServer);
    const bool postgres = parametri.Motore == TMotoreDB::PostgreSQL;
    // The boxes are checked only when the operator edits the login and the engine is PostgreSQL.
    // Otherwise they hold the default login, or no login is needed.
    if (modifica && postgres) {
        if (EditAutent->currentIndex() < 0)
            return informa(QStringLiteral("Autenticazione non selezionata"), EditAutent);
        if (autenticazione == auServer && utente.isEmpty())
            return informa(QStringLiteral("Nome utente non inserito"), EditUsername);
        if (autenticazione == auServer && password.isEmpty())
            return informa(QStringLiteral("Password non inserita"), EditPassword);
    }

    ImpostaCursore();
    // Restores the cursor in its destructor, so every return below, and an exception too, leaves
    // it as it was.
    struct Cursore {
        ~Cursore() { RipristinaCursore(); }
    } cursore;
    // Paints at once: the connection attempt blocks this thread, and an ordinary update would wait
    // until it ends.
    repaint();
    QString motivo;
    try {
        // SQLite can create a database file but not the folder around it. mkpath also succeeds
        // when the folder already exists.
        if (!postgres && !QDir().mkpath(parametri.Cartella))
            throw EDatabaseError(QStringLiteral("Impossibile creare la cartella dei database: ") + parametri.Cartella);
        TUniConnection prova(parametri, QString());
        prova.Apri();
        prova.Chiudi();
    } catch (const std::exception& e) {
        // An empty motivo means success further down, so an exception without text must be given
        // one, or the failure would pass for a good connection.
        motivo = QString::fromUtf8(e.what());
        if (motivo.isEmpty())
            motivo = QStringLiteral("Errore sconosciuto");
    }
    if (!motivo.isEmpty()) {
        ViewMessaggio({QStringLiteral("Impossibile connettersi al server: ") + server, QString(),
                       QStringLiteral("Ulteriori informazioni:"), QString(), motivo},
                      QString(), MSG_KIND_ERRORE);
        return;
    }
    if (SoloTest) {
        ViewMessaggio({QStringLiteral("Test di connessione al server: ") + server + QStringLiteral(" avvenuta con successo")},
                      QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    // The trial connection is already closed; this one stays open so that CheckEsisteDatabase can
    // list the server's databases.
    TUniDB connessione;
    if (!connessione.ConnettiServer(server, utente, password, TestoAuthentication(autenticazione)))
        return;
    if (!CheckEsisteDatabase(connessione))
        return;
    // Nothing above touches DBParams, so a refusal at any stage leaves the earlier settings whole.
    // With the system's login, user and password are stored empty.
    DBParams.Server = server;
    DBParams.LoginModificato = modifica;
    DBParams.Username = utente;
    DBParams.Password = password;
    DBParams.Authentication = autenticazione;
    // The tick may survive in a disabled box, so it counts only with the server's own login.
    DBParams.SalvaPassword = autenticazione == auServer && CheckBoxSavePassword->isChecked();
    if (modifica && postgres && autenticazione == auServer && !DBParams.SalvaPassword)
        ViewMessaggio({QStringLiteral("La password non viene salvata:"),
                       QStringLiteral("al prossimo avvio il programma la chiederà in questa finestra.")},
                      QString(), MSG_KIND_INFORMAZIONE);
    accept();
}

// True means go ahead. The question is asked only if the database name, or the default one when
// none is set, is found in the list, ignoring case. A list that could not be obtained counts as
// empty and passes, while an exception is logged and stops the change.
bool TLoginSQLForm::CheckEsisteDatabase(TUniDB& Connessione)
{
    try {
        const QString nome = DBParams.Database.isEmpty() ? DATABASE_PREDEFINITO : DBParams.Database;
        const QStringList elenco = Connessione.GetListaDatabase().value_or(QStringList());
        if (!elenco.contains(nome, Qt::CaseInsensitive))
            return true;
        return ViewQueryMessaggioRigheSemplice(
                   {QStringLiteral("Attenzione: Si sta impostando una nuova \"Istanza/Server\""),
                    QStringLiteral("questo comporterà un cambiamento della base dati"),
                    QStringLiteral("di tutti i programmi associati a questa installazione."), QString(),
                    QStringLiteral("Continuare con l'operazione")},
                   QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
               == MR_YES;
    } catch (...) {
        LogEccezione(QStringLiteral("CheckEsisteDatabase"));
        return false;
    }
}

// Params is written only after acceptance; on cancel or failure the caller's settings stay as they
// were. The log entry names the server but leaves out the login.
bool LoginSQLServer(TDBParams& Params)
{
    try {
        TLoginSQLForm form;
        form.DBParams = Params;
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        Params = form.DBParams;
        return true;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("LoginSQLServer"), {QStringLiteral("Server: ") + Params.Server});
        return false;
    }
}

void InstallaLoginSQLServer()
{
    FrameHooks().LoginSQLServer = LoginSQLServer;
}
