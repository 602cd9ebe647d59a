// The tree of the return's sections under the declarant box: built from the
// section-tree file, coloured by the declarant's section states, opening a section
// through the product and following the mask forms as they close.

#include "mainwindow/LibMainForm.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "database/engine/NomeSQL.h"
#include "database/engine/VirtualTable.h"
#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskForm.h"
#include "platform/EventGuard.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The state image is kept in a role of its own, beside the packed number in Qt::UserRole, so
// recolouring a row cannot disturb the table id and form code it opens.
const int kRuoloStato = Qt::UserRole + 1;
// Highest number tried for each group: Name1 to Name50 are read, and an entry numbered 51 would
// not appear in the tree.
const int kMaxVoci = 50;
// Length to which the state and relation strings are padded. It also bounds the ids that can be
// coloured: id 1 sits at index 0 and id 100 at index 99.
const int kLunghezzaStato = 100;

// Draws each image number once and keeps the icon for later calls. A number without a case of its
// own gives the grey square, which is how empty sections look.
QIcon iconaStato(int immagine)
{
    static QHash<int, QIcon> cache;
    if (cache.contains(immagine))
        return cache.value(immagine);
    QColor colore(0xd0, 0xd0, 0xd0);
    switch (immagine) {
    case IMMAGINE_COMPILATO: colore = QColor(0x3a, 0x9b, 0x3a); break;
    case IMMAGINE_DA_RIVEDERE: colore = QColor(0xe0, 0xa0, 0x00); break;
    case IMMAGINE_DA_RICALCOLARE: colore = QColor(0x30, 0x70, 0xd0); break;
    case IMMAGINE_ANNO_PRECEDENTE: colore = QColor(0x90, 0x50, 0xb0); break;
    default: break;
    }
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(colore);
    g.setPen(colore.darker(140));
    // The half-pixel offsets put the one-pixel outline exactly on pixels 2 and 13 of the 16, with
    // two clear pixels on every side.
    g.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    g.end();
    const QIcon icona(p);
    cache.insert(immagine, icona);
    return icona;
}

// Number and icon are set together. AggiornaInfoSQ reads the number back to decide whether a group
// may still change colour, so setting the icon alone would mislead it.
void impostaImmagine(QTreeWidgetItem* nodo, int immagine)
{
    nodo->setData(0, kRuoloStato, immagine);
    nodo->setIcon(0, iconaStato(immagine));
}

// The table id is in the upper 16 bits and the form code in the lower 16. With id 12 and form 345
// the stored number is 786777; shifted by 16 it gives 12, masked it gives 345. A group row stores
// nothing there, so both readers give 0.
int tabellaNodo(const QTreeWidgetItem* nodo)
{
    return int(quint32(nodo->data(0, Qt::UserRole).toUInt()) >> 16);
}

int mascheraNodo(const QTreeWidgetItem* nodo)
{
    return int(quint32(nodo->data(0, Qt::UserRole).toUInt()) & 0xFFFFu);
}

// Pads on the right and never cuts: "CR" padded with V becomes "CR" and 98 V. Callers can then
// index any id from 1 to 100 without testing the length of what was read.
QString riempi(const QString& s, QChar c)
{
    return s.size() >= kLunghezzaStato ? s : s + QString(kLunghezzaStato - s.size(), c);
}

} // namespace

// Gives -1 for a null node, and 0 for a node whose image was never set, because an empty variant
// converts to 0.
int ImmagineNodoQuadro(const QTreeWidgetItem* Nodo)
{
    return Nodo ? Nodo->data(0, kRuoloStato).toInt() : -1;
}

