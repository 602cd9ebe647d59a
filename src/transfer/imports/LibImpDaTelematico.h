#pragma once
// Import of declarations from the spreadsheets the companion program makes out of a
// telematic file of another software: one workbook per table of last year's program,
// named after the table. The workbooks are loaded into last year's tables, the
// product is asked (events 179, 180, 181) to carry them into this year's tables, and
// both years' tables are backed up around it and restored after, so that only what
// the product carried over stays. The whole run is one transaction under the lock of
// the whole database: a failure leaves every table as it was.

#include <QString>
#include <QStringList>

class TWaitForm;

class TImportaDaTelematico {
public:
    // APathXLS: the folder (ending in "/") followed by the mask "*.xls".
    explicit TImportaDaTelematico(const QString& APathXLS);
    ~TImportaDaTelematico();
    TImportaDaTelematico(const TImportaDaTelematico&) = delete;
    TImportaDaTelematico& operator=(const TImportaDaTelematico&) = delete;

    bool BackupTabelleAnnoPrecedente();
    bool BackupTabellaAnnoPrecedente(const QString& NomeFileRes);
    bool LeggiFileXls();
    bool ImportaDatiXLS(const QString& NomeFileXLS, const QString& NomeTabella, const QString& WaitMsg);
    void RicompattaElementiTabelleAnnoPrecedente();
    bool BackupTabelleAnnoCorrente();
    bool Importa();
    bool RestoreTabelleAnnoCorrente();
    bool RestoreTabelleAnnoPrecedente();

    TWaitForm* WaitForm = nullptr;
    QStringList ListaTabelleAnnoPrecedente;
    QStringList ListaTabelleAnnoCorrente;
    QString PathXLS;

private:
    // This year's tables of the ids from 3 up, each once (several ids may share one).
    bool tabelleAnnoCorrente(QStringList& Tabelle);
};

// The whole import; true only when everything, the commit included, succeeded. An
// empty folder is asked of the companion program.
bool ImportazioneDaTelematico(const QString& PathXLS);

// Backup tables of the two years.
QString NomeBackupAnnoPrecedente(const QString& NomeTabella);
QString NomeBackupAnnoCorrente(const QString& NomeTabella);
