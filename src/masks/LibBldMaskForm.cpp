/*
 * Turns a table definition and its mask text into a filled form, in passes that hand their results
 * on through the form. BuildMaskForm creates a group for each page, writes the labels row by row,
 * creates the field objects from both sources, and then puts controls where the label texts carry
 * markers. Placement reads the labels' geometry from MaskLabelList and the fields from
 * MaskObjList, so these passes can't change places. MaskLabelList serves the build only and is
 * emptied at its end, while the labels live on in their page panels.
 */
#include "masks/LibBldMaskForm.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibContenitore.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProgressForm.h"
#include "frame/LibUtils.h"
#include "masks/LibMaskForm.h"
#include "platform/EventGuard.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets all four flags from the bits of stile, so the style replaces that of the base font: FS_BOLD
// | FS_UNDERLINE gives bold and underlined, with italic and strikeout switched off.
QFont fontConStile(int size, int stile)
{
    QFont f = FontMaschera();
    f.setPointSize(size);
    f.setBold(stile & FS_BOLD);
    f.setItalic(stile & FS_ITALIC);
    f.setUnderline(stile & FS_UNDERLINE);
    f.setStrikeOut(stile & FS_STRIKEOUT);
    return f;
}

// The first four values are the defaults of the segment's kind, the Def values what the mask asks
// for. An override of -1 leaves colour, text colour or style alone; for the size anything not
// above 0 does, so a size of 0 keeps 8. A style of 0 is a real override and takes the bold away.
void applicaStile(TMaskLabel* l, QColor sfondo, QColor testo, int size, int stile, int coloreDef, int testoDef,
                  int sizeDef, int stileDef)
{
    if (coloreDef != -1)
        sfondo = ColoreQt(coloreDef);
    if (testoDef != -1)
        testo = ColoreQt(testoDef);
    if (sizeDef > 0)
        size = sizeDef;
    if (stileDef != -1)
        stile = stileDef;
    l->setFont(fontConStile(size, stile));
    l->ImpostaColori(sfondo, testo);
}

// Pages must be created in the order 1, 2, 3, because the group is appended to Sezioni and
// GetGroupSezione looks for page n at index n - 1.
void CreaSezione(TMaskForm* form, const TMaskMemIni& msk, int n)
{
    auto* g = new TGroupSezione(n, form->LayoutSezioni);
    g->setObjectName(QStringLiteral("ScrPanel") + IntToStr(n));
    g->SetCaption(NomeSezionePagina(n));
    g->PanelSezione()->setFixedWidth(form->LarghezzaPagina());
    form->LayoutSezioniLayout->insertWidget(form->LayoutSezioniLayout->count() - 1, g);
    form->Sezioni.append(g);

    const QString sezione = NomeSezionePagina(n);
    auto info = std::make_unique<TInfoSezione>();
    const QString filePdf = msk.ReadString(sezione, QStringLiteral("FilePDF"));
    // An empty entry stays empty; with the base folder in front, a page without a PDF would look
    // as if it had one.
    info->NomeFilePDF = filePdf.isEmpty() ? QString() : PrgConf.Dirs.Base + filePdf;
    info->PaginaPDF = msk.ReadInteger(sezione, QStringLiteral("PaginaPDF"), 1);
    info->NomeFilePDFModello = msk.ReadString(sezione, QStringLiteral("FilePDFModello"));
    info->PaginaPDFModello = msk.ReadInteger(sezione, QStringLiteral("PaginaPDFModello"), 1);
    const QString titolo = msk.ReadString(sezione, QStringLiteral("Titolo"));
    if (!titolo.isEmpty())
        g->SetCaption(titolo);
    if (!info->NomeFilePDFModello.isEmpty()) {
        QIcon icona;
        if (Contenitore) {
            const QList<QIcon>& l = Contenitore->Immagini(QStringLiteral("ImageList16"));
            // Index 217 needs a list of at least 218 icons; with a shorter one the button is still
            // made, with an empty icon.
            if (IMMAGINE_ISTRUZIONI_MODELLO < l.size())
                icona = l.at(IMMAGINE_ISTRUZIONI_MODELLO);
        }
        QToolButton* b = g->AggiungiBottoneIstruzioni(icona);
        b->setToolTip(QStringLiteral("Istruzioni modello"));
        b->setProperty("Tag", n);
        QObject::connect(g, &TGroupSezione::IstruzioniCliccato, form, [form](int pagina) {
            Guarded(QStringLiteral("LayoutSelezioneButtonClick"), [&] { form->LayoutSelezioneButtonClick(pagina); });
        });
    }
    g->Data = std::move(info);
    QObject::connect(g, &TGroupSezione::Chiuso, form, [form, g] { form->ScrollBoxSezioniMinimize(g); });
    QObject::connect(g, &TGroupSezione::Aperto, form, [form, g] { form->ScrollBoxSezioniMaximize(g); });
    g->PanelSezione()->setToolTipDuration(-1);
    form->CollegaMouse(g->PanelSezione());
}