// Puts back the captions without counts. AggiornaInfoSQ calls it before adding its figures, so
// that counts of the previous declarant do not linger, and ApriMaskForm uses it to hide the legend
// while a form is open.
void TMainForm::ImpostaLegenda(bool visibili)
{
    LayoutLabelVuoti->setText(QStringLiteral("Non compilati"));
    LayoutLabelCompilati->setText(QStringLiteral("Compilati"));
    LayoutLabelDaRivedere->setText(QStringLiteral("Da rivedere"));
    LayoutLabelDaRicalcolare->setText(QStringLiteral("Da ricalcolare"));
    LayoutLabelAnnoPrecedente->setText(QStringLiteral("Anno precedente"));
    for (QLabel* l : {LayoutLabelVuoti, LayoutLabelCompilati, LayoutLabelDaRivedere, LayoutLabelDaRicalcolare,
                      LayoutLabelAnnoPrecedente})
        l->setVisible(visibili);
}

// Clearing the tree deletes its items, so no node pointer may be kept across this call. The new
// rows all start with the empty image; AggiornaInfoSQ has to follow where a declarant is open.
void TMainForm::CaricaAlberoQuadri()
{
    const QString nomeFile = PrgConf.NomeFileSQ;
    // without a database there are no file tables to read the tree from
    if (!IsDBAssegnato()) {
        TreeListQuadri->clear();
        return;
    }
    if (nomeFile.isEmpty() || !EsisteFileTabella(nomeFile)) {
        ViewMessaggio({QStringLiteral("File non trovato: ") + nomeFile}, QString(), MSG_KIND_INFORMAZIONE);
        TreeListQuadri->clear();
        return;
    }
    // Painting is held back until the tree is complete. The catch below swallows every exception,
    // so the line that turns painting on again is reached in that case too.
    TreeListQuadri->setUpdatesEnabled(false);
    TreeListQuadri->clear();
    try {
        const std::unique_ptr<IniFile> ini = FileTabellaToMemIni(nomeFile);
        if (ini) {
            for (const QString& sezione : ini->sections()) {
                if (sezione.trimmed().isEmpty())
                    continue;
                auto* gruppo = new QTreeWidgetItem(TreeListQuadri, {sezione});
                QFont f = gruppo->font(0);
                f.setBold(true);
                gruppo->setFont(0, f);
                impostaImmagine(gruppo, IMMAGINE_VUOTO);
                // A number without a name is skipped and does not end the loop, so the file may
                // leave gaps: Name1 and Name3 without Name2 give two rows.
                for (int n = 1; n <= kMaxVoci; ++n) {
                    const QString nome = ini->readString(sezione, QStringLiteral("Name") + IntToStr(n)).trimmed();
                    if (nome.isEmpty())
                        continue;
                    const QString descr = ini->readString(sezione, QStringLiteral("Descr") + IntToStr(n));
                    const int valore = ini->readInteger(sezione, QStringLiteral("Value") + IntToStr(n), 0);
                    const int idRes = ini->readInteger(sezione, QStringLiteral("IdRes") + IntToStr(n), 0);
                    auto* nodo = new QTreeWidgetItem(gruppo, {nome + QStringLiteral(" - ") + descr});
                    // The form code is cut to 16 bits before the two are joined, otherwise a
                    // larger value would spill into the table id.
                    const quint32 dato = (quint32(idRes) << 16) | (quint32(valore) & 0xFFFFu);
                    nodo->setData(0, Qt::UserRole, dato);
                    if ((dato & 0xFFFFu) != 0 && idRes > 0)
                        nodo->setText(2, QStringLiteral("..."));
                    nodo->setToolTip(2, QStringLiteral("Lista elementi"));
                    impostaImmagine(nodo, IMMAGINE_VUOTO);
                }
            }
        }
    } catch (...) {
        // what was built stays
    }
    TreeListQuadri->setUpdatesEnabled(true);
    if (TreeListQuadri->topLevelItemCount() > 0)
        TreeListQuadri->topLevelItem(0)->setExpanded(true);
}

