#pragma once
// The SX credits handed to the F24 module's credit table, so that the F24 module can
// offer them in compensation; the F24 attributes of a tax code.

#include <QString>

// Writes or updates the credit of (CodiceFiscale, CodiceTributo, Anno, Matricola) with the
// amount; a lower amount is refused, with a warning, when earlier or settled uses exceed it.
void PassaCredito_V12_x2025(const QString& CodiceFiscale, const QString& DataRiferimento, const QString& CodiceTributo,
                            const QString& Anno, const QString& Provenienza, double Importo, const QString& MaxData,
                            const QString& Comune, const QString& Regione, const QString& SedeInps,
                            const QString& Matricola, const QString& PeriodoDal, const QString& PeriodoAl);

// The tax code's section, instalment format and minimum in the F24 module; false when
// the code is not there.
bool Get_CT_versamenti(const QString& CodiceTributo, QString& Sezione, QString& FormatoRateazione, double& Minimo);

// The credits of SX rows 32-34 (column 2) of the open SX mask handed over, when the F24
// module shares the database; run once the SX record is saved.
void PassaCreditiSXaF24();