// Writes the rows of each page from top to bottom and the segments of a row from left to right,
// with x as the running position. Labels are kept row by row in MaskLabelList with their page in
// Sezione, which is how PosizionaCampi finds them again.
void CreaDescrizioni(TMaskForm* form, const TMaskMemIni& msk, const QString& nomeMsk)
{
    for (TGroupSezione* g : form->Sezioni) {
        const int n = g->Pagina();
        QWidget* panel = g->PanelSezione();
        QStringList righe;
        if (!RigheLayoutPagina(msk, n, righe))
            GeneraEccezioneRighe({QStringLiteral("Nome file: ") + nomeMsk,
                                  QStringLiteral("Sezione: ") + NomeSezionePagina(n),
                                  QStringLiteral("Campo ### non trovato")});
        const int larghezza = form->LarghezzaPagina();
        int top = TOP_PRIMA_RIGA;
        g->TopRighe.clear();
        for (int i = 0; i < righe.size(); ++i) {
            g->TopRighe << top;
            const QString riga = EstendiRiga(righe[i]);
            const TStileRiga stile = LeggiStileRiga(msk, i + 1, n);
            int x = MARGINE_SINISTRO;
            int altezzaRiga = 0;
            QList<TMaskLabel*> etichette;
            const bool separatore = IsRigaSeparatore(riga);
            for (const TSegmento& s : DividiSegmenti(riga)) {
                // A separator row draws a line and adds no label. Its height is set by hand, since
                // the line is only 2 pixels high: with the first row at 6, the next one starts at
                // 6 + 13 + 10 + 1 = 30.
                if (separatore) {
                    auto* linea = new QFrame(panel);
                    linea->setObjectName(QStringLiteral("Separatore"));
                    linea->setGeometry(MARGINE_SINISTRO, top, larghezza - MARGINE_DESTRO, 2);
                    linea->setFrameShape(QFrame::NoFrame);
                    linea->setAutoFillBackground(true);
                    QPalette p = linea->palette();
                    p.setColor(QPalette::Window, ColoreBGR(0xC0C0C0));
                    linea->setPalette(p);
                    linea->show();
                    altezzaRiga = ALTEZZA_SEPARATORE;
                    continue;
                }
                auto* l = new TMaskLabel(panel);
                l->Sezione = n;
                l->setTextFormat(Qt::PlainText);
                l->setText(s.Testo);
                const QColor btnFace = form->palette().color(QPalette::Button);
                // Tilde segments take the Tilde overrides, the other two kinds share the general
                // ones of the row. A normal segment starts from an invalid QColor, so it has no
                // background colour unless the row gives one.
                switch (s.Stile) {
                case TStileSegmento::Tilde:
                    applicaStile(l, btnFace, ColoreBGR(0x984E00), 8, FS_BOLD, stile.TildeColor, stile.TildeFontColor,
                                 stile.TildeFontSize, stile.TildeFontStyle);
                    break;
                case TStileSegmento::Dollaro:
                    applicaStile(l, btnFace, ColoreBGR(0xFF8000), 8, 0, stile.Color, stile.FontColor, stile.FontSize,
                                 stile.FontStyle);
                    break;
                case TStileSegmento::Normale:
                    applicaStile(l, QColor(), Qt::black, FONT_SIZE_MASCHERA, 0, stile.Color, stile.FontColor,
                                 stile.FontSize, stile.FontStyle);
                    break;
                }
                l->TildeColor = stile.TildeColor != -1 ? ColoreQt(stile.TildeColor) : l->TildeColor;
                const QFontMetrics fm(l->font());
                const int w = fm.horizontalAdvance(s.Testo);
                const int h = fm.height();
                int lw = w;
                // A label that reaches the page edge is cut 8 pixels before it, and never to a
                // negative width: on a page 700 wide, a text of 120 at x 600 gets 700 - 8 - 600 =
                // 92.
                if (x + lw >= larghezza)
                    lw = std::max(0, larghezza - MARGINE_DESTRO - x);
                l->setGeometry(x, top, lw, h);
                form->CollegaMouse(l);
                l->show();
                etichette.append(l);
                altezzaRiga = std::max(altezzaRiga, h);
                // Moves on by the full text width, not the cut one.
                x += w;
            }
            form->MaskLabelList.append(etichette);
            top += altezzaRiga + SPAZIO_RIGHE + 1;
        }
        // Without rows top is still 6, and 6 - 8 would be negative, hence the floor of 0.
        panel->setFixedHeight(std::max(0, top - MARGINE_DESTRO));
    }
}

