/*
 * Computes and edits the letter strings that hold the state of a declaration's sections, purely in
 * memory. StatoSQLetto and RelazioniQuadriLette turn stored text into usable strings;
 * StatoCompilazioneDaRighe gives one section's letter and ImpostaStatoQuadro puts it into both
 * strings. Section id sits at position id - 1 throughout, and the caller stores the result.
 */
#include "database/schema/LibStatoQuadriRegole.h"

#include <cstdlib>

namespace {

QString TuttiNonCompilati()
{
    return QString(LUNGHEZZA_STATO_QUADRI, QChar(STATO_NON_COMPILATO));
}

void Allunga(QString& s, int lunghezza, QChar riempimento)
{
    if (s.size() < lunghezza)
        s += QString(lunghezza - s.size(), riempimento);
}

} // namespace

QString StatoSQLetto(const QString& valore)
{
    return valore.isEmpty() ? TuttiNonCompilati() : valore;
}

// One stray letter discards the whole string: "RVX" comes back as 100 letters V, so the mark on
// section 1 goes too.
QString RelazioniQuadriLette(const QString& valore)
{
    if (valore.isEmpty())
        return TuttiNonCompilati();
    for (QChar c : valore)
        if (c != QChar(RELAZIONE_DA_RICALCOLARE) && c != QChar(RELAZIONE_NESSUNA))
            return TuttiNonCompilati();
    return valore;
}

QChar StatoCompilazioneDaRighe(int righe, int righeDaRivedere)
{
    if (righeDaRivedere > 0)
        return QChar(STATO_DA_RIVEDERE);
    return righe > 0 ? QChar(STATO_COMPILATO) : QChar(STATO_NON_COMPILATO);
}

void ImpostaStatoQuadro(QString& statosq, QString& relazsq, int idRes, QChar calcolata, bool tuttiIQuadri)
{
    if (idRes < 1)
        return;
    // a string cut short by an older program would otherwise be written past its end
    Allunga(statosq, idRes, QChar(STATO_NON_COMPILATO));
    Allunga(relazsq, idRes, QChar(RELAZIONE_NESSUNA));
    // Taken after both strings have grown, since growing may move the letters. Section 2 of "VO",
    // found empty, keeps its O when recomputed alone and becomes V with tuttiIQuadri.
    QChar& lettera = statosq[idRes - 1];
    const bool vuoto = calcolata == QChar(STATO_NON_COMPILATO);
    if (!(vuoto && !tuttiIQuadri && lettera == QChar(STATO_ANNO_PRECEDENTE)))
        lettera = calcolata;
    if (vuoto)
        relazsq[idRes - 1] = QChar(RELAZIONE_NESSUNA);
}

// With statosq "CVC", relazsq "VRV" and ids 1, 2, -3 the result is "RVV": the first pass clears 2,
// then 1 is marked, 2 is refused as empty and 3 is cleared.
void ApplicaQuadriDaRicalcolare(QString& relazsq, const QString& statosq, const QList<int>& idRes)
{
    const int comuni = qMin(relazsq.size(), statosq.size());
    for (int i = 0; i < comuni; ++i)
        if (statosq[i] == QChar(STATO_NON_COMPILATO))
            relazsq[i] = QChar(RELAZIONE_NESSUNA);
    for (int id : idRes) {
        const int posizione = std::abs(id);
        if (id == 0 || posizione > relazsq.size() || posizione > statosq.size())
            continue;
        if (id > 0) {
            if (statosq[posizione - 1] != QChar(STATO_NON_COMPILATO))
                relazsq[posizione - 1] = QChar(RELAZIONE_DA_RICALCOLARE);
        } else {
            relazsq[posizione - 1] = QChar(RELAZIONE_NESSUNA);
        }
    }
}

bool ContieneQuadriDaRicalcolare(const QString& relazsq)
{
    return relazsq.contains(QChar(RELAZIONE_DA_RICALCOLARE));
}

bool HaFlagDaRivedere(const QString& newstatus)
{
    return newstatus.contains(QChar(FLAG_DA_RIVEDERE));
}

QString RimuoviFlagDaRivedereTesto(const QString& newstatus)
{
    QString s = newstatus;
    const int i = s.indexOf(QChar(FLAG_DA_RIVEDERE));
    if (i >= 0)
        s.remove(i, 1);
    return s;
}

QString StatoSQAnnoPrecedente(const QString& statosq, const QList<int>& quadriDaAzzerare)
{
    QString s = statosq;
    for (QChar& c : s) {
        if (c == QChar(STATO_ANNO_PRECEDENTE) || c == QChar(STATO_NON_COMPILATO))
            c = QChar(STATO_NON_COMPILATO);
        else
            c = QChar(STATO_ANNO_PRECEDENTE);
    }
    // Has to follow the loop above, which would turn these letters again. "VVCRO" becomes "VVOOV",
    // and listing 4 then gives "VVOVV"; a listed 3 is ignored.
    for (int id : quadriDaAzzerare)
        if (id >= 4 && id <= ULTIMO_QUADRO_SQ && id <= s.size())
            s[id - 1] = QChar(STATO_NON_COMPILATO);
    return s;
}
