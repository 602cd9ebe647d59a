/*
 * Finds and steers windows of other programs by talking to the X server over Qt's own xcb
 * connection. Both public requests end the same way: a client message is filled in and
 * inviaAllaRadice sends it to the root window, where the window manager picks it up.
 * MinimizzaFinestraEsterna starts from a known id, while AttivaFinestraEsterna reads the window
 * manager's list and ranks each title with CorrispondenzaTitolo. Failures come back as a reason in
 * the operator's language, through the optional Motivo. True means that the X server took the
 * message, not that the window manager has acted on it.
 */
#include "platform/FinestraEsterna.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// IconicState of the ICCCM's WM_STATE values.
constexpr quint32 kIconicState = 3;
// The source of an EWMH request that a pager or the operator's direct action makes.
constexpr quint32 kSorgenteOperatore = 2;

// xcb allocates replies and errors with malloc, so they must be released with free and not delete.
struct TLiberaXcb {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using TRispostaXcb = std::unique_ptr<T, TLiberaXcb>;

QString esadecimale(quint64 id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

xcb_connection_t* connessioneX11()
{
    // Null without an application object or when Qt runs on a platform other than X11; both public
    // requests stop there.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

QString nonX11()
{
    return QStringLiteral("Sessione grafica non X11 (") + QGuiApplication::platformName() + QLatin1Char(')');
}

// The 0 asks the server to create the atom if it does not exist, so an atom obtained here does not
// prove that the window manager supports it.
xcb_atom_t atomo(xcb_connection_t* c, const char* nome)
{
    const TRispostaXcb<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(nome)), nome), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of the window as it stands, of any type; null when it has none.
TRispostaXcb<xcb_get_property_reply_t> proprieta(xcb_connection_t* c, xcb_window_t finestra, xcb_atom_t nome,
                                                 quint32 parole)
{
    // a window gone since the list was read answers an error, taken here: none to report
    xcb_generic_error_t* errore = nullptr;
    // The length is asked in 32-bit units: 1024 allows 4096 bytes of title, and 1 << 16 allows
    // 65536 window ids.
    TRispostaXcb<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, finestra, nome, XCB_GET_PROPERTY_TYPE_ANY, 0, parole), &errore));
    std::free(errore);
    // A missing property still gets a reply, with type NONE; dropping it here lets callers test
    // for null alone.
    if (r && (r->type == XCB_ATOM_NONE || xcb_get_property_value_length(r.get()) <= 0))
        r.reset();
    return r;
}

// The title the window manager shows: _NET_WM_NAME (UTF-8), else WM_NAME.
QString titoloFinestra(xcb_connection_t* c, xcb_window_t finestra, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    for (const xcb_atom_t nome : {netWmName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        if (nome == XCB_ATOM_NONE)
            continue;
        const auto r = proprieta(c, finestra, nome, 1024);
        // Text comes in 8-bit units; with another format the next property gets its turn.
        if (!r || r->format != 8)
            continue;
        const auto* testo = static_cast<const char*>(xcb_get_property_value(r.get()));
        const int lunghezza = xcb_get_property_value_length(r.get());
        // Any type but UTF8_STRING is read as Latin-1, the encoding of the classic STRING type.
        return r->type == utf8 ? QString::fromUtf8(testo, lunghezza) : QString::fromLatin1(testo, lunghezza);
    }
    return QString();
}

// A client message for the window manager, sent to the root window where it listens.
QString inviaAllaRadice(xcb_connection_t* c, xcb_window_t radice, xcb_client_message_event_t& evento)
{
    // The window manager holds the substructure redirect on the root, and these two masks are what
    // makes the event reach it.
    const xcb_void_cookie_t inviato =
        xcb_send_event_checked(c, 0, radice, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&evento));
    // Waits for the server's answer, so a refusal is known before returning; an empty string
    // stands for success.
    const TRispostaXcb<xcb_generic_error_t> errore(xcb_request_check(c, inviato));
    if (errore)
        return QStringLiteral("Il server X ha rifiutato la richiesta per la finestra ") + esadecimale(evento.window)
               + QStringLiteral(" (errore ") + QString::number(errore->error_code) + QLatin1Char(')');
    xcb_flush(c);
    return QString();
}

} // namespace

