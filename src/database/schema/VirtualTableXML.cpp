/*
 * Copies a TVirtualTable to and from the XML table file, with TTabellaXML as the form in between.
 * Saving turns the field definitions into columns and the cells into rows, has TabellaXMLToBytes
 * build the text and writes that to disk; loading runs the same path backwards through
 * BytesToTabellaXML. Two functions map single columns, one per direction, and the mapping is not
 * fully symmetric: some field types come back wider or under another type. Failures detected here
 * are raised as EFormatoXML.
 */
#include "database/schema/VirtualTableXML.h"

#include "platform/SpazioDisco.h"

#include <QFile>
#include <QSaveFile>

// Raises EFormatoXML for ftUnknown and for types without a case, so a save stops before its file
// is opened.
TColonnaXML ColonnaXMLDaCampo(const TFieldDef& campo)
{
    const QString& n = campo.Name;
    switch (campo.DataType) {
    case ftString: return TColonnaXML::Testo(n, campo.Size);
    case ftMemo: return TColonnaXML::Memo(n);
    case ftBCD:
        // the small exact decimal is the format's currency; one with decimals keeps its scale
        if (campo.Size == 0)
            return TColonnaXML::Valuta(n);
        // A field without a precision gets 18 digits: Precision 0 and Size 2 give an 18,2 column.
        return TColonnaXML::Decimale(n, campo.Precision > 0 ? campo.Precision : 18, campo.Size);
    // CampoDaColonnaXML leaves Size at -1 when the file had no scale; it is raised to 0 here, so
    // such a field is written as a whole number.
    case ftFMTBcd: return TColonnaXML::Decimale(n, campo.Precision > 0 ? campo.Precision : 18, qMax(0, campo.Size));
    case ftDate: return TColonnaXML::Data(n);
    case ftDateTime: return TColonnaXML::DataOra(n);
    case ftTime: {
        TColonnaXML c;
        c.Nome = n;
        c.TipoDati = QStringLiteral("time");
        c.Lunghezza = 6;
        c.LunghezzaFissa = true;
        return c;
    }
    // Both are written as the same column kind, so the file does not keep that a field was a
    // smallint.
    case ftSmallint:
    case ftInteger: return TColonnaXML::Intero(n);
    case ftLargeint: return TColonnaXML::InteroLungo(n);
    case ftFloat: return TColonnaXML::Virgola(n);
    case ftBoolean: return TColonnaXML::Booleano(n);
    case ftBlob: return TColonnaXML::Binario(n);
    case ftUnknown: break;
    }
    throw EFormatoXML(QStringLiteral("Tipo del campo %1 non rappresentabile nel file XML: %2")
                          .arg(n, NomeTipoCampoDati(campo.DataType)));
}

// The type is chosen from dt:type, ignoring case and outer spaces; rs:dbtype matters only for
// "number". A dt:type that matches no branch leaves DataType as TFieldDef initialises it.
TFieldDef CampoDaColonnaXML(const TColonnaXML& colonna)
{
    TFieldDef d;
    d.Name = colonna.Nome;
    const QString t = colonna.TipoDati.trimmed().toLower();
    const QString db = colonna.TipoDB.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("string") || t == QLatin1String("uuid") || t == QLatin1String("char")) {
        // A text stays a sized string only with a usable length: 50 gives ftString of Size 50,
        // while 0 (length absent) or rs:long gives a memo.
        if (colonna.Lungo || colonna.Lunghezza <= 0 || colonna.Lunghezza >= 1073741823) {
            d.DataType = ftMemo;
        } else {
            d.DataType = ftString;
            d.Size = colonna.Lunghezza;
        }
    } else if (t == QLatin1String("number")) {
        if (db == QLatin1String("currency")) {
            d.DataType = ftBCD;
            d.Precision = 19;
            d.Size = 0;
        } else if (db.isEmpty() || db == QLatin1String("numeric") || db == QLatin1String("decimal")) {
            d.DataType = ftFMTBcd;
            d.Precision = colonna.Precisione;
            d.Size = colonna.Scala; // -1 when the file gives no scale
        } else {
            d.DataType = ftFloat;
        }
    } else if (t == QLatin1String("fixed.14.4")) {
        d.DataType = ftBCD;
        d.Precision = 19;
        d.Size = 4;
    } else if (t == QLatin1String("float") || t == QLatin1String("r4") || t == QLatin1String("r8")) {
        d.DataType = ftFloat;
    } else if (t == QLatin1String("i8") || t == QLatin1String("ui8") || t == QLatin1String("ui4")) {
        // ui4 goes to the 64-bit type because its top value, 4294967295, exceeds a signed 32-bit
        // integer; ui2 moves up to ftInteger below for the same reason.
        d.DataType = ftLargeint;
    } else if (t == QLatin1String("int") || t == QLatin1String("i4") || t == QLatin1String("ui2")) {
        d.DataType = ftInteger;
    } else if (t == QLatin1String("i1") || t == QLatin1String("i2") || t == QLatin1String("ui1")) {
        d.DataType = ftSmallint;
    } else if (t == QLatin1String("boolean")) {
        d.DataType = ftBoolean;
    } else if (t == QLatin1String("date")) {
        d.DataType = ftDate;
    } else if (t == QLatin1String("datetime") || t == QLatin1String("datetime.tz")) {
        d.DataType = ftDateTime;
    } else if (t == QLatin1String("time") || t == QLatin1String("time.tz")) {
        d.DataType = ftTime;
    } else if (t.startsWith(QLatin1String("bin."))) {
        d.DataType = ftBlob;
    }
    // An absent or negative precision ends as 0, which ColonnaXMLDaCampo later writes as 18.
    d.Precision = qMax(0, d.Precision);
    return d;
}

