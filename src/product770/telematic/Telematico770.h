#pragma once
// The 770 supply file: the return's writer on top of the base telematic writer (record
// B from the frontispiece, the header of every detail record, the trailer's counters),
// the per-declaration driver that writes record B and the section groups, and the three
// ways of producing a file (the operator's "Generazione", the check of the current
// declaration, the unattended batch export).

#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibRecordDichiarante.h"
#include "masks/LibDichiarazioneAnno.h"
#include "product770/telematic/ControlliElementi770.h"
#include "telematic/CreaTelematico.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The software producer's VAT number, in record B and in every detail header.
inline constexpr const char* PARTITA_IVA_PRODUTTORE = "04719286531";

class Make770Ord : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;

    // Record B of the current declarant. False when the frontispiece could not be
    // read: then nothing is written.
    bool ScriviRecordB770();
    void ScrivoRecordB() override;
    void ScrivoRecordZ() override;
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override;
    // The declaration's stored key: a declaration and its extended copy share the tax
    // code, and their records must not interleave.
    QString ChiaveOrdinamento() const override;
    void AzzeraRecordB();

    // The records this writer has put in the work file, per declarant; the driver
    // takes back the ones of a declaration that failed.
    void SegnaInizioDichiarazione();
    void AnnullaDichiarazione();

    // The declarations the writer will be given, in order (their stored keys): their rows,
    // and the registry cards of the declarants and of the subjects they name, are then read
    // a block of declarations a statement a table (TLetturaAnticipata).
    void DichiarazioniPreviste(const QStringList& Chiavi);
    // A declaration's turn, its lock held when the run locks: what it is written from is
    // what is stored now, in one state of the data; Rileggi drops what was read ahead
    // (the turn done again after ELetturaSuperata). FineDichiarazione ends it.
    void InizioDichiarazione(const QString& Key, bool Rileggi = false);
    void FineDichiarazione();
    // A declarant's rows of a table (Key1 as stored), as LeggiRigheDichiarante reads them;
    // false when the query fails.
    bool LeggiRighe(const QString& Tabella, const QString& Key1, TRigheDichiarante& Righe, bool PerElemento = true);
    // Whether the table holds rows of the declarant, from the rows the declaration is
    // written from (read now when not in hand: a failure raised); nullopt outside a supply.
    std::optional<bool> HaRighe(const QString& Tabella, const QString& Key1);
    // A table's name, looked up once a writer: every declarant reads the same tables.
    // Empty (said as the mode says) when it is not defined.
    QString NomeTabella(int IdRes, TModoErrore Modo);
    // Blocks of declarations read ahead, and declarations read again alone at their turn
    // (tests and benchmarks).
    int BlocchiLetti() const { return m_lettura->Blocchi(); }
    int DichiarazioniRilette() const { return m_lettura->Riletture(); }

protected:
    // Every element of the D and I records against the import's rules: a value the
    // import of the file would refuse fails the declaration, naming it.
    void ControllaElemento(const QString& Num_Mod, const QString& Id, const QString& Valore) override;

private:
    // The cards of the block's declarants and of the subjects its rows name.
    void leggiSchedeBlocco();

    qint64 m_inizioDichiarazione = -1;
    // the rules of the elements, read with the first element of a supply
    std::optional<controlli770::TFormatiElementi770> m_formati;
    QHash<int, QString> m_nomiTabelle;
    std::unique_ptr<TLetturaAnticipata> m_lettura = std::make_unique<TLetturaAnticipata>();
    std::unique_ptr<TAnagraficheAnticipate> m_schede;
};

// The tables a supply reads ahead, a block of declarations a statement: the sections', the
// frontispiece's, the extinct subjects' and the registry cards' (TAnagraficheAnticipate). The
// change log watches the same list: made with the archive (InstallaRegistroModifiche770) and
// checked by every supply.
QStringList TabelleLetturaAnticipata770();
// Hands that list to the database layer, whose start-up and table making keep the log.
void InstallaRegistroModifiche770();

// The writer in use (none between runs) and the batch window's main option for the
// declaration being written.
extern Make770Ord* TelematicoCorrente;
extern bool FlagForzatura;

// The value as decimal text with "0" in front up to the width (never cut).
QString FormattaConZeri(qint64 Valore, int Larghezza);

// One declaration into the current writer: record B, then the groups E, D, I, J.
// Answers 0; a declaration that fails is taken out of the file whole and counted.
int GeneraTelematico770(const QString& Key, bool Checked, bool DocuWare);
// Empties the 26 per-declaration work files of a key in the temporary folder.
bool EliminaFilediComodo(const QString& Key);

// The declarations left out of the current file because their writing failed.
int DichiarazioniEscluse770();

// A file of the given declarations (keys as stored), written as the commands write it
// but without the batch window. False when it was not finished or holds none.
bool GeneraFile770(const QString& NomeFile, const QStringList& Chiavi, bool Forzatura = false);

// "Generazione": the file of the declarations the operator picks, registered, checked
// and handed on.
void createlematico770();
// "Controllo Entratel": a test file of the current declaration, only checked.
void CreaTelematico770DaStatoQuadro();
// The batch export: a file of every verified declaration. False, with the reason
// shown, when the file was not written or holds no declaration.
bool createlematicoZR();

// The agency's control run and the hand-off to the sending program, installed by the
// layer that has them. The control answers 0 (errors), 1 (passed) or anything else
// (not run); without it the file is left unchecked.
using TControlloTelematico = std::function<int(const QString& NomeFile, const QString& SiglaTel)>;
using TInvioTelematico = std::function<void(const QString& NomeFile)>;
void InstallaControlloTelematico770(TControlloTelematico Controllo, TInvioTelematico Invio);
