#include "frame/LibMessaggi.h"

#include "frame/LibGlobals.h"

#include <QCoreApplication>
#include <QFileInfo>

UiButton BottoneMessaggio(int kind, bool inputBox)
{
    switch (kind) {
    case BTN_SI: return {QStringLiteral("&Si"), MR_YES};
    case BTN_NO: return {QStringLiteral("&No"), MR_NO};
    case BTN_OK: return {inputBox ? QStringLiteral("&OK") : QStringLiteral("&Ok"), MR_OK};
    case BTN_ANNULLA: return {QStringLiteral("&Annulla"), MR_CANCEL};
    case BTN_ABORT: return {QStringLiteral("A&bort"), MR_ABORT};
    case BTN_RIPROVA: return {QStringLiteral("&Riprova"), MR_RETRY};
    case BTN_IGNORA: return {QStringLiteral("&Ignora"), MR_IGNORE};
    case BTN_TUTTI: return {QStringLiteral("&Tutti"), MR_ALL};
    case BTN_NO_A_TUTTI: return {QStringLiteral("No a tutti"), MR_NOTOALL};
    case BTN_SI_A_TUTTI: return {QStringLiteral("Si a tutti"), MR_YESTOALL};
    default: return {QString(), MR_NONE};
    }
}

namespace {
QString titoloOPredefinito(const QString& titolo)
{
    if (!titolo.isEmpty())
        return titolo;
    if (!PrgConf.AppInfo.Titolo.isEmpty())
        return PrgConf.AppInfo.Titolo;
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

UiQuestion domanda(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                   int bottoneDefault, const QStringList& captions, const QString& footer, bool inputBox)
{
    UiQuestion q;
    q.kind = tipo;
    q.title = titoloOPredefinito(titolo);
    q.text = testo;
    q.footer = footer;
    q.defaultIndex = -1;
    for (int i = 0; i < bottoni.size(); ++i) {
        q.buttons.push_back(BottoneMessaggio(bottoni[i], inputBox));
        if (q.defaultIndex < 0 && bottoni[i] == bottoneDefault)
            q.defaultIndex = i;
    }
    for (int i = 0; i < captions.size() && i < int(q.buttons.size()); ++i)
        q.buttons[size_t(i)].caption = captions[i];
    return q;
}
} // namespace

bool ViewMessaggio(const QStringList& righe, const QString& titolo, int tipo, bool dettaglio,
                   const QString& footer, const QString& checkBox)
{
    const QString testo = righe.join(QStringLiteral("\r\n"));
    const QString t = titoloOPredefinito(titolo);
    if (!InterfacciaAttiva || ChiusuraInCorso) {
        Ui().systemMessage(testo, t, tipo);
        return false;
    }
    UiMessage m;
    m.kind = tipo;
    m.title = t;
    m.text = testo;
    m.footer = footer;
    m.checkBoxText = checkBox;
    m.detailButton = dettaglio;
    return Ui().message(m).checked;
}

bool ViewMessaggioTesto(const QString& testo, const QString& titolo, int tipo, bool dettaglio,
                        const QString& footer, const QString& checkBox)
{
    return ViewMessaggio(QStringList{testo}, titolo, tipo, dettaglio, footer, checkBox);
}

int ViewQueryMessaggio(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                       int bottoneDefault, const QStringList& captions, const QString& footer)
{
    return Ui().question(domanda(testo, titolo, tipo, bottoni, bottoneDefault, captions, footer, false));
}

int ViewQueryMessaggioSemplice(const QString& testo, const QString& titolo, int tipo, const QList<int>& bottoni,
                               int bottoneDefault, const QString& footer)
{
    return ViewQueryMessaggio(testo, titolo, tipo, bottoni, bottoneDefault, QStringList(), footer);
}

int ViewQueryMessaggioRighe(const QStringList& righe, const QString& titolo, int tipo, const QList<int>& bottoni,
                            int bottoneDefault, const QStringList& captions, const QString& footer)
{
    return ViewQueryMessaggio(righe.join(QStringLiteral("\r\n")), titolo, tipo, bottoni, bottoneDefault, captions,
                              footer);
}

int ViewQueryMessaggioRigheSemplice(const QStringList& righe, const QString& titolo, int tipo,
                                    const QList<int>& bottoni, int bottoneDefault, const QString& footer)
{
    return ViewQueryMessaggioRighe(righe, titolo, tipo, bottoni, bottoneDefault, QStringList(), footer);
}

int ViewInputMessaggio(const QString& testo, const QString& titolo, QString& valore, int tipoInput,
                       const QStringList& elementi, int tipo, const QList<int>& bottoni, int bottoneDefault,
                       const QStringList& captions, const QString& footer)
{
    UiInput in;
    in.question = domanda(testo, titolo, tipo, bottoni, bottoneDefault, captions, footer, true);
    in.inputType = tipoInput;
    in.items = elementi;
    return Ui().input(in, valore);
}

bool InputStringa(const QString& caption, const QString& prompt, QString& valore)
{
    QString v = valore;
    const int r = ViewInputMessaggio(prompt, caption, v, 0, QStringList(), -1, {BTN_OK, BTN_ANNULLA}, BTN_OK);
    if (r != MR_OK)
        return false;
    valore = v;
    return true;
}

void GeneraEccezione(const QString& messaggio, const QString& routine)
{
    if (routine.isEmpty())
        throw Exception(messaggio);
    throw Exception(QStringLiteral("Eccezione generata dalla funzione: ") + routine + QStringLiteral("\r\n")
                    + messaggio);
}

void GeneraEccezioneRighe(const QStringList& righe, const QString& routine)
{
    GeneraEccezione(righe.join(QStringLiteral("\r\n")), routine);
}

void GeneraEccezioneSistema(int codice, const QString& testo, const QString& routine)
{
    QString t;
    if (!routine.isEmpty())
        t += QStringLiteral(" Eccezione generata dalla funzione: ") + routine + QStringLiteral("\r\n");
    if (!testo.isEmpty())
        t += QStringLiteral(" ") + testo + QStringLiteral("\r\n");
    throw EOSError(QStringLiteral("System Error.  Code: %1.\r\n").arg(codice) + t, codice);
}

QString GetMessaggioEccezione()
{
    const std::exception_ptr e = std::current_exception();
    if (!e)
        return QString();
    try {
        std::rethrow_exception(e);
    } catch (const Exception& ex) {
        return ex.message();
    } catch (const std::exception& ex) {
        return QString::fromLocal8Bit(ex.what()).left(255);
    } catch (...) {
        return QStringLiteral("Eccezione sconosciuta");
    }
}

void LogEccezione(const QString& routine, const QString& testo)
{
    LogEccezioneParametri(routine, QStringList{testo});
}

void LogEccezioneParametri(const QString& routine, const QStringList& parametri)
{
    const std::exception_ptr e = std::current_exception();
    if (!e)
        return;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    const QString messaggio = GetMessaggioEccezione().trimmed();
    ViewMessaggio(QStringList{QStringLiteral("Eccezione catturata dalla funzione: ") + routine, messaggio}
                      + parametri,
                  QString(), MSG_KIND_ERRORE);
    DettaglioEccezione(false, routine, parametri, QStringList(), 0);
}

void DettaglioEccezione(bool, const QString&, const QStringList&, const QStringList&, int)
{
}