// Two sources feed one list: first the sections of the definition, then those of the mask that
// start with '#'. Each '#' field is compared with all fields already in the list, so a repeated
// IdMask stops the build whichever source the earlier field came from.
void CreaMaskObjs(TMaskForm* form, TResInfo& res, const TMaskMemIni& msk)
{
    for (int i = 1; i < res.SectionCount(); ++i) {
        TResInfoData d = LeggiResInfoData(res, res.GetSection(i));
        form->MaskObjList.append(TMaskObj::CreaMaskObj(d));
    }
    for (const QString& s : msk.Sections()) {
        if (!s.startsWith(QLatin1Char('#')))
            continue;
        const TResInfoData d = LeggiCampoMaschera(msk, res.IdRes(), s);
        // IdMask 0 names no field, so any number of fields may carry it.
        if (d.IdMask != 0)
            for (TMaskObj* o : form->MaskObjList)
                if (o->ResInfoData().IdMask == d.IdMask)
                    GeneraEccezioneRighe({QStringLiteral("IdMask duplicato!!!"),
                                          QStringLiteral("IdMask: ") + IntToStr(d.IdMask),
                                          QStringLiteral("Section: ") + s});
        form->MaskObjList.append(TMaskObj::CreaMaskObj(d));
    }
}

bool isPiazzabile(const TMaskObj* o)
{
    const QString c = o->NomeCampo();
    return o->TipoInput != 0 && o->ResInfoData().IdMask != 0 && c.compare(QLatin1String("key1"), Qt::CaseInsensitive) != 0
           && c.compare(QLatin1String("key2"), Qt::CaseInsensitive) != 0;
}

