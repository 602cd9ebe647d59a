/*
 * Hands telematic files to an outside sender program and brings its send dates and receipts back
 * into the register. Calls go through one replaceable sender object; the guarded wrappers turn its
 * exceptions into a log entry and false. Outgoing, a login is followed by the import and then by
 * the register update; incoming, send dates are written first, because the receipt download works
 * on rows that already have one. The sender object and the text from its LocalPath are shared by
 * all of this, so CreaInterfacciaCarnelis has to run before ConnettiCarnelis. The login is kept in
 * a file with one section per user.
 */
#include "telematic/LinkCarnelis.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "telematic/RegistroTelematici.h"
#include "telematic/RicevuteTelematiche.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The holder is built on first use and starts with the sender that is not installed.
// SetSenderCarnelis never leaves it null, which is why SenderCarnelis can dereference it without a
// test.
std::unique_ptr<TSenderCarnelis>& SenderCorrente()
{
    static std::unique_ptr<TSenderCarnelis> s = std::make_unique<TSenderCarnelisNonInstallato>();
    return s;
}

// The text LocalPath returned, kept for every later Initialize of the run.
QString& LocalPathCarnelis()
{
    static QString s;
    return s;
}

[[noreturn]] void NonInstallato()
{
    GeneraEccezione(QString::fromUtf8(MSG_CARNELIS_NON_INSTALLATO));
}

// The folder goes first, so a dot in a folder name is not taken for the extension. Only the last
// dot counts: "x.1/a.b.tel" gives "a.b", and a name without a dot comes back whole.
QString SenzaEstensione(const QString& nome)
{
    const QString n = NomeFileSenzaCartella(nome);
    const qsizetype p = n.lastIndexOf(QLatin1Char('.'));
    return p < 0 ? n : n.left(p);
}

// The register rows of the active intermediary and of this program. An empty text and
// a missing value (NULL) count alike: rows written by other tools may hold either.
TIstruzioneSQL SelezioneRegistro(const QStringList& colonne, const QString& condizione)
{
    // The condition is inserted as ready SQL text, unlike the two compared values, so pass only
    // fixed conditions such as the two constants below.
    return SQLSelect(colonne) + SQLFrom(NomeTabellaRegistroTelematici())
           + SQLWhere(SQLCondizioneTesto(QStringLiteral("intermed"), opUguale, IntermediarioAttivoCodFisc))
           + SQLAnd(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, PrgConf.AppInfo.Sigla))
           + SQLAnd(TIstruzioneSQL(condizione, {}));
}

// The outer parentheses keep the OR together once it is joined to the other conditions with AND;
// without them rows of other intermediaries or programs could match.
const QString DA_SINCRONIZZARE = QStringLiteral("(dtinvio is null or dtinvio = '')");
// A row moves from the first set to this one when dtinvio is filled, and leaves it when protocollo
// is filled. MemorizzaEsportazioneNelRegistroTelematici writes dtinvio too, so an exported row
// lands here directly.
const QString IN_ATTESA_RICEVUTA =
    QStringLiteral("(dtinvio is not null and dtinvio <> '' and (protocollo is null or protocollo = ''))");

// Collects the first selected column of each row as text. A failure is logged and not passed on,
// and the values read up to then are still returned, so callers cannot tell an error from a short
// or empty result.
QStringList ValoriColonna(const TIstruzioneSQL& sql, const QString& routine)
{
    QStringList valori;
    TUniQuery* q = nullptr;
    try {
        if (NomeTabellaRegistroTelematici().isEmpty())
            return valori;
        q = EseguiQuery(sql);
        if (q) {
            for (q->First(); !q->Eof(); q->Next())
                valori << q->Fields(0).AsString();
            ChiudiDataSet(q);
        }
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezione(routine);
    }
    return valori;
}

// The separator also follows the last name: "a.tel" and "b.tel" give "a;b;". No names give an
// empty text, which callers use as the sign that there is nothing to do.
QString ElencoNomi(const QStringList& nomi)
{
    QString elenco;
    for (const QString& n : nomi)
        elenco += SenzaEstensione(n) + QLatin1Char(';');
    return elenco;
}

// The send dates of the files awaiting a receipt, as dates (unreadable ones left out).
QList<QDate> DateInvioInAttesa(const QString& routine)
{
    QList<QDate> date;
    for (const QString& t : ValoriColonna(SelezioneRegistro({QStringLiteral("dtinvio")}, IN_ATTESA_RICEVUTA), routine)) {
        QDate d;
        if (TryStrToDate(t.trimmed(), d))
            date << d;
    }
    return date;
}

