#pragma once
// The selection window as an operator uses it in the tests: the rows chosen, then confirmed.

#include "database/engine/DataSet.h"
#include "database/windows/LibSelectForm.h"

#include <QApplication>
#include <QDialog>
#include <QToolButton>
#include <functional>

// Ticks the rows for which the test answers true, then confirms.
inline std::function<int(QDialog&)> scegli(std::function<bool(TDataSet&)> quali)
{
    return [quali](QDialog& d) {
        auto* f = dynamic_cast<TSelectForm*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        f->show();
        QApplication::processEvents();
        TField& flag = f->VT->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE));
        for (f->VT->First(); !f->VT->Eof(); f->VT->Next()) {
            f->VT->Edit();
            flag.SetAsBoolean(quali(*f->VT));
            f->VT->Post();
        }
        f->ButtonConferma->click();
        return f->result();
    };
}