// Works in two passes: the first turns markers in the label texts into controls, the second sizes
// those controls and switches off the fields that got none. The second relies on the control and
// the MaxWidth left by the first.
void PosizionaCampi(TMaskForm* form, const TMaskMemIni& msk)
{
    // Must stay parallel to MaskObjList, because IndiceCampo is used below as an index into that
    // list.
    QVector<TCampoLayout> campi;
    for (TMaskObj* o : form->MaskObjList)
        campi.append({o->ResInfoData().Section, isPiazzabile(o)});
    int contatore = 0;
    for (TGroupSezione* g : form->Sezioni) {
        const int n = g->Pagina();
        QWidget* panel = g->PanelSezione();
        for (const QList<TMaskLabel*>& riga : form->MaskLabelList) {
            for (TMaskLabel* l : riga) {
                if (l->Sezione != n || !HaMarcatori(l->text()))
                    continue;
                const QFontMetrics fm(l->font());
                const auto piazzati = PiazzaCampiEtichetta(l->text(), contatore, campi,
                                                           [&fm](const QString& t) { return fm.horizontalAdvance(t); });
                for (const TCampoPiazzato& p : piazzati) {
                    TMaskObj* o = form->MaskObjList[p.IndiceCampo];
                    o->CreateControl(panel, form);
                    if (QWidget* c = o->InputControl()) {
                        // Checkboxes, memos and lookups are shifted differently from the rest: for
                        // a marker at x 100 in a label at y 50 they go to 95, 47, other controls
                        // to 96, 45.
                        const int t = o->TipoInput;
                        const bool spostato = t == TIPO_INPUT_CHECKBOX || t == TIPO_INPUT_MEMO || t == TIPO_INPUT_DBLOOKUP;
                        c->move(l->x() + p.X - (spostato ? 5 : 4), l->y() - (spostato ? 3 : 5));
                        c->raise();
                    }
                    // Without a given space the field may use the rest of the page less 5 pixels:
                    // page 700, marker at 300, MaxWidth 395.
                    o->MaxWidth = p.Spazio ? *p.Spazio : form->LarghezzaPagina() - (l->x() + p.X) - 5;
                    o->Sezione = n;
                    o->LabelLink = l;
                }
                // The markers go only now, because the placement above has to read them from this
                // text.
                l->setText(CaptionSenzaMarcatori(l->text()));
            }
        }
    }
    for (TMaskObj* o : form->MaskObjList) {
        if (o->TipoInput == 0)
            continue;
        // The field has an input type but no marker gave it a control. With TipoInput 0 it counts
        // as a field without input, and AssegnaHelpCampi passes over it too.
        if (!o->InputControl()) {
            o->TipoInput = 0;
            continue;
        }
        TResInfoData d = o->ResInfoData();
        ApplicaOpzioniVista(msk, d);
        o->SetResInfoData(d);
        const auto classe = ClasseControlloOErrore(o->TipoInput);
        TMaskControllo* c = o->Controllo();
        const int caratteri =
            d.MaxViewChar != 0 ? d.MaxViewChar : CaratteriVisibili(d.TipoCampo, o->TipoInput, c ? c->MaxLength() : 0);
        if (auto w = LarghezzaControllo(classe, caratteri, d.NumCol)) {
            // a code (a codice fiscale, a partita IVA) shows whole: capitals are wider than
            // the seven pixels a character the mask definitions count, which would hide its first letter
            if (classe == TClasseControllo::TextEdit && caratteri >= 11 && caratteri <= 16 && o->MaxWidth > 0) {
                const QFontMetrics fm(o->InputControl()->font());
                const int codice = fm.horizontalAdvance(QString(caratteri, QLatin1Char('N'))) + 10;
                // The code width is limited by the free space and can only widen the control: with
                // *w 119, codice 150 and 130 pixels free the result is 130; with 100 free it stays
                // 119.
                w = qMax(*w, qMin(codice, o->SpazioLibero()));
            }
            o->InputControl()->setFixedWidth(*w);
        }
        if (classe == TClasseControllo::Memo)
            o->InputControl()->setFixedHeight(AltezzaMemo(d.NumRighe));
        o->CompleteSetup();
    }
}

} // namespace

// An error does not reach the caller, so BuildMaskForm goes on with whatever ini holds by then.
void SetMaskMemIniFile(TMaskMemIni& ini, const QString& testo)
{
    try {
        ini.Carica(testo);
    } catch (...) {
        LogEccezione(QStringLiteral("SetMaskMemIniFile"));
    }
}

QWidget* GetPanelSezione(TMaskForm* form, int pagina)
{
    TGroupSezione* g = GetGroupSezione(form, pagina);
    return g ? g->PanelSezione() : nullptr;
}

