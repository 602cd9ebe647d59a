#pragma once
// The XML file of one table: the published rowset format of ADO recordsets (a schema
// with one attribute type per column, then one "row" element per record, a missing
// attribute standing for NULL). Backups, the import folder's data tables and the
// table exports all use it.
//
// The writer always produces the same text for the same table (fixed attribute order,
// apostrophes around values, tabs and CR LF). The reader takes any file of the format:
// prefixes, attribute order, quotes, case of the schema's element names and the
// optional attributes (rs:number, dt:maxLength, the nested s:datatype or a dt:type on
// the column itself, rs:name aliases, rs:insert blocks) may vary.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <stdexcept>
#include <vector>

// One column as the file describes it.
struct TColonnaXML {
    QString Nome;              // the column's name (rs:name when the file gives an alias)
    QString TipoDati;          // dt:type: "string", "number", "int", "i8", "float", "boolean", "date", ...
    QString TipoDB;            // rs:dbtype: "numeric", "currency", "variantdate", ...; empty when absent
    int Lunghezza = 0;         // dt:maxLength; 0 when absent
    int Precisione = 0;        // rs:precision; 0 when absent
    int Scala = -1;            // rs:scale; -1 when absent
    bool LunghezzaFissa = false; // rs:fixedlength
    bool Lungo = false;        // rs:long: text or binary without a length

    bool operator==(const TColonnaXML&) const = default;

    // The columns the program writes.
    static TColonnaXML Testo(const QString& nome, int lunghezza);
    static TColonnaXML Memo(const QString& nome);
    static TColonnaXML Decimale(const QString& nome, int precisione, int scala);
    static TColonnaXML Valuta(const QString& nome);
    static TColonnaXML Data(const QString& nome);
    static TColonnaXML DataOra(const QString& nome);
    static TColonnaXML Intero(const QString& nome);
    static TColonnaXML InteroLungo(const QString& nome);
    static TColonnaXML Virgola(const QString& nome);
    static TColonnaXML Booleano(const QString& nome);
    static TColonnaXML Binario(const QString& nome);
};

// Values of a row in column order; an invalid QVariant is NULL. Texts are QString,
// decimal and floating kinds double, integers qlonglong, dates QDate, date-times
// QDateTime, times QTime, flags bool, binaries QByteArray.
using TRigaXML = QVector<QVariant>;

struct TTabellaXML {
    QVector<TColonnaXML> Colonne;
    std::vector<TRigaXML> Righe;
    // Filled by the reader: the file's line declaring each column, for messages.
    QVector<qint64> RigheColonne;
};

// Raised by the writer and the reader; the text is the Italian reason.
class EFormatoXML : public std::runtime_error {
public:
    explicit EFormatoXML(const QString& testo) : std::runtime_error(testo.toStdString()), m_testo(testo) {}
    const QString& Testo() const { return m_testo; }

private:
    QString m_testo;
};

// The file's text (UTF-8). Raises EFormatoXML for a value the format cannot carry
// (a value of the wrong kind, a number that is not finite). Texts holding characters
// XML cannot carry are written escaped and read back as they were.
QByteArray TabellaXMLToBytes(const TTabellaXML& tabella);

// Called every 50 rows read with the number of rows read so far.
using TAvanzamentoLetturaXML = std::function<void(int righe)>;

// Raises EFormatoXML naming what is wrong (and where, for a malformed file).
TTabellaXML BytesToTabellaXML(const QByteArray& dati, const TAvanzamentoLetturaXML& avanzamento = {});
