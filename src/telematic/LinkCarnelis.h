#pragma once
// The link to the outside sender program "Carnelis": a Windows program driven through
// its automation interface. Every exchange goes through the six calls of
// TSenderCarnelis; the program itself cannot run on this system, so the installed
// implementation says so plainly and another one can take its place (tests).

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class TSenderCarnelis {
public:
    virtual ~TSenderCarnelis() = default;
    // Installation folder with a trailing "/"; empty when the program is not installed.
    virtual QString PathInstallazione() const = 0;
    // The calls of the automation interface; each raises on failure.
    virtual QString LocalPath() = 0;
    virtual bool Initialize(const QString& LocalPath, const QString& Utente, const QString& Password, bool Flag) = 0;
    virtual void ImportForniture2_1(const QString& FileTelematico, bool Flag1, bool Flag2, bool Flag3) = 0;
    virtual bool InviaFornitureEx(const QString& Intermediario, const QString& TipoDichiarazione,
                                  const QString& NomeFile, const QString& TestoControllo) = 0;
    virtual QString GetDtInvioFornituraEx(const QString& ElencoFile) = 0;
    virtual void ScaricaRicevuteEx(const QString& Intermediario, const QString& TipoDichiarazione,
                                   const QString& ElencoFile, const QDate& DataDa, const QDate& DataA) = 0;
};

// The sender program is not on this system: no installation folder, and every call
// raises with a plain message.
class TSenderCarnelisNonInstallato : public TSenderCarnelis {
public:
    QString PathInstallazione() const override { return QString(); }
    QString LocalPath() override;
    bool Initialize(const QString&, const QString&, const QString&, bool) override;
    void ImportForniture2_1(const QString&, bool, bool, bool) override;
    bool InviaFornitureEx(const QString&, const QString&, const QString&, const QString&) override;
    QString GetDtInvioFornituraEx(const QString&) override;
    void ScaricaRicevuteEx(const QString&, const QString&, const QString&, const QDate&, const QDate&) override;
};

inline constexpr const char* MSG_CARNELIS_NON_INSTALLATO =
    "Il programma di invio Carnelis non è installato: su questo sistema non può essere eseguito.";

// Installs the implementation (null: the one that is not installed) and returns the previous.
std::unique_ptr<TSenderCarnelis> SetSenderCarnelis(std::unique_ptr<TSenderCarnelis> Sender);
TSenderCarnelis& SenderCarnelis();

QString GetPathCarnelis();
void AvviaCarnelis();
bool CreaInterfacciaCarnelis();
bool ConnettiCarnelis(const QString& Utente, const QString& Password);
bool ImportaFornituraCarnelis(const QString& FileTelematico, bool Flag1, bool Flag2, bool Flag3);
bool InviaFornitureCarnelis(const QString& Intermediario, const QString& TipoDichiarazione, const QString& NomeFile,
                            const QString& TestoControllo);
// With an empty list says "Non ci sono ricevute da elaborare" and calls nothing.
bool ScaricaRicevuteCarnelis(const QString& Intermediario, const QString& TipoDichiarazione,
                             const QString& ElencoFile, const QString& DataDa, const QString& DataA);
QString GetTipoDichiarazioneCarnelis(const QString& Sigla);

// Credentials kept per user of this system in "Carnelis.txt" (configuration folder).
QString NomeFileCredenzialiCarnelis();
void LoadParametriDatabase(QString& Utente, QString& Password);
void StoreParametriDatabase(const QString& Utente, const QString& Password);
// The login dialog; true on "Conferma" with the typed values.
bool ViewLoginForm(const QString& LabelUtente, const QString& LabelPassword, QString& Utente, bool MostraCheckBox,
                   bool& CheckBox, QString& Password);
void LoginCarnelis();

// Login, import of the file and, only when the import went through, the register row
// marked exported. False when the file was not handed over.
bool EsportaFileInCarnelis(const QString& FileTelematico);
// The same with a file of the telematic folder, also asked to be sent.
bool InviaFileACarnelis(const QString& NomeFile);

// Send dates from the sender program into the register.
void SincronizzaForniture();
// Earliest / latest send date ("dd/mm/yyyy") of the files sent and awaiting a receipt,
// compared as dates; empty when none.
QString datainvioMinore();
QString datainvioMaggiore();
// Names (no extension) of the files sent and awaiting a receipt, each followed by ";".
QString GetStringaTelematici();
// Names of the files still waiting for a send date, each followed by ";".
QString GetStringaDaSincronizzare();
void ImportaRicevuteArchivioCarnelis();