TGroupSezione* GetGroupSezione(TMaskForm* form, int pagina)
{
    // Page 1 is Sezioni[0]; page 0 and the page after the last give null.
    if (!form || pagina < 1 || pagina > form->Sezioni.size())
        return nullptr;
    TGroupSezione* g = form->Sezioni[pagina - 1];
    return g && g->PanelSezione() ? g : nullptr;
}

// Help is optional for a form: an exception here is logged and the build carries on, unlike errors
// in the other passes.
void AssegnaHelpCampi(TMaskForm* form, const QString& NomeFileHelp)
{
    try {
        if (!form || form->FRicalcolo || !EsisteFileTabella(NomeFileHelp))
            return;
        std::unique_ptr<IniFile> help = FileTabellaToMemIni(NomeFileHelp);
        if (!help)
            return;
        for (TMaskObj* o : form->MaskObjList) {
            if ((!o->InputControl() && o->TipoInput == 0) || o->NomeCampo().isEmpty()
                || !help->sectionExists(o->NomeCampo()))
                continue;
            // Help sections are named after the field. In the text '$' marks a line break, so
            // "Prima$Seconda" becomes two lines.
            o->HelpCaption = help->readString(o->NomeCampo(), QStringLiteral("Titolo"));
            o->HelpText = help->readString(o->NomeCampo(), QStringLiteral("Testo")).replace(QLatin1Char('$'),
                                                                                           QLatin1Char('\n'));
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AssegnaHelpCampi"));
    }
}

// Repainting is off during the build. Both ways out restore the earlier setting rather than plain
// true, so a caller that had already switched it off finds it still off.
void BuildMaskForm(TMaskForm* form, int IdRes)
{
    if (!form)
        return;
    const bool aggiornamenti = form->updatesEnabled();
    form->setUpdatesEnabled(false);
    TMaskMemIni msk;
    try {
        TResInfo* res = GetResInfo(IdRes, meEccezione);
        if (!res)
            GeneraEccezione(QStringLiteral("Definizione tabella non trovata: ") + IntToStr(IdRes), QStringLiteral("BuildMaskForm"));
        form->setWindowTitle(res->MemIniFile().readString(QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("Titolo")));
        const QString nomeMsk = res->GetFileMSK();
        SetMaskMemIniFile(msk, FileTabellaToString(nomeMsk));
        const int pagine = ContaPagine(msk);

        SetCaptionProgressForm(form->ProgressForm, form->windowTitle());
        SetTitoloProgressForm(form->ProgressForm, form->windowTitle());
        SetFooterProgressForm(form->ProgressForm, QStringLiteral("Elabora sezioni"), 20);
        for (int n = 1; n <= pagine; ++n)
            CreaSezione(form, msk, n);
        SetFooterProgressForm(form->ProgressForm, QStringLiteral("Elabora descrizioni"), 40);
        CreaDescrizioni(form, msk, nomeMsk);
        CreaMaskObjs(form, *res, msk);
        SetFooterProgressForm(form->ProgressForm, QStringLiteral("Elabora campi"), 80);
        PosizionaCampi(form, msk);
        // The help file is named after the definition file without its folder and last suffix:
        // "clienti.res" leads to "clienti.hfc".
        AssegnaHelpCampi(form, QFileInfo(res->NomeFileRes()).completeBaseName() + QStringLiteral(".hfc"));
        SetFooterProgressForm(form->ProgressForm, QStringLiteral("Elaborazione completata"), 100);
        form->LayoutSezioni->adjustSize();
        form->ScrollBoxSezioni->verticalScrollBar()->setValue(0);
    } catch (...) {
        // Repeats the normal ending before the exception is passed on unchanged. Clearing the list
        // drops pointers only, since the panels own the labels.
        form->setUpdatesEnabled(aggiornamenti);
        form->MaskLabelList.clear();
        throw;
    }
    form->setUpdatesEnabled(aggiornamenti);
    form->MaskLabelList.clear();
    form->update();
}