// Login before an export: the stored values, the dialog when they are missing or
// refused. False only when a login typed in the dialog was refused.
bool LoginPerEsportazione()
{
    CreaInterfacciaCarnelis();
    QString utente;
    QString password;
    LoadParametriDatabase(utente, password);
    // A stored login that works ends here without a dialog. If it is missing or refused, the
    // dialog opens with empty fields, not with the refused values.
    if (!utente.isEmpty() && !password.isEmpty() && ConnettiCarnelis(utente, password))
        return true;
    QString u;
    QString p;
    bool salva = true;
    // Cancel also answers true: the export goes on without a new login, and the import call then
    // decides whether it succeeds.
    if (!ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), u, true, salva, p))
        return true;
    if (!ConnettiCarnelis(u, p))
        return false;
    // Reached only after the sender accepted the typed values, so a refused login does not replace
    // the stored one.
    StoreParametriDatabase(u, p);
    return true;
}

} // namespace

// ---------------------------------------------------------------- the stand-in that is not installed

QString TSenderCarnelisNonInstallato::LocalPath() { NonInstallato(); }
bool TSenderCarnelisNonInstallato::Initialize(const QString&, const QString&, const QString&, bool) { NonInstallato(); }
void TSenderCarnelisNonInstallato::ImportForniture2_1(const QString&, bool, bool, bool) { NonInstallato(); }
bool TSenderCarnelisNonInstallato::InviaFornitureEx(const QString&, const QString&, const QString&, const QString&)
{
    NonInstallato();
}
QString TSenderCarnelisNonInstallato::GetDtInvioFornituraEx(const QString&) { NonInstallato(); }
void TSenderCarnelisNonInstallato::ScaricaRicevuteEx(const QString&, const QString&, const QString&, const QDate&,
                                                     const QDate&)
{
    NonInstallato();
}

// Ownership of the former sender passes to the caller, who can put it back later with a second
// call.
std::unique_ptr<TSenderCarnelis> SetSenderCarnelis(std::unique_ptr<TSenderCarnelis> Sender)
{
    auto precedente = std::move(SenderCorrente());
    SenderCorrente() = Sender ? std::move(Sender) : std::make_unique<TSenderCarnelisNonInstallato>();
    // The kept text came from the former sender. Clearing it makes the next
    // CreaInterfacciaCarnelis ask the new one.
    LocalPathCarnelis().clear();
    return precedente;
}

// The reference is good only while that sender object lives. Fetch it again for each call instead
// of keeping it across a SetSenderCarnelis.
TSenderCarnelis& SenderCarnelis()
{
    return *SenderCorrente();
}

// ---------------------------------------------------------------- the six calls, guarded

