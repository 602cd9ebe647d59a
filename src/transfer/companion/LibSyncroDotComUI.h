#pragma once
// The three requests to the companion program's windows: the registry search, the
// choice of credentials for the outside services, and the conversion of a telematic
// file into spreadsheets. Each hands its record to the link and checks the delivery.

#include "transfer/companion/LibSyncro.h"

#include <QChar>
#include <QString>

enum TSelezioneCredenzialiDotCom : int {
    scdcCredenziali = 0,
    scdcCredenziali_Conto,
    scdcCredenziali_Conto_Telemaco,
    scdcCredenziali_Conto_Bilancio_XBRL,
};

enum TTipoUIForm : int { tuifAnagrafica = 0, tuifCredenziali, tuifImportazioneDaTelematico };

struct TDotComUIAnagParam {
    int IdAnagrafica = 0;
    QChar TipoPersona;
    QChar TipoCodiceFiscale;
    QString CodiceFiscale;
    QString Nome;
    QString Cognome;
};

struct TDotComUICredParam {
    TSelezioneCredenzialiDotCom Selezione = scdcCredenziali;
    QString CodCliente;
    QString Caption;
    QString Identificativo;
    QString Esito;
};

struct TDotComUITelemParam {
    QString Path;
};

// The records the requests send (no link needed).
TSyncroIn SyncroInAnagrafica(const TDotComUIAnagParam& AnagParam);
// False for a selection outside the enumeration.
bool SyncroInCredenziali(const TDotComUICredParam& CredParam, TSyncroIn& In);
TSyncroIn SyncroInImportazioneDaTelematico();

// True when the companion accepted the request; the answer comes later to the window
// of that handle.
bool ApriFormAnagrafica(quint32 Handle, const TDotComUIAnagParam& AnagParam);
bool ApriFormCredenziali(quint32 Handle, const TDotComUICredParam& CredParam);
bool ApriFormImportazioneDaTelematico(quint32 Handle, const QString& Path);