// Checks in order the session, the range of the id, the window and the atom; the message goes out
// only when all four hold.
bool MinimizzaFinestraEsterna(quint64 IdFinestra, QString* Motivo)
{
    const auto rifiuta = [Motivo](const QString& m) {
        if (Motivo)
            *Motivo = m;
        return false;
    };
    xcb_connection_t* c = connessioneX11();
    if (!c)
        return rifiuta(nonX11() + QStringLiteral(": la finestra ") + esadecimale(IdFinestra)
                       + QStringLiteral(" resta com'è"));
    // X window ids are 32 bits wide
    if (IdFinestra == 0 || IdFinestra > 0xFFFFFFFFu)
        return rifiuta(QStringLiteral("Nessuna finestra con id ") + esadecimale(IdFinestra));
    const auto finestra = xcb_window_t(IdFinestra);

    // the root of the window's own screen is where the window manager listens
    xcb_generic_error_t* errore = nullptr;
    // One round trip serves twice: it proves that the window exists and tells which root it
    // belongs to.
    const TRispostaXcb<xcb_get_geometry_reply_t> geometria(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, finestra), &errore));
    std::free(errore);
    if (!geometria)
        return rifiuta(QStringLiteral("Nessuna finestra con id ") + esadecimale(IdFinestra));

    const xcb_atom_t cambiaStato = atomo(c, "WM_CHANGE_STATE");
    if (cambiaStato == XCB_ATOM_NONE)
        return rifiuta(QStringLiteral("Il server X non ha dato l'atomo WM_CHANGE_STATE"));

    xcb_client_message_event_t evento;
    // Clears the data words not set below, which are sent to the window manager along with the
    // first.
    std::memset(&evento, 0, sizeof evento);
    evento.response_type = XCB_CLIENT_MESSAGE;
    evento.format = 32;
    evento.window = finestra;
    evento.type = cambiaStato;
    evento.data.data32[0] = kIconicState;
    const QString rifiutata = inviaAllaRadice(c, geometria->root, evento);
    return rifiutata.isEmpty() ? true : rifiuta(rifiutata);
}

// Ranks run from 4 to 0: whole title in the same case 4, beginning in the same case 3, whole in
// another case 2, beginning in another case 1. For "RED", the title "RED - Rossi" gives 3, "red"
// gives 2 and "Redditi PF" gives 0.
int CorrispondenzaTitolo(const QString& Titolo, const QString& Descrizione)
{
    const QString cercato = Descrizione.trimmed();
    const QString titolo = Titolo.trimmed();
    if (cercato.isEmpty())
        return 0;
    // The exact case is tried first, so a title that matches both ways gets the higher rank.
    for (const Qt::CaseSensitivity maiuscole : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        if (!titolo.startsWith(cercato, maiuscole))
            continue;
        const int base = maiuscole == Qt::CaseSensitive ? 2 : 0;
        const QStringView resto = QStringView(titolo).mid(cercato.size());
        if (resto.isEmpty())
            return base + 2;
        // "Redditi PF" goes on from "RED" within a word: no separator, no match in any case
        const QStringView dopo = resto.trimmed();
        // A blank must follow the description, and dopo must not be empty for front() below to be
        // valid.
        if (!resto.front().isSpace() || dopo.isEmpty())
            return 0;
        const QChar c = dopo.front();
        // After the blank only a hyphen, an en dash or a bracket counts: "RED 2024" gives 0, "RED
        // [2024]" gives 3.
        return c == u'-' || c == u'\u2013' || c == u'[' ? base + 1 : 0;
    }
    return 0;
}

