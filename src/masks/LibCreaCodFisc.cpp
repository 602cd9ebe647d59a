/*
 * Runs two modal dialogs that yield a tax code: one builds a codice fiscale from personal data,
 * the other takes a code typed by hand. In the first, an edit of the data leads to AggiornaCodice,
 * which rebuilds the code from the widgets, lists what is wrong with the data and decides whether
 * saving is possible. The birthplace takes one step more: the combo's choice first fills the
 * read-only cadastral code, province and postcode, and the code is built from that field, not from
 * the name. The free functions at the end wrap each dialog's life, turning cancel and exceptions
 * into false or an empty code.
 */
#include "masks/LibCreaCodFisc.h"

#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDate>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>

namespace {

// Capitals A-Z only; accented letters count as their plain letter ("NICOLÒ").
QString LettereAZ(const QString& testo)
{
    // Form D splits an accented capital into its plain letter and a combining mark; the mark falls
    // outside A-Z and is dropped with blanks and apostrophes. "D'Alò" gives "DALO".
    QString r;
    for (const QChar ch : testo.toUpper().normalized(QString::NormalizationForm_D))
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            r += ch;
    return r;
}

// Input in capitals while keeping the cursor where the operator is typing.
void MaiuscoloDuranteDigitazione(QLineEdit* edit)
{
    // textEdited is emitted for the operator's typing but not for setText, so the replacement
    // below does not call this handler again. It also means that text preset by the program is not
    // put in capitals here.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& testo) {
        const QString maiuscolo = testo.toUpper();
        if (maiuscolo == testo)
            return;
        // Read before setText, which moves the cursor to the end: a letter inserted in the middle
        // of a name would otherwise send the next one to the end.
        const int cursore = edit->cursorPosition();
        edit->setText(maiuscolo);
        edit->setCursorPosition(cursore);
    });
}

// A derived field the operator can't edit. Without focus it is also skipped by Tab and by the
// Enter key handling, which moves along the same focus chain.
QLineEdit* CampoSolaLettura(const QString& nome, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Item role holding the birthplace's index in m_comuni. The list is sorted, so a row number does
// not serve as that index.
const int kRigaComune = Qt::UserRole + 1;

// The characters of a surname or name that are no letter, blank, apostrophe, hyphen or
// point, each once, in order.
QString NonAmmessi(const QString& testo)
{
    // The result doubles as the record of characters already seen: "R0SS10" gives "01". isLetter
    // lets accented letters through, since LettereAZ reduces them later; the typographic
    // apostrophe (0x2019) counts like the plain one.
    QString r;
    for (const QChar ch : testo)
        if (!ch.isLetter() && ch != QLatin1Char(' ') && ch != QLatin1Char('\'') && ch != QChar(0x2019)
            && ch != QLatin1Char('-') && ch != QLatin1Char('.') && !r.contains(ch))
            r += ch;
    return r;
}

QString ElencoCaratteri(const QString& caratteri)
{
    // Quotes each character so that it stands out in the message: 01 becomes "0", "1".
    QStringList l;
    for (const QChar ch : caratteri)
        l << QStringLiteral("\"") + ch + QLatin1Char('"');
    return l.join(QStringLiteral(", "));
}

} // namespace

QString NormalizzaDataNascita(const QString& data)
{
    const QString t = data.trimmed();
    // Only exactly eight digits are rewritten: "01011980" becomes "01/01/1980". Seven digits, or
    // text that already has slashes, come back merely trimmed.
    static const QRegularExpression otto(QStringLiteral("^[0-9]{8}$"));
    if (otto.match(t).hasMatch())
        return t.left(2) + QLatin1Char('/') + t.mid(2, 2) + QLatin1Char('/') + t.mid(4);
    return t;
}

