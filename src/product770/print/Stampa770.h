#pragma once
// Printing the 770: the window that picks the sections, the print of each declaration
// (the writer's traces in print mode turned into form pages, the ST pages filled by
// coordinates from the section tables, all merged into one PDF per declaration) and
// the tax-code summary of the ST and SV withholdings.
//
// The record writer of the 770 is installed from above through TScrittoreTracce770,
// so that this unit depends only on the writer's traces.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// The writer in print mode for one print run: Apri creates it (header record, the
// sections to write from StringaElaborazione), Dichiarazione writes one declaration's
// records (they land in its trace files), Chiudi releases it.
struct TScrittoreTracce770 {
    std::function<bool(const QString& StringaElaborazione)> Apri;
    std::function<void(const QString& Key, bool DocuWare)> Dichiarazione;
    std::function<void()> Chiudi;
};
void ImpostaScrittoreTracce770(const TScrittoreTracce770& Scrittore);

// The captions of the window's boxes, in the window's order.
const QStringList& SezioniSelezionabili770();
// The codes of the ticked sections, each followed by "#", in the print order (FR for
// the frontispiece); Spunte follows SezioniSelezionabili770.
QString StringaSelezioneDa(const std::array<bool, 17>& Spunte);
// The selection of the running print.
extern QString StringaSelezione;

// The footer of every printed page.
QString PiePagina770();

class TFormSelezioneModelli : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelezioneModelli(QWidget* parent = nullptr);

    bool E_stata_richiamata_da_menu = false;
    std::array<QCheckBox*, 17> Caselle{};
    QPushButton* BtnSelezionaTutti = nullptr;
    QPushButton* BtnDeselezionaTutti = nullptr;
    QPushButton* BtnStampa = nullptr;
    QPushButton* BtnEsci = nullptr;

    void Button1Click(); // ticks every box
    void Button2Click(); // clears every box
    void Button3Click(); // prints

private:
    bool m_inStampa = false;
};

// Command 203 (DaMenu true: a batch over the chosen declarations) and 2031 (the
// current declaration).
void SelezioneModelli(bool DaMenu);

bool GeneraModello770(const QString& NomeTabella);
bool GeneraModello770DaStatoQuadri();
// The batch step: one declaration's PDF.
int GeneraStampa7702025(const QString& Key, bool Checked, bool DocuWare);
// The ST pages of the current declarant into the open output.
void StampaModuloST();

// Command 214 and its batch step.
void RiepilogoCodiciTributo();
int RiepilogoCodiciTributoDichiarante(const QString& Key, bool Checked, bool DocuWare);
// The block of one declarant (Key as stored, CodiceFiscale the real code) as text lines,
// appended to Righe; false when a query could not be opened (the lines so far stay).
bool RigheRiepilogoCodiciTributo(const QString& Key, const QString& CodiceFiscale, QStringList& Righe);
// One total line of the summary; the amounts in cents.
QString RigaTotaleTributo(const QString& Codice, qint64 Righe, qint64 Operate, qint64 Versate);
