#pragma once
// The table definitions: the application's ".inf" names, by table id, the ".res" of
// each table; a ".res" gives the table's name, mask, list settings and one section per
// column. They are read from the file tables, checked, and kept for the whole run in
// ResInfoList, indexed by table id.

#include "platform/IniFile.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// How a lookup reports a failure.
enum TModoErrore : int { meNessuno = 0, meMessaggio = 1, meEccezione = 2 };

// One loaded ".res".
class TResInfo {
public:
    // Raises when the file is not stored in the file tables.
    explicit TResInfo(const QString& NomeFileRes);

    const QStringList& Sections() const { return FSections; }
    int SectionCount() const { return int(FSections.size()); }
    int IdRes() const { return FIdRes; }
    void SetIdRes(int id) { FIdRes = id; }
    IniFile& MemIniFile() { return FMemIniFile; }
    const IniFile& MemIniFile() const { return FMemIniFile; }
    const QString& NomeFileRes() const { return FNomeFileRes; }
    // True when the stored file had any text.
    bool HaTesto() const { return FHaTesto; }

    // The section's name; 0 is "globale"; empty outside the sections.
    QString GetSection(int Index) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    bool ValueExists(int Index, const QString& Ident) const;
    // Position of the first section of that name (case ignored); -1 when absent.
    int IndexOfSection(const QString& Name) const;
    // "FileDBF" of "globale" in lower case.
    QString GetNomeTabella() const;
    QString GetFileMSK() const;

private:
    IniFile FMemIniFile;
    QStringList FSections; // in file order, repeated names included
    // Definitions hold hundreds of sections, each looked up several times while loading:
    // a name's first position by its folded spelling.
    QHash<QString, int> FIndice;
    int FIdRes = -1;
    QString FNomeFileRes;
    bool FHaTesto = false;
};

// One column section as the masks read it.
struct TResInfoData {
    int IdRes = 0;
    QString Section;
    QString NomeCampo;
    int Posizione = 0;
    QChar TipoCampo = QLatin1Char('X');
    int LenCampo = 0;
    int TipoInput = 0;
    int IdMask = 0;
    QString Descrizione;
    bool Obbligatorio = false;
    QString Contabilita;
    bool SolaLettura = false;
    bool Disabilitato = false;
    bool DisabilitaDopoIlPrimo = false;
    QString Caption;
    QString Hint;
    int ImageIndex = -1;
    int ImageSize = 0;
    int NumRighe = 1;
    int NumCol = 5;
    QString TextInfo;
    int MaxViewChar = 0;
    int ShortView = 0;
};

// Reads one column section of a loaded definition with the defaults of the format.
TResInfoData LeggiResInfoData(const TResInfo& Res, const QString& Section);

using TResInfoList = std::vector<std::unique_ptr<TResInfo>>;
// The loaded definitions, one slot per table id (empty slots for ids the ".inf" does
// not name); null before CreaResInfoList and after FreeResInfoList.
extern std::unique_ptr<TResInfoList> ResInfoList;

inline constexpr int MAX_ID_RES = 1000;
inline constexpr const char* SEZIONE_GLOBALE = "globale";

// The built-in table ids and their ".res" files, in the order they are added.
struct TResInterna {
    int IdRes;
    const char* FileRes;
};
const std::vector<TResInterna>& ResInterne();

bool CreaResInfoList(const QString& NomeFileInf);
void FreeResInfoList();
std::unique_ptr<TResInfo> CreaResInfo(const QString& NomeFileRes, int IdRes, const QString& NomeFileInf);

bool EsisteResInfo(int IdRes);
TResInfo* GetResInfo(int IdRes, TModoErrore ModoErrore);
QString GetNomeTabella(int IdRes, TModoErrore ModoErrore, const QString& NomeFileInf = QString());
QString GetNomeTabellaResEsterna(int IdRes, TModoErrore ModoErrore, const QString& NomeFileInf);
void ReadStringResEsterna(const QString& NomeFileInf, TModoErrore ModoErrore, int IdRes, QString& Valore,
                          const QString& Default, const QString& Ident, const QString& Section);
QString GetNomeFileRes(int IdRes, TModoErrore ModoErrore);
bool IsQuadroAdElementi(int IdRes);
int GetIdResDaNomeTabella(const QString& NomeTabella);

QString ReadStringRes(int IdRes, const QString& Section, const QString& Ident, const QString& Default);
int ReadIntegerRes(int IdRes, const QString& Section, const QString& Ident, int Default);
bool ReadBoolRes(int IdRes, const QString& Section, const QString& Ident, bool Default);

void ImpostaViewListaRes(int IdRes, const QString& NomiCampi, std::uint8_t SortOrder, const QString& GroupField,
                         const QString& Detail);
QString GetListaNomeCampiRes(int IdRes, int NumCampi);
void GetNomeTabellaDaFileRes(const QString& NomeFileRes, QString& NomeTabella);
// The table names of all definitions; nullopt without definitions.
std::optional<QStringList> GetListaTabelleRes(bool Sorted);
