#include "platform/FinestraEsterna.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// IconicState of the ICCCM's WM_STATE values.
constexpr quint32 kIconicState = 3;

struct TLiberaXcb {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using TRispostaXcb = std::unique_ptr<T, TLiberaXcb>;

QString esadecimale(quint64 id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

} // namespace

bool MinimizzaFinestraEsterna(quint64 IdFinestra, QString* Motivo)
{
    const auto rifiuta = [Motivo](const QString& m) {
        if (Motivo)
            *Motivo = m;
        return false;
    };
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return rifiuta(QStringLiteral("Sessione grafica non X11 (") + QGuiApplication::platformName()
                       + QStringLiteral("): la finestra ") + esadecimale(IdFinestra) + QStringLiteral(" resta com'è"));
    // X window ids are 32 bits wide
    if (IdFinestra == 0 || IdFinestra > 0xFFFFFFFFu)
        return rifiuta(QStringLiteral("Nessuna finestra con id ") + esadecimale(IdFinestra));
    const auto finestra = xcb_window_t(IdFinestra);

    // the root of the window's own screen is where the window manager listens
    xcb_generic_error_t* errore = nullptr;
    const TRispostaXcb<xcb_get_geometry_reply_t> geometria(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, finestra), &errore));
    std::free(errore);
    if (!geometria)
        return rifiuta(QStringLiteral("Nessuna finestra con id ") + esadecimale(IdFinestra));

    static const char nome[] = "WM_CHANGE_STATE";
    const TRispostaXcb<xcb_intern_atom_reply_t> atomo(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(nome), nome), nullptr));
    if (!atomo)
        return rifiuta(QStringLiteral("Il server X non ha dato l'atomo WM_CHANGE_STATE"));

    xcb_client_message_event_t evento;
    std::memset(&evento, 0, sizeof evento);
    evento.response_type = XCB_CLIENT_MESSAGE;
    evento.format = 32;
    evento.window = finestra;
    evento.type = atomo->atom;
    evento.data.data32[0] = kIconicState;
    const xcb_void_cookie_t inviato =
        xcb_send_event_checked(c, 0, geometria->root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&evento));
    const TRispostaXcb<xcb_generic_error_t> erroreInvio(xcb_request_check(c, inviato));
    if (erroreInvio)
        return rifiuta(QStringLiteral("Il server X ha rifiutato la richiesta per la finestra ") + esadecimale(IdFinestra)
                       + QStringLiteral(" (errore ") + QString::number(erroreInvio->error_code) + QLatin1Char(')'));
    xcb_flush(c);
    return true;
}