QStringList AvvisiCreaCodiceFiscale(const QString& cognome, const QString& nome, const QString& data,
                                    const QString& comune, bool comuneInElenco)
{
    // The checks are independent, so several lines can result. Fields left empty give no warning:
    // they only leave the code incomplete, which keeps it from being saved.
    QStringList avvisi;
    if (const QString c = NonAmmessi(cognome); !c.isEmpty())
        avvisi << QStringLiteral("Il cognome contiene caratteri non ammessi (%1): solo lettere, spazi e apostrofi.")
                      .arg(ElencoCaratteri(c));
    if (const QString c = NonAmmessi(nome); !c.isEmpty())
        avvisi << QStringLiteral("Il nome contiene caratteri non ammessi (%1): solo lettere, spazi e apostrofi.")
                      .arg(ElencoCaratteri(c));
    const QString d = NormalizzaDataNascita(data);
    if (!d.isEmpty()) {
        // Tested on the normalised text, so eight bare digits pass. Day and month need two digits
        // each: "1/1/1980" is reported as incomplete.
        static const QRegularExpression forma(QStringLiteral("^([0-9]{2})/([0-9]{2})/([0-9]{4})$"));
        const QRegularExpressionMatch m = forma.match(d);
        if (!m.hasMatch()) {
            avvisi << QStringLiteral("Data di nascita incompleta: scrivere gg/mm/aaaa (es. 01/01/1980).");
        } else {
            // QDate takes year, month, day, hence the captures in reverse order. 31/02/1980 has
            // the right form but gives an invalid date, so validity is tested before the date is
            // compared. Today's date and the year 1800 are both still accepted.
            const QDate giorno(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
            if (!giorno.isValid())
                avvisi << QStringLiteral("Data di nascita non valida: il %1 non esiste.").arg(d);
            else if (giorno > QDate::currentDate())
                avvisi << QStringLiteral("Data di nascita non valida: il %1 è successivo a oggi.").arg(d);
            else if (giorno.year() < 1800)
                avvisi << QStringLiteral("Data di nascita non valida: anno %1.").arg(giorno.year());
        }
    }
    // The caller decides whether the place is in the list; this function only looks at whether
    // some text was entered.
    if (!comune.trimmed().isEmpty() && !comuneInElenco)
        avvisi << QStringLiteral("Comune di nascita non presente nell'elenco: sceglierlo dalla lista.");
    return avvisi;
}

// The dialog keeps its own copy of the table, and the list items refer to it by index, so m_comuni
// must not be reordered or shortened afterwards. The signals are connected last: their handlers
// read nearly all the widgets, which must exist by then.
TCreaCodFiscForm::TCreaCodFiscForm(const TElencoComuni& comuni, QWidget* parent)
    : QDialog(parent), m_comuni(comuni)
{
    setObjectName(QStringLiteral("CreaCodFiscForm"));
    setWindowTitle(QStringLiteral("Crea codice fiscale"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    EditCognome = new QLineEdit(this);
    EditCognome->setObjectName(QStringLiteral("EditCognome"));
    EditNome = new QLineEdit(this);
    EditNome->setObjectName(QStringLiteral("EditNome"));
    MaiuscoloDuranteDigitazione(EditCognome);
    MaiuscoloDuranteDigitazione(EditNome);

    RadioButtonM = new QRadioButton(QStringLiteral("M"), this);
    RadioButtonM->setObjectName(QStringLiteral("RadioButtonM"));
    RadioButtonM->setChecked(true);
    RadioButtonF = new QRadioButton(QStringLiteral("F"), this);
    RadioButtonF->setObjectName(QStringLiteral("RadioButtonF"));

    EditDataNascita = new QLineEdit(this);
    EditDataNascita->setObjectName(QStringLiteral("EditDataNascita"));
    EditDataNascita->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
    // Ten characters are the length of "gg/mm/aaaa". The validator restricts the characters but
    // not their order, so that half-typed dates are possible; the form is judged in
    // AvvisiCreaCodiceFiscale.
    EditDataNascita->setMaxLength(10);
    EditDataNascita->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]*")), EditDataNascita));

    // Birthplaces in name order, with code, province and postcode beside the name.
    m_modello = new QStandardItemModel(0, 4, this);
    // The column order is relied on elsewhere: column 2, the name, is the one shown, completed and
    // searched, and it carries the table index.
    m_modello->setHorizontalHeaderLabels(
        {QStringLiteral("Cod.Cat."), QStringLiteral("Prov."), QStringLiteral("Descrizione"), QStringLiteral("CAP")});
    // Indices are sorted instead of the table itself, so each one still points to its entry in
    // m_comuni.
    std::vector<int> ordine(m_comuni.size());
    for (size_t i = 0; i < ordine.size(); ++i)
        ordine[i] = int(i);
    // Places with the same name are ordered by province, and the stable sort keeps table order
    // when that is equal too.
    std::stable_sort(ordine.begin(), ordine.end(), [this](int a, int b) {
        const int c = QString::localeAwareCompare(m_comuni[size_t(a)].Comune, m_comuni[size_t(b)].Comune);
        return c != 0 ? c < 0 : m_comuni[size_t(a)].Prov < m_comuni[size_t(b)].Prov;
    });
    for (int i : ordine) {
        const TComuneCF& c = m_comuni[size_t(i)];
        QList<QStandardItem*> riga{new QStandardItem(c.Key1), new QStandardItem(c.Prov),
                                   new QStandardItem(c.Comune), new QStandardItem(c.Cap)};
        // Stores the index in the table, not the row: if entry 7 sorts first, row 0 carries 7.
        riga[2]->setData(i, kRigaComune);
        for (QStandardItem* item : riga)
            item->setEditable(false);
        m_modello->appendRow(riga);
    }

    EditComuneNascita = new QComboBox(this);
    EditComuneNascita->setObjectName(QStringLiteral("EditComuneNascita"));
    EditComuneNascita->setEditable(true);
    // Enter must not append the typed text as a new row, which would have no table index behind
    // it.
    EditComuneNascita->setInsertPolicy(QComboBox::NoInsert);
    EditComuneNascita->setMaxVisibleItems(15);
    auto* vista = new QTableView(EditComuneNascita);
    vista->setSelectionBehavior(QAbstractItemView::SelectRows);
    vista->verticalHeader()->hide();
    vista->verticalHeader()->setDefaultSectionSize(vista->fontMetrics().height() + 6);
    vista->horizontalHeader()->setStretchLastSection(true);
    vista->setMinimumWidth(420);
    EditComuneNascita->setModel(m_modello);
    EditComuneNascita->setView(vista);
    EditComuneNascita->setModelColumn(2);
    // The widths are measured from the contents, so this has to follow setting the model.
    vista->resizeColumnsToContents();
    auto* completamento = new QCompleter(m_modello, EditComuneNascita);
    completamento->setCompletionColumn(2);
    completamento->setCaseSensitivity(Qt::CaseInsensitive);
    completamento->setCompletionMode(QCompleter::PopupCompletion);
    // Suggests names that begin with the typed text, in either case. Suggesting chooses nothing by
    // itself; TestoComuneCambiato does that once the text is a whole name.
    completamento->setFilterMode(Qt::MatchStartsWith);
    EditComuneNascita->setCompleter(completamento);
    // Giving a filled model to a combo selects its first row. This undoes it, so the dialog opens
    // with no birthplace chosen.
    EditComuneNascita->setCurrentIndex(-1);
    EditComuneNascita->setEditText(QString());

    EditCodCat = CampoSolaLettura(QStringLiteral("EditCodCat"), this);
    EditProv = CampoSolaLettura(QStringLiteral("EditProv"), this);
    EditCap = CampoSolaLettura(QStringLiteral("EditCap"), this);
    EditCodFiscResult = CampoSolaLettura(QStringLiteral("EditCodFiscResult"), this);
    EditCodFiscResult->setAlignment(Qt::AlignCenter);
    QFont grassetto = EditCodFiscResult->font();
    grassetto.setBold(true);
    EditCodFiscResult->setFont(grassetto);
    LabelAvviso = new QLabel(this);
    LabelAvviso->setObjectName(QStringLiteral("LabelAvviso"));
    LabelAvviso->setWordWrap(true);
    LabelAvviso->setStyleSheet(QStringLiteral("color: #b00000;"));
    LabelAvviso->hide();

    ButtonSalva = new QPushButton(QStringLiteral("Salva"), this);
    ButtonSalva->setObjectName(QStringLiteral("ButtonSalva"));
    ButtonChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    ButtonChiudi->setObjectName(QStringLiteral("ButtonChiudi"));
    // Enter moves between the fields; it never presses a button by itself.
    ButtonSalva->setAutoDefault(false);
    ButtonChiudi->setAutoDefault(false);
    ButtonSalva->setEnabled(false);

    auto* griglia = new QGridLayout;
    int r = 0;
    griglia->addWidget(new QLabel(QStringLiteral("Cognome:"), this), r, 0);
    griglia->addWidget(EditCognome, r++, 1, 1, 5);
    griglia->addWidget(new QLabel(QStringLiteral("Nome:"), this), r, 0);
    griglia->addWidget(EditNome, r++, 1, 1, 5);
    griglia->addWidget(new QLabel(QStringLiteral("Sesso:"), this), r, 0);
    auto* sesso = new QHBoxLayout;
    sesso->addWidget(RadioButtonM);
    sesso->addWidget(RadioButtonF);
    sesso->addStretch();
    griglia->addLayout(sesso, r++, 1, 1, 5);
    griglia->addWidget(new QLabel(QStringLiteral("Data di nascita:"), this), r, 0);
    griglia->addWidget(EditDataNascita, r++, 1, 1, 2);
    griglia->addWidget(new QLabel(QStringLiteral("Comune di nascita:"), this), r, 0);
    griglia->addWidget(EditComuneNascita, r++, 1, 1, 5);
    griglia->addWidget(new QLabel(QStringLiteral("Cod.Cat.:"), this), r, 0);
    griglia->addWidget(EditCodCat, r, 1);
    griglia->addWidget(new QLabel(QStringLiteral("Prov.:"), this), r, 2);
    griglia->addWidget(EditProv, r, 3);
    griglia->addWidget(new QLabel(QStringLiteral("CAP:"), this), r, 4);
    griglia->addWidget(EditCap, r++, 5);
    griglia->addWidget(new QLabel(QStringLiteral("Codice fiscale:"), this), r, 0);
    griglia->addWidget(EditCodFiscResult, r++, 1, 1, 5);
    griglia->addWidget(LabelAvviso, r++, 0, 1, 6);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(ButtonSalva);
    bottoni->addWidget(ButtonChiudi);
    auto* principale = new QVBoxLayout(this);
    principale->addLayout(griglia);
    principale->addLayout(bottoni);
    // The dialog follows the layout's size hint, so it grows and shrinks as LabelAvviso appears
    // and disappears, while the operator can't resize it.
    principale->setSizeConstraint(QLayout::SetFixedSize);

    for (QWidget* w : {static_cast<QWidget*>(EditCognome), static_cast<QWidget*>(EditNome),
                       static_cast<QWidget*>(EditDataNascita)})
        w->installEventFilter(this);

    auto aggiorna = [this] { Guarded(QStringLiteral("TCreaCodFiscForm.AggiornaCodice"), [this] { AggiornaCodice(); }); };
    connect(EditCognome, &QLineEdit::textChanged, this, aggiorna);
    connect(EditNome, &QLineEdit::textChanged, this, aggiorna);
    connect(EditDataNascita, &QLineEdit::textChanged, this, aggiorna);
    // The two radio buttons share a parent and exclude each other, so M toggles on each change of
    // sex and F needs no connection.
    connect(RadioButtonM, &QRadioButton::toggled, this, aggiorna);
    // Picking a row changes the index, typing changes the text; both paths end in ComuneCambiato,
    // which fills the derived fields.
    connect(EditComuneNascita, &QComboBox::currentIndexChanged, this,
            [this] { Guarded(QStringLiteral("TCreaCodFiscForm.ComuneCambiato"), [this] { ComuneCambiato(); }); });
    connect(EditComuneNascita, &QComboBox::editTextChanged, this, [this] {
        Guarded(QStringLiteral("TCreaCodFiscForm.ComuneCambiato"), [this] { TestoComuneCambiato(); });
    });
    // eight digits typed for the date read as "gg/mm/aaaa" at once
    connect(EditDataNascita, &QLineEdit::textEdited, this, [this](const QString& testo) {
        // The slashes are added at the eighth digit. setText emits textChanged, not textEdited, so
        // the code is rebuilt without this handler running again.
        const QString d = NormalizzaDataNascita(testo);
        if (d != testo)
            EditDataNascita->setText(d);
    });
    connect(ButtonSalva, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("TCreaCodFiscForm.Salva"), [this] { Salva(); }); });
    connect(ButtonChiudi, &QPushButton::clicked, this, &QDialog::reject);
    // After a cancel the result field is empty, so Info() would not give back a code that was not
    // saved.
    connect(this, &QDialog::rejected, EditCodFiscResult, &QLineEdit::clear);
}

void TCreaCodFiscForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Brings the code, the warnings and the state of Salva in line with the fields at each
    // showing, since no signal has done so for a dialog just built.
    AggiornaCodice();
    EditCognome->setFocus();
}

bool TCreaCodFiscForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Return is the main key, Enter the one on the numeric keypad. Returning true consumes the
        // key, so neither the field nor the dialog handles it as well.
        const int tasto = static_cast<QKeyEvent*>(event)->key();
        if (tasto == Qt::Key_Return || tasto == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCreaCodFiscForm::ComuneCambiato()
{
    // Without a chosen row the variant stays invalid and the three derived fields are cleared,
    // which takes the birthplace part out of the code.
    const int riga = EditComuneNascita->currentIndex();
    const QVariant indice = riga >= 0 ? m_modello->item(riga, 2)->data(kRigaComune) : QVariant();
    if (indice.isValid()) {
        const TComuneCF& c = m_comuni[size_t(indice.toInt())];
        EditCodCat->setText(c.Key1);
        EditCap->setText(c.Cap);
        EditProv->setText(c.Prov);
    } else {
        EditCodCat->clear();
        EditCap->clear();
        EditProv->clear();
    }
    // Has to come last: AggiornaCodice reads the cadastral code from EditCodCat, and would
    // otherwise use the previous place's.
    AggiornaCodice();
}

void TCreaCodFiscForm::TestoComuneCambiato()
{
    // Typing a name picks its row as soon as the text names one; any other text
    // leaves no birthplace chosen, so no code is built from a stale one.
    const QString testo = EditComuneNascita->currentText();
    // When the current row already bears this name there is nothing to look up. This matters for
    // places with the same name: findText returns the first match, so going on would replace a
    // second one picked from the list.
    const int corrente = EditComuneNascita->currentIndex();
    if (corrente >= 0 && EditComuneNascita->itemText(corrente).compare(testo, Qt::CaseInsensitive) == 0)
        return;
    // MatchFixedString compares the whole name without regard to case, so "roma" finds "ROMA" but
    // "rom" does not. Empty text is not searched for and means no birthplace.
    const int trovato = testo.isEmpty() ? -1 : EditComuneNascita->findText(testo, Qt::MatchFixedString);
    if (trovato >= 0) {
        // Setting the index changes the edit text and would re-enter this method through the
        // combo's signals. They are blocked here, and ComuneCambiato is called once at the end
        // instead.
        const QSignalBlocker blocco(EditComuneNascita);
        EditComuneNascita->setCurrentIndex(trovato);
        // Puts back what the operator typed, because choosing the row has replaced it with the
        // row's own spelling.
        EditComuneNascita->setEditText(testo);
    } else if (corrente >= 0) {
        // With "ROMA" chosen, typing one more letter that makes no listed name drops the row.
        // Index -1 also empties the edit, hence the typed text is restored.
        const QSignalBlocker blocco(EditComuneNascita);
        EditComuneNascita->setCurrentIndex(-1);
        EditComuneNascita->setEditText(testo);
    }
    // Called even when no row was or is chosen, since the warning about an unlisted place depends
    // on the text alone.
    ComuneCambiato();
}

void TCreaCodFiscForm::AggiornaCodice()
{
    // Partial building is asked for, so the code grows as the fields are filled. Names are reduced
    // to A-Z first because CreaCodiceFiscale takes its letters from capitals only.
    const QString codice = CreaCodiceFiscale(LettereAZ(EditCognome->text()), LettereAZ(EditNome->text()),
                                             RadioButtonM->isChecked() ? QStringLiteral("M") : QStringLiteral("F"),
                                             NormalizzaDataNascita(EditDataNascita->text()), EditCodCat->text(), true);
    EditCodFiscResult->setText(codice);
    // A part the code cannot be built from is said, not just left out of the code.
    const QStringList avvisi = AvvisiCreaCodiceFiscale(EditCognome->text(), EditNome->text(), EditDataNascita->text(),
                                                       EditComuneNascita->currentText(),
                                                       !EditCodCat->text().isEmpty());
    // One warning per line; with none, the label is hidden so that it takes up no room.
    LabelAvviso->setText(avvisi.join(QLatin1Char('\n')));
    LabelAvviso->setVisible(!avvisi.isEmpty());
    // Only a whole code that passes the check can be saved (an empty or partial one
    // would pass the general check as "no code" or as a partita IVA), and only from
    // data that are right.
    ButtonSalva->setEnabled(avvisi.isEmpty() && codice.size() == 16
                            && ControllaCodiceFiscale(codice, QString(), QString(), true));
}

void TCreaCodFiscForm::Salva()
{
    // Repeats the conditions that enable the button, this time with messages. The length is tested
    // before the general check, which also accepts an empty code or 11 digits. If a test fails the
    // dialog stays open with its data.
    const QString codice = EditCodFiscResult->text();
    if (codice.isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Codice fiscale non creato"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (codice.size() != 16) {
        ViewMessaggioTesto(QStringLiteral("Lunghezza codice fiscale non valida"), QString(), MSG_KIND_INFORMAZIONE);
        return;
    }
    if (ControllaCodiceFiscale(codice, QString(), QString(), false))
        accept();
}

TInfoCodiceFiscale TCreaCodFiscForm::Info() const
{
    TInfoCodiceFiscale info;
    // Surname and name are returned as typed, with accents and apostrophes, not as the reduced
    // letters used for the code. The birthplace is likewise the combo's text, which may differ in
    // case from the list.
    info.CodiceFiscale = EditCodFiscResult->text();
    info.Cognome = EditCognome->text();
    info.Nome = EditNome->text();
    info.Sesso = RadioButtonM->isChecked() ? QStringLiteral("M") : QStringLiteral("F");
    info.DataDiNascita = NormalizzaDataNascita(EditDataNascita->text());
    info.ComuneDiNascita = EditComuneNascita->currentText();
    info.CodiceCatastale = EditCodCat->text();
    info.Provincia = EditProv->text();
    info.Cap = EditCap->text();
    return info;
}

bool CreaCodFiscForm(TInfoCodiceFiscale& info)
{
    // Cleared before anything can fail, so each return of false leaves no data from an earlier
    // call.
    info = TInfoCodiceFiscale();
    try {
        TElencoComuni comuni;
        QString errore;
        if (!LeggiComuni(comuni, errore)) {
            ViewMessaggio({QStringLiteral("Impossibile creare il codice fiscale: elenco dei comuni non disponibile."),
                           errore},
                          QString(), MSG_KIND_ERRORE);
            return false;
        }
        // The form is local to this block, so its fields are copied into info before it is
        // destroyed.
        TCreaCodFiscForm form(comuni, QApplication::activeWindow());
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        info = form.Info();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("CreaCodFiscForm"));
        // Clears info again in case the exception came after it had begun to be filled.
        info = TInfoCodiceFiscale();
        return false;
    }
}

