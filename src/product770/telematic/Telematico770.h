#pragma once
// The 770 supply file: the return's writer on top of the base telematic writer (record
// B from the frontispiece, the header of every detail record, the trailer's counters),
// the per-declaration driver that writes record B and the section groups, and the three
// ways of producing a file (the operator's "Generazione", the check of the current
// declaration, the unattended batch export).

#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibRecordDichiarante.h"
#include "product770/telematic/ControlliElementi770.h"
#include "telematic/CreaTelematico.h"

#include <QHash>
#include <QSet>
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

    // False only when the table surely holds no row of the declarant (Key1 as stored).
    // Writing a file, the keys of a table are read once for the whole file, so that the
    // many sections a declarant leaves empty cost no query each.
    bool ForseRighe(const QString& Tabella, const QString& Key1);
    // Whether the table holds rows of the declarant, from the same keys; nullopt when
    // they tell nothing sure (not a file, keys not read, a key they may fold otherwise
    // than the engine).
    std::optional<bool> HaRighe(const QString& Tabella, const QString& Key1);
    // A table's name, looked up once a writer: every declarant reads the same tables.
    // Empty (said as the mode says) when it is not defined.
    QString NomeTabella(int IdRes, TModoErrore Modo);
    // The declarations the writer will be given, in order (their stored keys): their rows
    // are then read a few hundred declarations a statement a table.
    void DichiarazioniPreviste(const QStringList& Chiavi);
    // A declarant's rows of a table (Key1 as stored), as LeggiRigheDichiarante reads them;
    // false when the query fails.
    bool LeggiRighe(const QString& Tabella, const QString& Key1, TRigheDichiarante& Righe, bool PerElemento = true);

protected:
    // Every element of the D and I records against the import's rules: a value the
    // import of the file would refuse fails the declaration, naming it.
    void ControllaElemento(const QString& Num_Mod, const QString& Id, const QString& Valore) override;

private:
    // the keys of a table, read once a file (none: they could not be read)
    const std::optional<QSet<QString>>& chiaviTabella(const QString& Tabella);
    // a key folded to lower case, as the keys of the tables are
    const QString& chiavePiegata(const QString& Key1);

    qint64 m_inizioDichiarazione = -1;
    // the rules of the elements, read with the first element of a supply
    std::optional<controlli770::TFormatiElementi770> m_formati;
    // by table: the keys it holds, folded to lower case (none: they could not be read)
    QHash<QString, std::optional<QSet<QString>>> m_chiaviTabelle;
    QString m_chiave, m_chiavePiegata;
    QHash<int, QString> m_nomiTabelle;
    // by table: the declarations still to read ahead, and the rows of the last reading
    TChiaviPreviste m_previste;
    struct TLetturaRighe {
        TLetturaAnticipata<QVector<int>> Posizioni;
        std::shared_ptr<TRigheDichiaranti> Righe;
    };
    QHash<QString, TLetturaRighe> m_letture;
};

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
