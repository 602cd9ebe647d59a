#include "telematic/LibIntermediarioAttivo.h"

#include "database/LibDBApi.h"
#include "database/LibResUtils.h"

QString IntermediarioAttivoCodFisc;
QString IntermediarioAttivoCognome;
QString IntermediarioAttivoNome;
QString IntermediarioAttivoTipoUtente;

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
    if (!q)
        return false;
    const bool trovato = q->RecordCount() > 0;
    if (trovato) {
        q->First();
        IntermediarioAttivoCodFisc = q->FieldByName(QStringLiteral("key1")).AsString().trimmed();
        IntermediarioAttivoCognome = q->FieldByName(QStringLiteral("cognome")).AsString().trimmed();
        IntermediarioAttivoNome = q->FieldByName(QStringLiteral("nome")).AsString().trimmed();
        IntermediarioAttivoTipoUtente = q->FieldByName(QStringLiteral("tipo_utent")).AsString().trimmed();
    }
    ChiudiDataSet(q);
    return trovato && !IntermediarioAttivoCodFisc.isEmpty();
}