QString GetPathCarnelis()
{
    QString p = SenderCarnelis().PathInstallazione().trimmed();
    // An empty path stays empty instead of becoming "/", since callers read empty as not
    // installed.
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

void AvviaCarnelis()
{
    const QString cartella = GetPathCarnelis();
    if (cartella.isEmpty()) {
        ViewMessaggioTesto(QString::fromUtf8(MSG_CARNELIS_NON_INSTALLATO), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    RunPrg(cartella + QStringLiteral("Sendovix.exe"), QString(), SW_SHOW);
}

// Can be called repeatedly: the sender is asked only while the kept text is empty, so a failed
// attempt is tried again at the next call.
bool CreaInterfacciaCarnelis()
{
    try {
        if (LocalPathCarnelis().isEmpty())
            LocalPathCarnelis() = SenderCarnelis().LocalPath();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("SENDOVIX INTERFACE Error"));
        return false;
    }
}

// False stands both for a login the sender refused and for a call that raised; only the second
// leaves a log entry here.
bool ConnettiCarnelis(const QString& Utente, const QString& Password)
{
    try {
        return SenderCarnelis().Initialize(LocalPathCarnelis(), Utente, Password, true);
    } catch (...) {
        LogEccezione(QStringLiteral("ERRORE NELLA CONNESSIONE"));
        return false;
    }
}

bool ImportaFornituraCarnelis(const QString& FileTelematico, bool Flag1, bool Flag2, bool Flag3)
{
    try {
        SenderCarnelis().ImportForniture2_1(FileTelematico, Flag1, Flag2, Flag3);
        // The call has no result of its own, so getting past it without an exception is what
        // counts as success.
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ERRORE NELL'IMPORTAZIONE"));
        return false;
    }
}

bool InviaFornitureCarnelis(const QString& Intermediario, const QString& TipoDichiarazione, const QString& NomeFile,
                            const QString& TestoControllo)
{
    try {
        return SenderCarnelis().InviaFornitureEx(Intermediario, TipoDichiarazione, NomeFile, TestoControllo);
    } catch (...) {
        LogEccezione(QStringLiteral("ERRORE NELL'INVIO DELLA FORNITURA"));
        return false;
    }
}

bool ScaricaRicevuteCarnelis(const QString& Intermediario, const QString& TipoDichiarazione,
                             const QString& ElencoFile, const QString& DataDa, const QString& DataA)
{
    // Tested before the dates are converted: in ImportaRicevuteArchivioCarnelis list and dates
    // come from the same rows, so an empty list normally means empty dates as well.
    if (ElencoFile.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Non ci sono ricevute da elaborare"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    try {
        // The conversions sit inside the try, so one that raises ends as a log entry and false,
        // like a failure of the sender itself.
        SenderCarnelis().ScaricaRicevuteEx(Intermediario, TipoDichiarazione, ElencoFile, StrToDate(DataDa),
                                           StrToDate(DataA));
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ERRORE NELLO SCARICO DELLE RICEVUTE"));
        return false;
    }
}

// Looks the program code up in a small table, case-sensitively: "QRT" gives "770". A code that is
// not listed gives an empty text, not an error, and callers pass that on as it is.
QString GetTipoDichiarazioneCarnelis(const QString& Sigla)
{
    static const std::pair<const char*, const char*> tipi[] = {{"QRT", "770"}};
    QString tipo;
    for (const auto& [sigla, t] : tipi)
        if (Sigla == QLatin1String(sigla))
            tipo = QString::fromLatin1(t);
    return tipo;
}

// ---------------------------------------------------------------- credentials and login

QString NomeFileCredenzialiCarnelis()
{
    QString cartella = PrgConf.Dirs.Configs.Configs;
    // With no configuration folder set, no slash is added and the name stays relative to the
    // current directory.
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    return cartella + QStringLiteral("Carnelis.txt");
}

// Both results are emptied first, so a missing file or a failure leaves them empty. The callers
// that log in unattended test for that and fall back to the dialog.
void LoadParametriDatabase(QString& Utente, QString& Password)
{
    Utente.clear();
    Password.clear();
    const QString nome = NomeFileCredenzialiCarnelis();
    try {
        if (!QFileInfo::exists(nome))
            return;
        IniFile ini;
        if (!ini.load(nome))
            GeneraEccezione(QStringLiteral("Impossibile leggere il file: ") + nome);
        const QString sezione = PrgConf.AppInfo.UserName;
        // Undoes the steps of StoreParametriDatabase in reverse order: hex digits to text, then
        // decryption. A change to the encoding on one side must be made on the other, or stored
        // logins become unreadable.
        Utente = DecriptaStringa(HexToString(ini.readString(sezione, QStringLiteral("par1"))));
        Password = DecriptaStringa(HexToString(ini.readString(sezione, QStringLiteral("par2"))));
    } catch (...) {
        // If par1 was read and par2 then failed, the pair would be half filled; emptying both
        // keeps it all or nothing.
        Utente.clear();
        Password.clear();
        LogEccezione(QStringLiteral("LoadParametriDatabase"), QStringLiteral("NomeFile: ") + nome);
    }
}

// Rewrites only the current user's section. The whole file is loaded first so that the sections of
// other users are saved back with it. A file in use makes it return without storing and without a
// log entry.
void StoreParametriDatabase(const QString& Utente, const QString& Password)
{
    const QString nome = NomeFileCredenzialiCarnelis();
    try {
        if (QFileInfo::exists(nome) && CheckFileInUseWF(nome))
            return;
        IniFile ini;
        // Raising on an unreadable file prevents the save below from replacing it with one that
        // holds only this user's section.
        if (QFileInfo::exists(nome) && !ini.load(nome))
            GeneraEccezione(QStringLiteral("Impossibile leggere il file: ") + nome);
        // When the file does not exist yet nothing was loaded, so the name has to be set here for
        // save to know where to write.
        ini.setFileName(nome);
        const QString sezione = PrgConf.AppInfo.UserName;
        ini.eraseSection(sezione);
        ini.writeString(sezione, QStringLiteral("par1"), StringToHex(Cp1252::encode(CriptaStringa(Utente))));
        ini.writeString(sezione, QStringLiteral("par2"), StringToHex(Cp1252::encode(CriptaStringa(Password))));
        // Tested again right before saving, since another process may have opened the file after
        // the first test.
        if (QFileInfo::exists(nome) && IsFileInUse(nome))
            return;
        if (!ini.save())
            GeneraEccezione(QStringLiteral("Impossibile scrivere il file: ") + nome);
    } catch (...) {
        LogEccezione(QStringLiteral("StoreParametriDatabase"), QStringLiteral("NomeFile: ") + nome);
    }
}

// Utente, Password and CheckBox are both starting values and results. They change only on
// confirmation, so after Cancel or an error the caller still has what it passed in.
bool ViewLoginForm(const QString& LabelUtente, const QString& LabelPassword, QString& Utente, bool MostraCheckBox,
                   bool& CheckBox, QString& Password)
{
    try {
        QDialog form;
        form.setObjectName(QStringLiteral("TLoginForm"));
        form.setWindowTitle(QStringLiteral("Login"));
        form.setWindowFlag(Qt::WindowStaysOnTopHint);
        // The widgets are children of the dialog on the stack and are destroyed with it, so their
        // contents must be copied out before the function returns.
        auto* layout = new QVBoxLayout(&form);
        auto* campi = new QFormLayout;
        auto* editUtente = new QLineEdit(Utente, &form);
        editUtente->setObjectName(QStringLiteral("EditUtente"));
        auto* editPassword = new QLineEdit(Password, &form);
        editPassword->setObjectName(QStringLiteral("EditPassword"));
        editPassword->setEchoMode(QLineEdit::Password);
        campi->addRow(LabelUtente, editUtente);
        campi->addRow(LabelPassword, editPassword);
        layout->addLayout(campi);
        auto* salva = new QCheckBox(QStringLiteral("Salva impostazioni"), &form);
        salva->setObjectName(QStringLiteral("CheckBoxImpostazioni"));
        salva->setChecked(CheckBox);
        // A hidden check box keeps its state, so with MostraCheckBox false the caller gets back
        // the value it passed in.
        salva->setVisible(MostraCheckBox);
        layout->addWidget(salva);
        auto* bottoni = new QDialogButtonBox(&form);
        QPushButton* conferma = bottoni->addButton(QStringLiteral("Conferma"), QDialogButtonBox::AcceptRole);
        conferma->setDefault(true);
        bottoni->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
        QObject::connect(bottoni, &QDialogButtonBox::accepted, &form, &QDialog::accept);
        QObject::connect(bottoni, &QDialogButtonBox::rejected, &form, &QDialog::reject);
        layout->addWidget(bottoni);
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        Utente = editUtente->text();
        Password = editPassword->text();
        CheckBox = salva->isChecked();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("ViewLoginForm"));
        return false;
    }
}

// Always shows the dialog, filled with the stored login, unlike the export path, which shows it
// only when that login does not work.
void LoginCarnelis()
{
    QString utente;
    QString password;
    LoadParametriDatabase(utente, password);
    bool salva = true;
    if (!ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), utente, true, salva, password))
        return;
    // The order matters: the first call fetches the text that ConnettiCarnelis passes on. The new
    // values are stored only if both succeed.
    if (CreaInterfacciaCarnelis() && ConnettiCarnelis(utente, password))
        StoreParametriDatabase(utente, password);
}

