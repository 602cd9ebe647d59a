// Stand-ins for the declarant selection and the section tree, so that the window's
// commands build and can be tried before the selection panel lands. Deleted when the
// real ones arrive.

#include "mainwindow/LibMainForm.h"

#include "frame/LibGlobals.h"

#include <QLineEdit>

bool TMainForm::ConvalidaDichiarante(bool, bool)
{
    return true;
}

bool TMainForm::ConvalidaGruppo(bool)
{
    return true;
}

void TMainForm::ChiudiDichiarante()
{
}

void TMainForm::ApriDichiarante()
{
}

void TMainForm::ApriElencoAnagrafica()
{
}

void TMainForm::ApriStatoQuadri()
{
}

void TMainForm::AggiornaInfoSQ()
{
}

void TMainForm::ApriMaskForm(int, int, const QString&, bool, bool)
{
}

QString TMainForm::ConvDenomToCodFisc(const QString& Denom)
{
    return Denom;
}

QString TMainForm::ConvCodFiscToDenom(const QString& CodFisc)
{
    return CodFisc;
}

bool TMainForm::PanelSQVisibile() const
{
    return PanelSQ && PanelSQ->isVisible();
}

void TMainForm::SalvaNote()
{
}

void TMainForm::CaricaNote()
{
}
