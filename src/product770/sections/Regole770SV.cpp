/*
 * Handles the mask messages of section SV: it fills combo lists, bounds amounts and dates, and
 * warns about the tax code. RegoleQuadroSV dispatches on the message first and then on the field
 * in wParam, and the fields are addressed by the numeric ids of the enum. The event and suspension
 * lists come from the ST rules, so both sections offer the same codes. The handler keeps no state:
 * what it needs is read from the mask when the message arrives, and it returns 0 on each path,
 * warnings included.
 */
#include "product770/sections/Regole770SV.h"

#include "frame/LibCentesimi.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDichiarazioneAnno.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskObjs.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/sections/Quadri770.h"
#include "product770/sections/Regole770ST.h"

namespace {

enum : int {
    SV_EVENTI = 104,
    SV_MESE = 105,
    SV_ANNO = 106,
    SV_IMPORTO = 109,
    SV_NON_SUPERIORE = 110,
    SV_NOTE = 112,
    SV_TRIBUTO = 113,
    SV_DATA = 114,
    SV_CODICE20 = 115,
};

// The old items are cleared before the new ones go in, because this runs at every entry into the
// field and would otherwise append the same list again.
void offri(int IdMask, const TValoriST& valori)
{
    ClearItemsComboBoxByIdMask(IdMask, true);
    for (const auto& v : valori)
        AddItemComboBoxByIdMask(IdMask, v.first, v.second, true);
}

QString testo(int IdMask)
{
    // Trimming makes a field that holds nothing but blanks count as empty in the checks on exit
    // and on save.
    return GetAsStringByIdMask(IdMask, true).trimmed();
}

void intervalloDate()
{
    // Shared by entry, exit and button click on the date field, so the same two bounds apply on
    // each route; change them here only.
    SetStringRangeByIdMask(SV_DATA, QStringLiteral("01/01/2024"), QStringLiteral("31/10/2025"), true);
}

} // namespace

const QStringList& TributiSV()
{
    // The codes are separated by exactly one blank: split keeps empty parts by default, so a
    // double blank would add an empty code to the list.
    static const QStringList l =
        QStringLiteral("125E 127E 128E 384E 385E 3795 3845 3846 3847 3848").split(QLatin1Char(' '));
    return l;
}

QStringList NoteSV()
{
    return {
        QStringLiteral("F - se il versamento si riferisce a trattenute versate a seguito della ripresa della riscossione relative agli importi sospesi a causa degli eventi sismici verificativi nel Centro Italia nel 2016, come disposto dal comma 11 dall’articolo 48 del decreto-legge 17 ottobre 2016, n. 189 come modificato dal comma 2 dell’art. 8 decreto legge ottobre 2019, n. 123, convertito con la legge 12 dicembre 2019, n. 156"),
        QStringLiteral("K - se nel rigo sono riportati i dati delle trattenute a titolo di addizionale comunale all’IRPEF operate dal soggetto estinto nei casi di operazioni straordinarie o di successioni, il cui versamento è esposto nel quadro SV intestato al soggetto che prosegue l’attività"),
        QStringLiteral("L - se nel rigo sono riportati i dati del versamento, effettuato dal soggetto che prosegue l’attività nei casi di operazioni straordinarie o di successioni, relativo a trattenute a titolo di addizionale comunale all’IRPEF indicate nel quadro SV intestato al soggetto estinto"),
        QStringLiteral("M - se le Amministrazioni dello Stato, comprese quelle con ordinamento autonomo, hanno effettuato il conguaglio entro due mesi dalla data di cessazione del rapporto ai sensi dell’art. 29 del D.P.R. n. 600 del 1973"),
        QStringLiteral("S - se nel rigo sono riportati i dati dell’ammontare complessivo delle addizionali comunali a saldo di competenza dell’anno d’imposta corrente, nonché gli importi dovuti a titolo di interessi da rateazione sugli acconti determinati in sede di assistenza fiscale, di competenza dell’anno d’imposta corrente"),
        QStringLiteral("Z - nel caso di sospensione dei termini relativi ai versamenti delle ritenute alla fonte"),
    };
}

int RegoleQuadroSV(unsigned Msg, int wParam, int)
{
    switch (Msg) {
    case MSG_INIT_MASK_FORM:
        AddEditButtonByIdMask(SV_TRIBUTO, VK_F8, 1, QStringLiteral("Elenco"), true);
        return 0;
    case MSG_ON_ENTER:
        switch (wParam) {
        case SV_EVENTI:
            offri(wParam, ValoriEventiEccezionali());
            break;
        case SV_ANNO:
            offri(wParam, {{"2024", QString()}});
            break;
        case SV_CODICE20:
            offri(wParam, ValoriCodice20());
            break;
        case SV_NON_SUPERIORE:
            // The upper bound is the amount in field 109 at the moment of entry: with 250.00
            // there, the range becomes 0 to 250.00. A later change to 109 moves the bound when
            // this field is entered again.
            SetFloatRangeByIdMask(wParam, 0, GetAsFloatByIdMask(SV_IMPORTO, true), true);
            break;
        case SV_NOTE:
            // below the field's own description: nothing clears the list
            ClearItemsComboBoxByIdMask(wParam, true);
            for (const QString& nota : NoteSV())
                DisplayInfoMask(false, nota);
            break;
        case SV_DATA:
            intervalloDate();
            break;
        default:
            break;
        }
        return 0;
    case MSG_ON_EXIT:
        if (wParam == SV_TRIBUTO) {
            const QString codice = testo(SV_TRIBUTO);
            // An empty code passes here, since its absence is judged on save. A code outside the
            // list, such as 1001, brings up a message but stays in the field.
            if (!codice.isEmpty() && !CodiceInElenco(codice, TributiSV()))
                ViewMessaggioTesto(QStringLiteral("Codice Tributo non valido"), QString(), MSG_KIND_INFORMAZIONE);
        } else if (wParam == SV_DATA)
            intervalloDate();
        return 0;
    case MSG_ON_CLICK_EDIT_BUTTON:
        if (wParam == SV_TRIBUTO)
            VediTabella(QStringLiteral("tbgen_f24_codici_tributo"), QStringLiteral("Elenco codici tributo"),
                        SV_TRIBUTO, 1, 0);
        else if (wParam == SV_DATA)
            intervalloDate();
        return 0;
    case MSG_ON_SAVE_DB: {
        qint64 cent = 0;
        // An amount that cannot be converted to cents, or that is zero, does not make the row
        // count as filled; a negative one does.
        const bool importo = centesimi::DaDouble(GetAsFloatByIdMask(SV_IMPORTO, true), 2, cent) && cent != 0;
        if (testo(SV_MESE).isEmpty() && testo(SV_ANNO).isEmpty() && !importo)
            return 0;
        // Either code satisfies the check: a row with a month but neither code warns, while the
        // same row with suspension code 20 does not. The save goes on in both cases.
        if (testo(SV_TRIBUTO).isEmpty() && testo(SV_CODICE20).isEmpty())
            ViewMessaggioTesto(QStringLiteral("Attenzione : Rigo compilato e tributo assente"), QString(),
                               MSG_KIND_INFORMAZIONE);
        return 0;
    }
    default:
        return 0;
    }
}
