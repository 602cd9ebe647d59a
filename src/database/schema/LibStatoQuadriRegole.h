#pragma once
// The letters of the declaration status columns and how they change, apart from the
// database: "statosq" (one state letter per table id, position 1 = id 1) and
// "relazsq" (one recalculation letter per table id) on the declarant's row, and the
// row flags of "newstatus".

#include <QChar>
#include <QList>
#include <QString>

inline constexpr int LUNGHEZZA_STATO_QUADRI = 100;

// Letters of "statosq".
inline constexpr char16_t STATO_NON_COMPILATO = u'V';
inline constexpr char16_t STATO_COMPILATO = u'C';
inline constexpr char16_t STATO_DA_RIVEDERE = u'R';
inline constexpr char16_t STATO_ANNO_PRECEDENTE = u'O';
// Letters of "relazsq".
inline constexpr char16_t RELAZIONE_DA_RICALCOLARE = u'R';
inline constexpr char16_t RELAZIONE_NESSUNA = u'V';
// Flags of a row's "newstatus": to be reviewed, manual calculation.
inline constexpr char16_t FLAG_DA_RIVEDERE = u'R';
inline constexpr char16_t FLAG_CALCOLO_MANUALE = u'M';

// The ids of the declaration's own sections.
inline constexpr int PRIMO_QUADRO_SQ = 3;
inline constexpr int ULTIMO_QUADRO_SQ = 99;

// "statosq" as read: an empty value is every section not compiled.
QString StatoSQLetto(const QString& valore);
// "relazsq" as read: an empty value, or one holding any letter but R and V, is no
// section to recalculate.
QString RelazioniQuadriLette(const QString& valore);

// The state of a section from its rows: "R" when one of them is flagged to be reviewed,
// "C" when it has rows, "V" when none.
QChar StatoCompilazioneDaRighe(int righe, int righeDaRivedere);

// Puts a section's computed letter into both strings (UpdateStatusSQ). Recomputing the
// section alone keeps an "O" when the section is empty; recomputing every section
// replaces it. An empty section is never to be recalculated. Strings shorter than the
// id are filled with "V" first.
void ImpostaStatoQuadro(QString& statosq, QString& relazsq, int idRes, QChar calcolata, bool tuttiIQuadri);

// The recalculation marks after a save (ImpostaQuadriDaRicalcolare): every empty
// section loses its mark; then each id in order: 0 and ids beyond either string are
// skipped, a positive id marks its section unless it is empty, a negative id clears
// the mark of its absolute value. A section beyond the end of statosq counts as not
// empty.
void ApplicaQuadriDaRicalcolare(QString& relazsq, const QString& statosq, const QList<int>& idRes);

bool ContieneQuadriDaRicalcolare(const QString& relazsq);

// "newstatus" without its first review flag ("RM" -> "M", "R" -> "").
QString RimuoviFlagDaRivedereTesto(const QString& newstatus);
bool HaFlagDaRivedere(const QString& newstatus);

// The states carried into a new year (the previous-year marking): an "O" becomes "V",
// every other letter but "V" becomes "O", and the listed ids from 4 to 99 become "V".
QString StatoSQAnnoPrecedente(const QString& statosq, const QList<int>& quadriDaAzzerare);