// Combines three sources for the current declarant: row counts, the state string and the relation
// string. With no declarant or no database the counts stay empty and both strings are only
// padding, so the same loop turns every coloured row back to empty.
void TMainForm::AggiornaInfoSQ()
{
    const QString codice = PrgConf.CurrDich.CodFiscEsteso;
    TreeListQuadri->setUpdatesEnabled(false);
    try {
        // the element counts of every section in one statement
        QHash<int, int> conteggi;
        if (!codice.isEmpty() && IsDBAssegnato()) {
            QStringList colonne;
            QVariantList parametri;
            // Two rows may point to the same table. It is counted once, since a second column
            // would repeat the alias, and the count is then shown on both rows.
            QSet<int> viste;
            for (int g = 0; g < TreeListQuadri->topLevelItemCount(); ++g) {
                QTreeWidgetItem* gruppo = TreeListQuadri->topLevelItem(g);
                for (int c = 0; c < gruppo->childCount(); ++c) {
                    const int id = tabellaNodo(gruppo->child(c));
                    if (id <= 0 || viste.contains(id))
                        continue;
                    viste.insert(id);
                    // The table name becomes part of the statement's text, where no parameter can
                    // stand, so it must pass IsNomeSQL. The declarant's code is always passed as a
                    // parameter, one for each subselect.
                    const QString tab = GetNomeTabella(id, meNessuno);
                    if (tab.isEmpty() || !IsNomeSQL(tab))
                        continue;
                    colonne << QStringLiteral("(select count(*) from %1 where key1 = ?) as ID%2").arg(tab, IntToStr(id));
                    parametri << codice;
                }
            }
            if (!colonne.isEmpty()) {
                TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select ") + colonne.join(QStringLiteral(", ")),
                                                          parametri),
                                           false, QString(), false);
                if (q) {
                    // The alias carries the id back: a column named ID12 loses its first two
                    // characters and gives key 12, whatever case the engine returns the letters
                    // in.
                    if (!q->IsEmpty())
                        for (int i = 0; i < q->FieldCount(); ++i)
                            conteggi.insert(q->Fields(i).FieldName().mid(2).toInt(), q->Fields(i).AsInteger());
                    ChiudiDataSet(q);
                }
            }
        }
        const QString stato = riempi(codice.isEmpty() || !IsDBAssegnato() ? QString() : ReadStatusSQ(codice),
                                     QLatin1Char('V'));
        const QString relazioni = riempi(codice.isEmpty() || !IsDBAssegnato() ? QString() : ReadRelazioniQuadri(codice),
                                         QLatin1Char(' '));
        ImpostaLegenda(true);
        int vuoti = 0, compilati = 0, daRivedere = 0, daRicalcolare = 0, annoPrecedente = 0;
        for (int g = 0; g < TreeListQuadri->topLevelItemCount(); ++g) {
            QTreeWidgetItem* gruppo = TreeListQuadri->topLevelItem(g);
            impostaImmagine(gruppo, IMMAGINE_VUOTO);
            for (int c = 0; c < gruppo->childCount(); ++c) {
                QTreeWidgetItem* nodo = gruppo->child(c);
                const int id = tabellaNodo(nodo);
                nodo->setText(1, QString());
                // Ids outside 1 to 100 have no position in the two strings. Such a row has its
                // count cleared above and keeps the image it already had.
                if (id <= 0 || id > kLunghezzaStato)
                    continue;
                switch (stato.at(id - 1).unicode()) {
                case 'C':
                    impostaImmagine(nodo, IMMAGINE_COMPILATO);
                    // A compiled section colours its group only while the group is still empty, so
                    // it cannot cover a "to review" or "to recalculate" colour set by an earlier
                    // row. Those two states overwrite the group unconditionally.
                    if (ImmagineNodoQuadro(gruppo) == IMMAGINE_VUOTO)
                        impostaImmagine(gruppo, IMMAGINE_COMPILATO);
                    ++compilati;
                    break;
                case 'O':
                    impostaImmagine(nodo, IMMAGINE_ANNO_PRECEDENTE);
                    ++annoPrecedente;
                    break;
                case 'R':
                    impostaImmagine(nodo, IMMAGINE_DA_RIVEDERE);
                    impostaImmagine(gruppo, IMMAGINE_DA_RIVEDERE);
                    ++daRivedere;
                    break;
                default:
                    impostaImmagine(nodo, IMMAGINE_VUOTO);
                    ++vuoti;
                    break;
                }
                // The relation wins over the state just painted, but the state's counter has
                // already been raised. A compiled section to recalculate is therefore shown blue
                // and counted in both captions, and the counts can add up to more than the rows.
                if (relazioni.at(id - 1) == QLatin1Char('R')) {
                    impostaImmagine(nodo, IMMAGINE_DA_RICALCOLARE);
                    impostaImmagine(gruppo, IMMAGINE_DA_RICALCOLARE);
                    ++daRicalcolare;
                }
                if (conteggi.value(id) > 0)
                    nodo->setText(1, IntToStr(conteggi.value(id)));
            }
        }
        LayoutLabelVuoti->setVisible(vuoti > 0);
        auto legenda = [](QLabel* l, const QString& testo, int n) {
            l->setText(testo + QLatin1Char('(') + IntToStr(n) + QLatin1Char(')'));
            l->setVisible(n > 0);
        };
        legenda(LayoutLabelCompilati, QStringLiteral("Compilati"), compilati);
        legenda(LayoutLabelDaRivedere, QStringLiteral("Da rivedere"), daRivedere);
        legenda(LayoutLabelDaRicalcolare, QStringLiteral("Da ricalcolare"), daRicalcolare);
        legenda(LayoutLabelAnnoPrecedente, QStringLiteral("Anno precedente"), annoPrecedente);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiornaInfoSQ"), {QStringLiteral("Codice fiscale: ") + codice});
    }
    TreeListQuadri->setUpdatesEnabled(true);
    AggiornaHeader();
}