void GetCodiceFiscaleDaForm(QString& codice)
{
    TInfoCodiceFiscale info;
    // The empty result does not tell a cancel from an unreadable birthplace table or an exception;
    // callers that need to know more have only the messages shown to the operator.
    codice = CreaCodFiscForm(info) ? info.CodiceFiscale : QString();
}

// A single edit with two buttons. Conferma accepts whatever text is there, even none, so checking
// the code is left to the caller.
TInputCodiceForm::TInputCodiceForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputCodiceForm"));
    setWindowTitle(QStringLiteral("Inserimento nuovo codice"));
    // CustomizeWindowHint with only the title leaves out the close button; the dialog is left by
    // its buttons or by Esc, which rejects.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    EditCodice = new QLineEdit(this);
    EditCodice->setObjectName(QStringLiteral("EditCodice"));
    MaiuscoloDuranteDigitazione(EditCodice);
    ButtonConferma = new QPushButton(QStringLiteral("Conferma"), this);
    ButtonConferma->setObjectName(QStringLiteral("ButtonConferma"));
    // Here Enter in the edit confirms, unlike in the other dialog, where it moves to the next
    // field.
    ButtonConferma->setDefault(true);
    ButtonExit = new QPushButton(QStringLiteral("Annulla"), this);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    ButtonExit->setAutoDefault(false);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    bottoni->addWidget(ButtonConferma);
    bottoni->addWidget(ButtonExit);
    auto* principale = new QVBoxLayout(this);
    principale->addWidget(new QLabel(QStringLiteral("Nuovo codice"), this));
    principale->addWidget(EditCodice);
    principale->addLayout(bottoni);
    connect(ButtonConferma, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonExit, &QPushButton::clicked, this, &QDialog::reject);
}

// codice is written only after Conferma; on cancel or on an exception the caller's value stays as
// it was.
bool InputCodiceForm(QString& codice, const QString&, const QString&)
{
    try {
        TInputCodiceForm form;
        form.EditCodice->setText(codice);
        form.EditCodice->setFocus();
        if (Ui().exec(form) != QDialog::Accepted)
            return false;
        // The capitals are needed again because the preset text arrived through setText, which the
        // typing handler does not see: "abc" confirmed unedited would otherwise come back in lower
        // case.
        codice = form.EditCodice->text().toUpper();
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("InputCodiceForm"));
        return false;
    }
}
