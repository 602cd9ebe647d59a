#pragma once
// Custom prints: the sections (tables) and fields the operator ticks, and the display
// text of a stored value by the field's input type.

#include <QList>
#include <QString>
#include <memory>

enum TAlignment : int { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

class TQuadro;

class TCampo {
public:
    TQuadro* Quadro = nullptr;
    bool Checked = false;
    QString NomeCampo;
    QString DescrCampo;
};

class TQuadro {
public:
    int IdRes = 0;
    QString DescrQuadro;
    QList<std::shared_ptr<TCampo>> ListaCampi;

    // Adds an unchecked field of this section.
    TCampo& AggiungiCampo(const QString& NomeCampo, const QString& DescrCampo);
    // Ticking a section ticks or clears all its fields.
    void ImpostaChecked(bool Checked);
    // Ticks or clears one field; the section counts as ticked while any field is.
    bool Checked() const;
};

bool CheckedQuadroExists(const TQuadro& Quadro);

// The display text of a stored value by input type; numbers are read with the
// decimal comma. An amount that does not read is shown empty rather than as zero.
QString FormattaStringa(int TipoInput, const QString& Value, TAlignment& TextAlign);