// Hides the panel, opens the form in one of four ways and shows the panel again. Where a form
// needs another subject, CurrDich is replaced for the time it is open and FOldCurrDich holds the
// real one.
void TMainForm::ApriMaskForm(int CodiceMaschera, int IdRes, const QString& CodFisc, bool ConvalidaPrima,
                             bool NuovoDichiarante)
{
    // Validation comes before anything is hidden: when it fails the panel is still as the operator
    // left it.
    if (ConvalidaPrima && !ConvalidaDichiarante(true, true))
        return;
    QWidget* attivo = QApplication::focusWidget();
    const bool eraVisibile = m_panelVisibile;
    ImpostaLegenda(false);
    PanelSQ->hide();
    LabelHeader->hide();
    StatusBarMain->hide();
    // While a form is open the flag reads false. LiberaDichiarante and DichiarantePerso rely on it
    // to leave alone a declarant that a form is working on.
    m_panelVisibile = false;
    try {
        TPrgConfCurrDich& cd = PrgConf.CurrDich;
        // The registry opens on no declarant at all; only the two configured field names are
        // carried over, because ConvalidaDichiarante later reads the names through them.
        if (CodiceMaschera == 0 && IdRes == 0) {
            FOldCurrDich = cd;
            FOldCurrDichAttivo = true;
            TPrgConfCurrDich vuoto;
            vuoto.NomeCampoCognome = cd.NomeCampoCognome;
            vuoto.NomeCampoNome = cd.NomeCampoNome;
            cd = vuoto;
            ApriAnagraficaUnica();
            cd = FOldCurrDich;
            FOldCurrDichAttivo = false;
        } else if (NuovoDichiarante) {
            InviaEvento(MSG_ON_NEW_DICH, 0, 0);
        } else if (IdRes == ID_RES_AU_ALTRI_DATI_SOGGETTO || IdRes == ID_RES_ANAGRAFICA_UNICA_SOGGETTO) {
            FOldCurrDich = cd;
            FOldCurrDichAttivo = true;
            if (!CodFisc.isEmpty()) {
                cd.CodFiscReale = GetCodFiscReale(CodFisc);
                cd.CodFiscEsteso = CodFisc;
            } else {
                // The real code must be taken first, from the extended one, which the next line
                // overwrites.
                cd.CodFiscReale = GetCodFiscReale(cd.CodFiscEsteso);
                cd.CodFiscEsteso = cd.CodFiscReale;
            }
            if (IdRes == ID_RES_ANAGRAFICA_UNICA_SOGGETTO)
                ApriAnagraficaUnicaSoggetto();
            else
                ApriAnagraficaUnicaAltriDatiSoggetto();
            cd = FOldCurrDich;
            FOldCurrDichAttivo = false;
        } else {
            InviaEvento(MSG_OPEN_MASKFORM, CodiceMaschera, IdRes);
        }
    } catch (...) {
        // The flag tells whether the exception came while CurrDich was replaced. Without this the
        // temporary subject would stay current after a failed opening.
        if (FOldCurrDichAttivo) {
            PrgConf.CurrDich = FOldCurrDich;
            FOldCurrDichAttivo = false;
        }
        LogEccezioneParametri(QStringLiteral("ApriMaskForm"),
                              {QStringLiteral("Codice maschera: ") + IntToStr(CodiceMaschera),
                               QStringLiteral("IdRes: ") + IntToStr(IdRes)});
    }
    if (eraVisibile || !PanelSQ->isVisible())
        MostraPanelSQ();
    repaint();
    if (attivo && attivo->isVisible())
        attivo->setFocus();
    else
        EditDichiarante->setFocus();
}