bool EsportaFileInCarnelis(const QString& FileTelematico)
{
    if (!LoginPerEsportazione())
        return false;
    if (!ImportaFornituraCarnelis(FileTelematico, true, true, true))
        return false;
    // The register comes last, so a failed import leaves the row unchanged. False can also come
    // from this step, for instance when no row has that name, although the sender already has the
    // file.
    return MemorizzaEsportazioneNelRegistroTelematici(FileTelematico);
}

bool InviaFileACarnelis(const QString& NomeFile)
{
    if (!LoginPerEsportazione())
        return false;
    QString cartella = PrgConf.Dirs.Telematici;
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    // Any folder in NomeFile is dropped and replaced by the telematic folder: "x/abc.tel" is
    // imported as "abc.tel" from there.
    if (!ImportaFornituraCarnelis(cartella + NomeFileSenzaCartella(NomeFile), true, true, true))
        return false;
    try {
        // The import has already handed over the file itself; this request refers to it by name
        // alone, without folder and extension.
        SenderCarnelis().InviaFornitureEx(IntermediarioAttivoCodFisc,
                                          GetTipoDichiarazioneCarnelis(PrgConf.AppInfo.Sigla),
                                          SenzaEstensione(NomeFile), QStringLiteral("Controllo ok"));
    } catch (...) {
        LogEccezione(QStringLiteral("ERRORE NELL'INVIO DELLA FORNITURA"));
        return false;
    }
    return MemorizzaEsportazioneNelRegistroTelematici(NomeFile);
}

