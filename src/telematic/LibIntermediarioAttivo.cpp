#include "telematic/LibIntermediarioAttivo.h"

#include "database/LibDBApi.h"
#include "database/LibResUtils.h"
#include "database/LibSchemaTabelle.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "telematic/RegistroTelematici.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString IntermediarioAttivoCodFisc;
QString IntermediarioAttivoCognome;
QString IntermediarioAttivoNome;
QString IntermediarioAttivoTipoUtente;

namespace {

const QString NESSUN_INTERMEDIARIO = QStringLiteral("Nessun Intermediario trovato!!!");

void ErroreNessunIntermediario()
{
    ViewMessaggio({NESSUN_INTERMEDIARIO}, QStringLiteral("Errore"), MSG_KIND_ERRORE);
}

QString PrimoIntermediario()
{
    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty())
        return QString();
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(tabella)
                               + SQLOrderBy({QStringLiteral("key1")}, true));
    if (!q)
        return QString();
    QString cf;
    if (q->RecordCount() > 0) {
        q->First();
        cf = q->Fields(0).AsString().trimmed();
    }
    ChiudiDataSet(q);
    return cf;
}

} // namespace

void AzzeraIntermediarioAttivo()
{
    IntermediarioAttivoCodFisc.clear();
    IntermediarioAttivoCognome.clear();
    IntermediarioAttivoNome.clear();
    IntermediarioAttivoTipoUtente.clear();
}

bool ImpostaIntermediarioAttivo(const QString& CodFisc)
{
    AzzeraIntermediarioAttivo();
    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty())
        return false;
    TIstruzioneSQL sql = SQLSelect({QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"),
                                    QStringLiteral("tipo_utent")})
                         + SQLFrom(tabella);
    if (!CodFisc.isEmpty())
        sql = sql + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodFisc));
    sql = sql + SQLOrderBy({QStringLiteral("key1")}, true);
    TUniQuery* q = EseguiQuery(sql);
    bool trovato = false;
    if (q) {
        trovato = q->RecordCount() > 0;
        if (trovato) {
            q->First();
            IntermediarioAttivoCodFisc = q->FieldByName(QStringLiteral("key1")).AsString().trimmed();
            IntermediarioAttivoCognome = q->FieldByName(QStringLiteral("cognome")).AsString().trimmed();
            IntermediarioAttivoNome = q->FieldByName(QStringLiteral("nome")).AsString().trimmed();
            IntermediarioAttivoTipoUtente = q->FieldByName(QStringLiteral("tipo_utent")).AsString().trimmed();
        }
        ChiudiDataSet(q);
    }
    trovato = trovato && !IntermediarioAttivoCodFisc.isEmpty();
    if (!trovato) {
        AzzeraIntermediarioAttivo();
        ErroreNessunIntermediario();
        return false;
    }
    if (FinestraPrincipale)
        FinestraPrincipale->SetCaption(PrgConf.AppInfo.Titolo + QStringLiteral("  - intermediario attivo: ")
                                       + IntermediarioAttivoCognome + QLatin1Char(' ') + IntermediarioAttivoNome
                                       + QStringLiteral(" - Tipo:") + IntermediarioAttivoTipoUtente);
    return true;
}

void AttivaIntermediario()
{
    const QString tabella = GetNomeTabella(ID_RES_INTERMEDIARI, meMessaggio);
    if (tabella.isEmpty() || PrimoIntermediario().isEmpty()) {
        ErroreNessunIntermediario();
        return;
    }
    QVariant scelto;
    if (ViewDBGridFormBySQL(SQLSelect({}) + SQLFrom(tabella), {}, QString(), QStringLiteral("Elenco Intermediari"),
                            false, QString(), QString(), scelto, QStringLiteral("key1"), ID_RES_INTERMEDIARI,
                            QString(), QString(), QStringLiteral("Elenco Intermediari"))
        && !scelto.toString().trimmed().isEmpty())
        ImpostaIntermediarioAttivo(scelto.toString().trimmed());
}

bool AttivaPrimoIntermediario()
{
    const QString cf = PrimoIntermediario();
    if (cf.isEmpty()) {
        AzzeraIntermediarioAttivo();
        return false;
    }
    return ImpostaIntermediarioAttivo(cf);
}