// Groups have no parent and open nothing, nor does a row with form code 0. The validation asked
// for here is silent, so an empty box stops the opening without a message.
void TMainForm::ApriMaskFormByNode(QTreeWidgetItem* Node)
{
    if (!Node || !Node->parent())
        return;
    const int maschera = mascheraNodo(Node);
    if (maschera == 0)
        return;
    ApriMaskForm(maschera, tabellaNodo(Node), QString(), true, false);
}

// Lists the section's rows for the declarant in the box and, once one is chosen, opens the section
// on it. Leaving the list without a choice opens nothing.
void TMainForm::ApriMaskFormByNodeElementi(QTreeWidgetItem* Node)
{
    if (!Node || !Node->parent() || mascheraNodo(Node) == 0)
        return;
    const int id = tabellaNodo(Node);
    const QString tab = IsDBAssegnato() ? GetNomeTabella(id, meNessuno) : QString();
    if (tab.isEmpty())
        return;
    const QString codice = ConvDenomToCodFisc(EditDichiarante->text().trimmed());
    const bool elementi = IsQuadroAdElementi(id);
    QString lista = ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString());
    const int ordine = ReadIntegerRes(id, QStringLiteral("globale"), QStringLiteral("ViewListaSortOrder"), 1);
    const QString campoGruppo = ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("ViewListaGroupField"), QString());
    QStringList campi;
    // The configured column names go into the statement as text, so those refused by IsNomeSQL are
    // dropped. If none is left, the section's own field list takes their place.
    for (const QString& c : lista.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (IsNomeSQL(c.trimmed()))
            campi << c.trimmed();
    if (campi.isEmpty()) {
        campi = GetListaNomeCampiRes(id, 0).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (elementi && !campi.isEmpty())
            campi.removeFirst();
        // The ordering below looks for a comma in this string, so it must describe the columns
        // really used.
        lista = campi.join(QLatin1Char(','));
    }
    if (campi.isEmpty())
        return;
    QString testo = QStringLiteral("select ") + campi.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                    + NomeTabellaSQL(tab) + QStringLiteral(" where key1 = ?");
    // With several columns, setting 1 sorts by the first ascending, 2 descending, and any other
    // value adds no order. A single column is sorted by the key instead.
    if (lista.contains(QLatin1Char(','))) {
        if (ordine == 1)
            testo += QStringLiteral(" order by ") + campi.first();
        else if (ordine == 2)
            testo += QStringLiteral(" order by ") + campi.first() + QStringLiteral(" desc");
    } else {
        testo += elementi ? QStringLiteral(" order by key2") : QStringLiteral(" order by key1");
    }
    const QString chiave = elementi ? QStringLiteral("key2") : QStringLiteral("key1");
    QVariant valore;
    try {
        if (!ViewDBGridFormBySQL(TIstruzioneSQL(testo, {codice}), campi, QString(),
                                 elementi ? QStringLiteral("Lista elementi") : QStringLiteral("Elenco"), false,
                                 campoGruppo, QString(), valore, chiave, id, QString(), chiave,
                                 elementi ? QStringLiteral("Lista elementi") : QStringLiteral("Elenco")))
            return;
    } catch (...) {
        LogEccezione(QStringLiteral("ApriMaskFormByNodeElementi"));
        return;
    }
    // The chosen key2 has to be in CurrDich before the form opens, since ApriMaskForm receives
    // only the form code and the table id.
    if (elementi)
        PrgConf.CurrDich.Elemento = valore.toInt();
    ApriMaskFormByNode(Node);
}