bool AttivaFinestraEsterna(const QString& Descrizione, QString* Motivo)
{
    const auto rifiuta = [Motivo](const QString& m) {
        if (Motivo)
            *Motivo = m;
        return false;
    };
    const QString cercato = Descrizione.trimmed();
    if (cercato.isEmpty())
        return rifiuta(QStringLiteral("Nessun titolo da cercare tra le finestre"));
    xcb_connection_t* c = connessioneX11();
    if (!c)
        return rifiuta(nonX11() + QStringLiteral(": nessuna finestra \"") + cercato
                       + QStringLiteral("\" portata in primo piano"));
    const xcb_atom_t elenco = atomo(c, "_NET_CLIENT_LIST");
    const xcb_atom_t attiva = atomo(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t netWmName = atomo(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomo(c, "UTF8_STRING");
    if (elenco == XCB_ATOM_NONE || attiva == XCB_ATOM_NONE)
        return rifiuta(QStringLiteral("Il server X non ha dato gli atomi _NET_CLIENT_LIST e _NET_ACTIVE_WINDOW"));

    // this program's windows are not the one looked for, whatever their title
    QSet<xcb_window_t> proprie;
    xcb_window_t nostraAttiva = XCB_WINDOW_NONE;
    // Only windows that already have a native handle are asked, because winId() would create one
    // for the others.
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle())
            proprie.insert(xcb_window_t(w->winId()));
    if (QWindow* w = QGuiApplication::focusWindow(); w && w->handle())
        nostraAttiva = xcb_window_t(w->winId());

    // Keeps apart two failures: no screen has a window list, or the lists hold no matching title.
    bool elencate = false;
    int migliore = 0;
    xcb_window_t scelta = XCB_WINDOW_NONE;
    xcb_window_t radiceScelta = XCB_WINDOW_NONE;
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s)) {
        const xcb_window_t radice = s.data->root;
        const auto lista = proprieta(c, radice, elenco, 1u << 16);
        if (!lista || lista->format != 32)
            continue;
        elencate = true;
        const auto* finestre = static_cast<const xcb_window_t*>(xcb_get_property_value(lista.get()));
        // The length is in bytes and each id takes 4: 40 bytes are 10 windows.
        const int quante = xcb_get_property_value_length(lista.get()) / int(sizeof(xcb_window_t));
        for (int i = 0; i < quante; ++i) {
            const xcb_window_t f = finestre[i];
            if (proprie.contains(f))
                continue;
            // A window closed since the list was read yields an empty title, hence rank 0, and is
            // passed over.
            const int rango = CorrispondenzaTitolo(titoloFinestra(c, f, netWmName, utf8), cercato);
            // The strict comparison keeps the first window among equals. Its root is kept as well,
            // since the message must go to the screen that listed it.
            if (rango > migliore) {
                migliore = rango;
                scelta = f;
                radiceScelta = radice;
            }
        }
    }
    if (!elencate)
        return rifiuta(QStringLiteral("Il window manager non elenca le finestre (_NET_CLIENT_LIST)"));
    if (scelta == XCB_WINDOW_NONE)
        return rifiuta(QStringLiteral("Nessuna finestra intitolata \"") + cercato
                       + QStringLiteral("\" (o \"") + cercato + QStringLiteral(" - ...\")"));
    xcb_client_message_event_t evento;
    std::memset(&evento, 0, sizeof evento);
    evento.response_type = XCB_CLIENT_MESSAGE;
    evento.format = 32;
    evento.window = scelta;
    evento.type = attiva;
    // the source is the operator's own click, as from a pager: no focus-stealing
    // rule of the window manager holds it back
    evento.data.data32[0] = kSorgenteOperatore;
    // No event time is at hand, so the "current time" value, 0, is sent in its place.
    evento.data.data32[1] = XCB_CURRENT_TIME;
    // The requester's own active window, or NONE when no window of this program has the focus.
    evento.data.data32[2] = nostraAttiva;
    const QString errore = inviaAllaRadice(c, radiceScelta, evento);
    return errore.isEmpty() ? true : rifiuta(errore);
}
