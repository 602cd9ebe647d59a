#include "product770/imports/RipresaTelematico770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/locks/AttesaBlocchi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/imports/Ripresa770.h"
#include "product770/imports/RipresaDomande770.h"
#include "product770/imports/RipresaLettura770.h"
#include "product770/imports/RipresaRegistro770.h"
#include "product770/imports/RipresaScrittura770.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "telematic/CreaTelematico.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <span>

// The import's stages, each in a file of its own: RipresaLettura770 (the file, the first
// reading and its checks), RipresaAbbinamento770 (keys and matching), RipresaDomande770
// (the questions between the readings), RipresaScrittura770 (the second reading and the
// batch writer), RipresaRighe770 (a declarant's rows), RipresaRegistro770 (the import's
// log and its messages); Ripresa770 holds what they share.

static_assert(RISPOSTA_SOSTITUISCI == MR_YES && RISPOSTA_SALTA == MR_NO && RISPOSTA_INTERROMPI == MR_CANCEL);

using namespace ripresa770;

QString CasellaDaTelematico(const QString& Valore)
{
    return Valore.trimmed() == QLatin1String("1") ? QStringLiteral("X") : QString();
}

QString DataDaTelematico(const QString& Valore)
{
    const QString v = Valore.trimmed();
    if (v.isEmpty() || v.count(QLatin1Char('0')) == v.size())
        return QString();
    if (v.size() != 8)
        return v;
    return v.left(2) + QLatin1Char('/') + v.mid(2, 2) + QLatin1Char('/') + v.mid(4, 4);
}

QString NumeroConZeri(int Numero, int Larghezza)
{
    const QString t = QString::number(Numero);
    return t.size() < Larghezza ? QString(Larghezza - t.size(), QLatin1Char('0')) + t : t;
}

TEsitoRipresaTelematico ImportaTelematico770(const QString& NomeFile, const TOpzioniRipresaTelematico& Opzioni,
                                             const TLogRipresaTelematico& Log,
                                             const TProgressoRipresaTelematico& Progresso)
{
    TEsitoRipresaTelematico esito;
    if (NomeFile.trimmed().isEmpty())
        return esito;
    TRegistroRipresa registro(NomeFile);
    auto rifiuta = [&](const TRifiuto& r) { return Rifiuta(registro, esito, r); };
    TFileFornitura file;
    if (const auto r = ApriFornitura(file, NomeFile))
        return rifiuta(*r);

    TRipresa ripresa(Opzioni, Log);
    std::vector<TVoceDichiarante> voci;
    bool scrittura = false;
    // an exception that escapes is told in the one message that ends the import, with
    // what was written before it; its details go to the exception log, not to a box
    auto eccezione = [&](const QString& motivo) {
        DettaglioEccezione(false, QStringLiteral("importazionetelematico"), {}, {}, 0);
        ripresa.Chiudi();
        if (!scrittura)
            return rifiuta(Rifiuto({motivo, NESSUN_DATO}));
        EsitoDichiaranti(ripresa, voci, esito);
        Conclusione(registro, esito, QStringLiteral("Importazione interrotta: ") + motivo);
        return esito;
    };
    try {
        QString errore;
        if (!ripresa.Apri(errore))
            return rifiuta(Rifiuto({errore, NESSUN_DATO}));
        // first reading: all of it checked, nothing written
        if (const auto r = LeggiEControlla(ripresa, file, registro, Progresso, voci))
            return rifiuta(*r);
        // the keys the declarants go to; those already here asked once
        ripresa.Chiavi(voci);
        if (const auto r = ChiediDichiarantiPresenti(ripresa, voci, registro, Opzioni))
            return rifiuta(*r);
        ripresa.Numera(voci);
        // second reading: the declarants written
        scrittura = true;
        const QString interruzione = ScriviDichiaranti(ripresa, file, voci, registro, Progresso, esito);
        ripresa.Chiudi();
        if (esito.Dichiaranti > 0 && InviaMessaggioMainForm)
            InviaMessaggioMainForm(WM_STATO_QUADRI, MENU_STATO_QUADRI, 0);
        EsitoDichiaranti(ripresa, voci, esito);
        if (!interruzione.isEmpty()) {
            Conclusione(registro, esito, interruzione);
            return esito;
        }
    } catch (const Exception& e) {
        return eccezione(e.message());
    } catch (...) {
        return eccezione(QStringLiteral("Errore durante l'importazione del file ") + NomeFile);
    }
    esito.Completata = true;
    Conclusione(registro, esito);
    return esito;
}

QString NomeFileLogRipresaTelematico()
{
    const QString cartella = PrgConf.Dirs.Configs.Configs;
    if (cartella.isEmpty())
        return QString();
    return cartella + QStringLiteral("Log_RipresaTelematico_") + PrgConf.AppInfo.Sigla + QLatin1Char('_') +
           IntToStr(ANNO_DICHIARAZIONE) + QStringLiteral(".txt");
}
