/*
 * Carries out the frame's menu commands and builds the ribbon items that send them.
 * EseguiComandoFrame turns an id into a call of an installed hook or into the opening of a
 * document, folder or link. The video menu arrives later: AddMenuVideo requests a list from the
 * update server, its callback passes the text to ImpostaMenuVideo, and the links end up in a
 * shared map that ApriVideo reads when an item is chosen.
 */
#include "frame/LibComandiFrame.h"

#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibInternet.h"
#include "frame/LibProcessi.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Created at first use and shared by ImpostaMenuVideo, which fills it, ApriVideo, which reads it,
// and ResetComandiFrame, which empties it.
QMap<int, QString>& linkVideo()
{
    static QMap<int, QString> links;
    return links;
}

// One item of the theme submenu. The id is also the command that comes back when the item is
// chosen, so it has to fall in a range accepted by isComandoTema.
struct TVoceTema {
    const char* caption;
    int id;
};

// The order of the menu "Tema".
const TVoceTema VOCI_TEMA[] = {
    {"Blu", 50301},
    {"Nero", 50302},
    {"Argento", 50303},
    {"Caramel", 50304},
    {"Imaginary", 50305},
    {"Lilian", 50306},
    {"Money Twins", 50307},
    {"Office 2007 Nero", 50308},
    {"Office 2007 Blu", 50309},
    {"Office 2007 Argento", 50310},
    {"Office 2007 Green", 50311},
    {"Office 2007 Pink", 50312},
    {"Coffee", 50313},
    {"Glass Oceans", 50314},
    {"Liquid Sky", 50315},
    {"London Liquid Sky", 50316},
    {"Mac", 50317},
    {"Stardust", 50318},
    {"Office 2010 Nero", 50326},
    {"Office 2010 Blu", 50327},
    {"Office 2010 Argento", 50328},
    {"Office 2013 Grigio scuro", 50331},
    {"Office 2013 Grigio chiaro", 50332},
    {"Office 2013 Bianco", 50333},
    {"Express style", 50329},
    {"VS 2010", 50330},
};

TVoceRibbon pulsante(const QString& caption, int id, bool grande = true)
{
    TVoceRibbon v;
    v.caption = caption;
    v.id = id;
    v.grande = grande;
    return v;
}

// The two ranges cover the ids of VOCI_TEMA, and the ids 50319 to 50325 between them belong to no
// theme. A theme added outside these ranges would appear in the menu but its command would be
// ignored.
bool isComandoTema(int id)
{
    return (id >= 50301 && id <= 50318) || (id >= 50326 && id <= 50333);
}

// The name is appended directly, which relies on PdfManuali ending with a slash, as
// ImpostaDirectory leaves it.
void apriManuale(const QString& nome)
{
    ApriConShell(PrgConf.Dirs.PdfManuali + nome);
}
} // namespace