// ---------------------------------------------------------------- register and synchronisation

QString GetStringaDaSincronizzare()
{
    return ElencoNomi(ValoriColonna(SelezioneRegistro({QStringLiteral("nomefile")}, DA_SINCRONIZZARE),
                                    QStringLiteral("SincronizzaForniture")));
}

QString GetStringaTelematici()
{
    return ElencoNomi(ValoriColonna(SelezioneRegistro({QStringLiteral("nomefile")}, IN_ATTESA_RICEVUTA),
                                    QStringLiteral("GetStringaTelematici")));
}

QString datainvioMinore()
{
    const QList<QDate> date = DateInvioInAttesa(QStringLiteral("datainvioMinore"));
    // The empty test must come first, because min_element on an empty list gives the end iterator,
    // which cannot be read. As text "02/01/2025" would sort before "31/12/2024"; as dates the
    // order is right.
    return date.isEmpty() ? QString() : DateToStr(*std::min_element(date.begin(), date.end()));
}

QString datainvioMaggiore()
{
    const QList<QDate> date = DateInvioInAttesa(QStringLiteral("datainvioMaggiore"));
    return date.isEmpty() ? QString() : DateToStr(*std::max_element(date.begin(), date.end()));
}

// Asks the sender for the send dates of the rows that have none and writes back those it knows.
// The answer is read as entries separated by ";", each a name, a comma and the rest.
void SincronizzaForniture()
{
    try {
        const QString elenco = GetStringaDaSincronizzare();
        if (elenco.isEmpty())
            return;
        const QString risposta = SenderCarnelis().GetDtInvioFornituraEx(elenco);
        for (const QString& voce : risposta.split(QLatin1Char(';'))) {
            // Entries without a comma are skipped, among them the empty one that split yields
            // after a closing ";".
            const qsizetype virgola = voce.indexOf(QLatin1Char(','));
            if (virgola < 0)
                continue;
            const QString nome = voce.left(virgola);
            const QString resto = voce.mid(virgola + 1);
            QString data;
            if (resto.contains(QLatin1Char(','))) {
                const qsizetype anno = resto.indexOf(QStringLiteral("2025"));
                // The day starts 6 characters before the year and the month 3 before it, so at
                // least 6 are needed. For "abc,x,05/03/2025" the rest is "x,05/03/2025", the year
                // is at 8, and positions 2 and 5 give "05" and "03".
                if (anno >= 6)
                    data = resto.mid(anno - 6, 2) + QLatin1Char('/') + resto.mid(anno - 3, 2) + QLatin1Char('/')
                           + resto.mid(anno, 4);
            } else {
                data = resto;
            }
            // Text that is not accepted as a date is dropped and the row keeps its empty dtinvio,
            // so it is asked for again next time.
            if (IsDataValida(data))
                MemorizzaDataInvioNelRegistroTelematici(nome, data);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("SincronizzaForniture"));
    }
}

// Runs the whole incoming path: intermediary, login, send dates, receipt download, then the
// receipt folder. Only a missing intermediary or a refused typed login stops it early; a cancelled
// dialog does not.
void ImportaRicevuteArchivioCarnelis()
{
    // The register selections filter on this code, so without an active intermediary there would
    // be no rows to work on.
    if (IntermediarioAttivoCodFisc.isEmpty())
        AttivaIntermediario();
    if (IntermediarioAttivoCodFisc.isEmpty())
        return;
    CreaInterfacciaCarnelis();
    QString utente;
    QString password;
    LoadParametriDatabase(utente, password);
    if (!utente.isEmpty() && !password.isEmpty()) {
        ConnettiCarnelis(utente, password);
    } else {
        QString u;
        QString p;
        bool salva = true;
        if (ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), u, true, salva, p)) {
            if (!ConnettiCarnelis(u, p))
                return;
            StoreParametriDatabase(u, p);
        }
    }
    // Must precede the download: the dates written here move rows into the set awaiting a receipt,
    // from which the file list and the date range are taken.
    SincronizzaForniture();
    ScaricaRicevuteCarnelis(IntermediarioAttivoCodFisc, GetTipoDichiarazioneCarnelis(PrgConf.AppInfo.Sigla),
                            GetStringaTelematici(), datainvioMinore(), datainvioMaggiore());
    const QString cartella = GetPathCarnelis();
    // The download result is not a condition: receipts already in the folder are processed even
    // when nothing new was requested.
    if (!cartella.isEmpty())
        ElaboraCartellaRicevute(cartella + QStringLiteral("archivi/sendoarc-1/2025/"), true);
}