int CreaSelezioneTelematico(const QString& Colonne)
{
    const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meMessaggio);
    if (tabella.isEmpty())
        return 0;
    QStringList colonne;
    for (const QString& c : Colonne.split(QLatin1Char(','), Qt::SkipEmptyParts))
        colonne << c.trimmed();
    colonne << QStringLiteral("key5") << QStringLiteral("key4");
    const bool conProtocollo = EsisteCampo(tabella, {QStringLiteral("key99")});
    const QString tipo = IntermediarioAttivoTipoUtente;
    QString regola;
    QString campo;
    if (tipo == QLatin1String("01") || tipo == QLatin1String("02")) {
        campo = QStringLiteral("key1");
        regola = QStringLiteral(" - il dichiarante deve essere uguale al fornitore (Tipo fornitore 01 - 02)");
    } else if (tipo == QLatin1String("03") || tipo == QLatin1String("05")) {
        campo = QStringLiteral("key4");
        regola = QStringLiteral(" - l'intermediario deve essere uguale al fornitore (Tipo fornitore 03 - 05)");
    } else if (tipo == QLatin1String("10") || tipo == QLatin1String("09")) {
        campo = QStringLiteral("key4");
        regola = QStringLiteral(" - l'intermediario deve essere uguale al fornitore (Tipo fornitore 10 - 09)");
    }
    TIstruzioneSQL sql = SQLSelect(colonne) + SQLFrom(tabella);
    bool primaCondizione = true;
    auto condizione = [&](const TIstruzioneSQL& c) {
        sql = sql + (primaCondizione ? SQLWhere(c) : SQLAnd(c));
        primaCondizione = false;
    };
    if (!campo.isEmpty()) {
        condizione(SQLCondizioneTesto(campo, opUguale, IntermediarioAttivoCodFisc));
        condizione(SQLCondizioneTesto(QStringLiteral("key20"), opUguale, QStringLiteral("X")));
    }
    const QString nota = QStringLiteral(" - il campo protocollo ENTRATEL non deve essere compilato");
    if (conProtocollo)
        condizione(TIstruzioneSQL(QStringLiteral("(key99 is null or key99 = '')")));
    const QString aCapo = QStringLiteral("\n\r");
    QString testo = QStringLiteral("La selezione avviene tramite le seguenti regole:") + aCapo
                    + QStringLiteral(" - la dichiarazione deve avere il flag \"Verificata\"") + aCapo;
    if (!regola.isEmpty())
        testo += regola + aCapo;
    if (conProtocollo)
        testo += nota + aCapo;
    ViewMessaggioTesto(testo, QStringLiteral("Selezione"), MSG_KIND_INFORMAZIONE);

    TUniQuery* q = EseguiQuery(sql);
    if (!q)
        return 0;
    const bool copiata = CreaTabellaTemp(q, QStringLiteral("#Selezione"), batCopy, false);
    const int n = copiata ? q->RecordCount() : 0;
    ChiudiDataSet(q);
    return n;
}

QString NomeFileTelematicoProposto(const QString& Codice)
{
    const QString ddmm = QDate::currentDate().toString(QStringLiteral("ddMM"));
    QString n = QString::number(GetUltimoProgressivoRegistroTelematici() + 1);
    if (n.size() < 4)
        n = QString(4 - n.size(), QLatin1Char('0')) + n;
    return ddmm + QLatin1Char('_') + n + QLatin1Char('_') + Codice + QStringLiteral(".tel");
}

bool NomeFileTelematicoAmmesso(const QString& Nome)
{
    static const QRegularExpression ammesso(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.\\- ]*$"));
    return !Nome.contains(QLatin1String("..")) && ammesso.match(Nome).hasMatch();
}

QString GetNomeFileTelematico(bool Crea, const QString& Codice, int NonUsato)
{
    Q_UNUSED(NonUsato);
    QString percorso;
    if (PrgConf.CommandLine.ExpoZR) {
        percorso = PrgConf.Dirs.Porting + PrgConf.AppInfo.SiglaTel + QStringLiteral("2025");
    } else {
        const QString proposto = NomeFileTelematicoProposto(Codice);
        for (;;) {
            QString nome = proposto;
            const int r = ViewInputMessaggio(QStringLiteral("Nome del file telematico"),
                                             QStringLiteral("Salva file telematico..."), nome, 0, {},
                                             MSG_KIND_CONFERMA, {BTN_OK, BTN_ANNULLA}, 0);
            if (r != MR_OK)
                return QString();
            nome = nome.trimmed();
            // the name becomes a file in the folder of new files and nothing else
            if (!NomeFileTelematicoAmmesso(nome)) {
                ViewMessaggio({QStringLiteral("Nome del file non valido: ") + nome}, QStringLiteral("Errore"),
                              MSG_KIND_ERRORE);
                continue;
            }
            if (EsisteFileNelRegistroTelematici(nome)) {
                ViewMessaggio({QStringLiteral("Il nome del file è già stato utilizzato: ") + nome},
                              QStringLiteral("Errore"), MSG_KIND_ERRORE);
                continue;
            }
            if (Crea && QFileInfo::exists(PrgConf.Dirs.Telematici + nome)) {
                const int risposta = ViewQueryMessaggioRighe(
                    {QStringLiteral("Il file: ") + PrgConf.Dirs.Telematici + nome,
                     QStringLiteral("e' già presente nella cartella TELEMATICI!"), QStringLiteral("Sovrascrivo?")},
                    QStringLiteral("Attenzione"), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, 1);
                if (risposta == MR_NO)
                    return QString();
            }
            percorso = PrgConf.Dirs.TelematiciTemp + nome;
            break;
        }
    }
    QFile f(percorso);
    if (!f.open(Crea ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadOnly)) {
        ViewMessaggio({QStringLiteral("Impossibile creare il file ") + percorso}, QStringLiteral("Errore"),
                      MSG_KIND_ERRORE);
        return QString();
    }
    f.close();
    return percorso;
}