bool ApriDocumento(const QString& Cartella, const QString& NomeFile)
{
    QString cartella = Cartella;
    if (!cartella.isEmpty() && !cartella.endsWith(QLatin1Char('/')))
        cartella += QLatin1Char('/');
    const QString file = cartella + NomeFile;
    // A folder with the requested name does not count as the document. The operator is told where
    // the file belongs, and the shell is not called.
    if (!QFileInfo(file).isFile()) {
        ViewMessaggio({QStringLiteral("Il documento \"") + NomeFile + QStringLiteral("\" non è installato."),
                       QStringLiteral("Il programma non distribuisce questo PDF: per consultarlo, copiarlo nella cartella"),
                       cartella.isEmpty() ? QStringLiteral("(cartella dei manuali non configurata)") : cartella},
                      QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    return ApriConShell(file);
}

bool ApriConShell(const QString& percorso)
{
    // An installed hook replaces the desktop call completely, and its result is returned as it is.
    if (FrameHooks().RunShellOpen)
        return FrameHooks().RunShellOpen(percorso);
    return RunShellOpen(percorso);
}

QString IndirizzoWebCompleto(const QString& indirizzo)
{
    const QString t = indirizzo.trimmed();
    if (t.isEmpty())
        return t;
    // The pattern asks for "://" and not just a colon, so a host followed by a port is not
    // mistaken for a scheme. For the same reason "mailto:", which has no slashes, needs its own
    // test.
    static const QRegularExpression schema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (schema.match(t).hasMatch() || t.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return t;
    return QStringLiteral("https://") + t;
}

bool ApriIndirizzoWeb(const QString& indirizzo)
{
    const QString completo = IndirizzoWebCompleto(indirizzo);
    // Blank text stays empty in IndirizzoWebCompleto instead of becoming a bare scheme, and that
    // is what makes this test work.
    if (completo.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("L'indirizzo del sito internet non è configurato."), QString(),
                           MSG_KIND_INFORMAZIONE);
        return false;
    }
    return ApriConShell(completo);
}

void EseguiComandoFrame(int id, int lParam)
{
    // Hooks are optional. A command whose hook is not installed ends quietly, except for the
    // updates folder, which has a fallback of its own.
    TFrameHooks& h = FrameHooks();
    switch (id) {
    case MENU_IMPOSTAZIONI:
        if (h.OpenConfigForm)
            h.OpenConfigForm(lParam);
        return;
    case MENU_RICERCA_AGGIORNAMENTI:
        if (h.CheckUpgrade)
            h.CheckUpgrade(true);
        return;
    case MENU_CARTELLA_AGGIORNAMENTI:
        // This command does not pass through ApriConShell: without the hook it uses
        // RunShellExecute with the verb "open".
        if (h.RunShellOpen)
            h.RunShellOpen(PrgConf.Dirs.Aggiornamenti);
        else
            RunShellExecute(PrgConf.Dirs.Aggiornamenti, true, QStringLiteral("open"));
        return;
    case MENU_RESPONSABILITA:
        if (h.CreaResponsabilitaForm)
            h.CreaResponsabilitaForm(0);
        return;
    case MENU_SUGGERIMENTI:
        if (h.ApriSuggerimenti)
            h.ApriSuggerimenti();
        return;
    case MENU_PDF_INTEGRAZIONE:
        apriManuale(QStringLiteral("EntratelIntegrazionePravenum.pdf"));
        return;
    case MENU_PDF_BROCHURE:
        apriManuale(QStringLiteral("EntratelBrochurePravenum.pdf"));
        return;
    case MENU_PDF_SOSTITUTIVA:
        apriManuale(QStringLiteral("EntratelBrochureSostitutiva.pdf"));
        return;
    default:
        break;
    }
    // Themes and videos are ranges of ids, so they are tested after the switch. The skin hook
    // receives the distance from MENU_TEMA_BASE, not the command id.
    if (isComandoTema(id)) {
        if (h.SetSkinGlb)
            h.SetSkinGlb(id - MENU_TEMA_BASE);
    } else if (id >= MENU_VIDEO_BASE && id <= MENU_VIDEO_ULTIMO) {
        ApriVideo(id);
    }
}

TSchedaRibbon MenuStrumenti()
{
    // Only builds the description of the tab; CreaMenuStrumenti hands it to the ribbon.
    TSchedaRibbon scheda;
    scheda.caption = QStringLiteral("Strumenti");

    TGruppoRibbon impostazioni{QStringLiteral("Impostazioni"), {pulsante(QStringLiteral("Modifica"), MENU_IMPOSTAZIONI)}};
    scheda.gruppi << impostazioni;

    // The configuration is read at this moment, so the tab has to be built after
    // CaricaConfigurazione has settled the update address and the Disabled flag.
    if (!PrgConf.UpgradeInfo.Disabled && !PrgConf.UpgradeInfo.UrlFileIni.isEmpty()) {
        TGruppoRibbon aggiornamenti{QStringLiteral("Aggiornamenti"),
                                    {pulsante(QStringLiteral("Ricerca"), MENU_RICERCA_AGGIORNAMENTI),
                                     pulsante(QStringLiteral("Apri cartella"), MENU_CARTELLA_AGGIORNAMENTI)}};
        scheda.gruppi << aggiornamenti;
    }

    TVoceRibbon tema;
    tema.tipo = TVoceRibbon::SottoMenu;
    tema.caption = QStringLiteral("Tema");
    tema.id = MENU_TEMA;
    for (const TVoceTema& t : VOCI_TEMA)
        tema.voci << pulsante(QString::fromUtf8(t.caption), t.id, false);
    scheda.gruppi << TGruppoRibbon{QStringLiteral("Aspetto"), {tema}};
    return scheda;
}

void CreaMenuStrumenti()
{
    TFrameHooks& h = FrameHooks();
    // The tab is handed over before the skin mark is requested, since the mark concerns items that
    // the tab contains.
    if (h.AggiungiSchedaRibbon)
        h.AggiungiSchedaRibbon(MenuStrumenti());
    if (h.CheckSkinMenuItem)
        h.CheckSkinMenuItem();
}

QString UrlServerAggiornamenti()
{
    const TPrgConfUpgradeInfo& u = PrgConf.UpgradeInfo;
    const QString configurato = u.UrlFileIni.trimmed();
    if (u.Disabled || configurato.isEmpty())
        return QString();
    // An address that does not parse, or parses without a host, counts as not configured.
    // Otherwise UrlListaVideo would build its path on an empty server name.
    const QUrl url(CompletaUrlHttp(configurato));
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // User name, path, query and fragment are dropped, so the result can be followed directly by a
    // path that starts with a slash.
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                        | QUrl::StripTrailingSlash);
}

QString UrlListaVideo()
{
    const QString server = UrlServerAggiornamenti();
    if (server.isEmpty())
        return QString();
    // The product code and the declaration year are part of the file name, so each product and
    // year has its own list.
    return server + QStringLiteral("/dwl/video/") + PrgConf.AppInfo.Sigla + QStringLiteral("_video_")
           + IntToStr(ANNO_DICHIARAZIONE) + QStringLiteral(".txt");
}

TSchedaRibbon MenuVideo(const QString& listaVideo)
{
    TSchedaRibbon scheda;
    scheda.caption = QStringLiteral("Home");
    scheda.soloSeEsiste = true;
    IniFile ini;
    ini.loadFromText(listaVideo);
    const QStringList sezioni = ini.sections();
    // A list without sections gives a tab without groups, which ImpostaMenuVideo takes as nothing
    // to add.
    if (sezioni.isEmpty())
        return scheda;
    TVoceRibbon video;
    video.tipo = TVoceRibbon::SottoMenu;
    video.caption = QStringLiteral("Video");
    video.id = MENU_VIDEO_BASE;
    // MENU_VIDEO_BASE is taken by the submenu itself, so the first section gets the base plus 1,
    // the second the base plus 2, and so on in the order of the list.
    for (int i = 0; i < sezioni.size(); ++i) {
        TVoceRibbon v = pulsante(ini.readString(sezioni[i], QStringLiteral("caption")), MENU_VIDEO_BASE + 1 + i, false);
        v.hint = ini.readString(sezioni[i], QStringLiteral("descrizione"));
        // The link travels in the descrizione field, from which ImpostaMenuVideo copies it into
        // the map; the list's own description goes into the hint.
        v.descrizione = ini.readString(sezioni[i], QStringLiteral("link"));
        video.voci << v;
    }
    scheda.gruppi << TGruppoRibbon{QStringLiteral("Formazione"), {video}};
    return scheda;
}

void ImpostaMenuVideo(const QString& listaVideo)
{
    const TSchedaRibbon scheda = MenuVideo(listaVideo);
    // The front() calls below depend on this test: MenuVideo returns either no group or one group
    // holding one submenu.
    if (scheda.gruppi.isEmpty())
        return;
    for (const TVoceRibbon& v : scheda.gruppi.front().voci.front().voci)
        linkVideo().insert(v.id, v.descrizione);
    if (FrameHooks().AggiungiSchedaRibbon)
        FrameHooks().AggiungiSchedaRibbon(scheda);
}

void AddMenuVideo()
{
    TFrameHooks& h = FrameHooks();
    try {
        // An office that configured no update server sees no traffic at all.
        const QString url = UrlListaVideo();
        // The connection check is optional; when no hook is installed the request is made without
        // it.
        if (url.isEmpty() || (h.CheckConnessioneInternet && !h.CheckConnessioneInternet(url)))
            return;
        // The start goes on; the menu arrives when the list does.
        HTTPLeggiTestoAsincrono(url, 0, [](bool ok, const QString& testo, const QString& errore) {
            // The answer can come after shutdown has begun, when the ribbon must no longer be
            // touched.
            if (ChiusuraInCorso)
                return;
            if (!ok) {
                AvvisoRete(QStringLiteral("Elenco dei video non disponibile"), errore);
                return;
            }
            if (!testo.isEmpty())
                ImpostaMenuVideo(testo);
        });
    } catch (...) {
        // The video menu is an extra, so a failure while asking for it is logged and does not stop
        // the caller.
        LogEccezione(QStringLiteral("AddMenuVideo"));
    }
}

void ApriVideo(int id)
{
    if (id < MENU_VIDEO_BASE || id > MENU_VIDEO_ULTIMO)
        return;
    // An id in the range but without an entry, such as that of the submenu, gives an empty text
    // and nothing is opened.
    const QString link = linkVideo().value(id);
    if (!link.isEmpty())
        ApriConShell(link);
}

const QMap<int, QString>& LinkVideo()
{
    // The reference is to the live map, so later changes show through it.
    return linkVideo();
}

void ResetComandiFrame()
{
    linkVideo().clear();
}