void TMainForm::MaskFormChiusa(int IdRes, int Ricalcolo)
{
    // The real declarant returns first: the event and the refreshes below all read CurrDich.
    if (FOldCurrDichAttivo) {
        PrgConf.CurrDich = FOldCurrDich;
        FOldCurrDichAttivo = false;
    }
    InviaEvento(MSG_AFTER_FREE_MASKFORM, IdRes, Ricalcolo);
    if (Ricalcolo != 0) {
        // After a recalculation the tree is redrawn only if the box still shows the current
        // declarant, compared by real code so that a suffix makes no difference.
        if (PrgConf.CurrDich.CodFiscReale.compare(GetCodFiscReale(EditDichiarante->text().trimmed()),
                                                  Qt::CaseInsensitive)
            == 0)
            AggiornaInfoSQ();
    } else if (IdRes >= 1 && IdRes <= 99 && !IsQuadroFuoriSQ(IdRes)) {
        AggiornaInfoSQ();
        if (!m_panelVisibile)
            MostraPanelSQ();
    }
    // Focus is moved only when no control has it, so a control the operator has already reached is
    // not robbed of it.
    if (!QApplication::focusWidget() && isVisible()) {
        TreeListQuadri->setFocus();
        if (!TreeListQuadri->currentItem() && TreeListQuadri->topLevelItemCount() > 0
            && TreeListQuadri->topLevelItem(0)->childCount() > 0)
            TreeListQuadri->setCurrentItem(TreeListQuadri->topLevelItem(0)->child(0));
    }
}

void TMainForm::ApriQuadroDaRigaComando()
{
    const int quadro = PrgConf.CommandLine.ApriQuadro;
    // The request is spent before anything else runs. MostraPanelSQ, which ApriMaskForm calls on
    // its way back, would otherwise schedule the same opening again.
    PrgConf.CommandLine.ApriQuadro = 0;
    if (quadro == 0 || !ConvalidaDichiarante(false, true))
        return;
    for (int g = 0; g < TreeListQuadri->topLevelItemCount(); ++g) {
        QTreeWidgetItem* gruppo = TreeListQuadri->topLevelItem(g);
        for (int c = 0; c < gruppo->childCount(); ++c) {
            QTreeWidgetItem* nodo = gruppo->child(c);
            if (tabellaNodo(nodo) != quadro)
                continue;
            gruppo->setExpanded(true);
            TreeListQuadri->setFocus();
            TreeListQuadri->setCurrentItem(nodo);
            // The opening waits for the event loop, and the node is used only if it is still the
            // current row: a selection moved in the meantime opens nothing.
            QTimer::singleShot(0, this, [this, nodo] {
                Guarded(QStringLiteral("ApriQuadro"), [&] {
                    if (TreeListQuadri->currentItem() == nodo)
                        ApriMaskFormByNode(nodo);
                });
            });
            return;
        }
    }
}