void SalvaTabellaVirtualeXML(TVirtualTable& tabella, const QString& nomeFile)
{
    TTabellaXML t;
    for (const TFieldDef& d : tabella.FieldDefs())
        t.Colonne << ColonnaXMLDaCampo(d);
    const int campi = tabella.FieldCount();
    t.Righe.reserve(size_t(tabella.RecordCount()));
    for (int r = 0; r < tabella.RecordCount(); ++r) {
        TRigaXML riga(campi);
        for (int c = 0; c < campi; ++c)
            riga[c] = tabella.ValoreInRiga(r, c);
        t.Righe.push_back(std::move(riga));
    }
    // The whole text is built before the disk is touched, so a value the format refuses leaves the
    // existing file alone.
    const QByteArray dati = TabellaXMLToBytes(t);
    // the old file stays whole until the new one is written
    QSaveFile f(nomeFile);
    // The order matters: commit, which replaces the old file, is reached only after a complete
    // write; a short write counts as a failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(dati) != dati.size() || !f.commit())
        throw EFormatoXML(QStringLiteral("Impossibile scrivere il file %1: %2")
                              .arg(nomeFile, MotivoScritturaNonRiuscita(nomeFile, dati.size(), f.errorString())));
}

void CaricaTabellaVirtualeXML(TVirtualTable& tabella, const QString& nomeFile, const TAvanzamentoLetturaXML& avanzamento,
                              QVector<qint64>* righeColonne)
{
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly))
        throw EFormatoXML(QStringLiteral("Impossibile leggere il file %1: %2").arg(nomeFile, f.errorString()));
    // Parsing comes before any change to the table, so a malformed file raises while the table
    // still has its old fields and rows.
    const TTabellaXML t = BytesToTabellaXML(f.readAll(), avanzamento);
    f.close();
    if (righeColonne)
        *righeColonne = t.RigheColonne;
    TFieldDefs defs;
    for (const TColonnaXML& c : t.Colonne)
        defs << CampoDaColonnaXML(c);
    // The definitions are replaced while the table is closed; Open then works with the new ones.
    // There is one per file column, in order, so index c below means the same column in row and
    // table.
    tabella.Close();
    tabella.SetFieldDefs(defs);
    tabella.Open();
    for (int i = 0; i < tabella.FieldCount(); ++i)
        tabella.Fields(i).SetReadOnly(false);
    tabella.DisableControls();
    try {
        for (const TRigaXML& riga : t.Righe) {
            tabella.Append();
            for (int c = 0; c < riga.size(); ++c) {
                if (riga[c].isValid())
                    tabella.Fields(c).SetValue(riga[c]);
                else
                    tabella.Fields(c).Clear();
            }
            tabella.Post();
        }
    } catch (...) {
        // Only a row still being inserted is cancelled; rows already posted are not removed here.
        // Controls are enabled again on this path too, to balance DisableControls, and the caller
        // gets the original exception.
        if (tabella.State() == dsInsert)
            tabella.Cancel();
        tabella.EnableControls();
        throw;
    }
    tabella.EnableControls();
    tabella.First();
}
