#pragma once
// The script of an archive's deletion list (declarants, single registry) as the operator
// works it: the code ticked, "Elimina" pressed, the list closed.

#include "mainwindow/LibDeleteDichForm.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <gtest/gtest.h>

namespace testsupport {

inline std::function<int(QDialog&)> EliminaDaElenco(const QString& codice)
{
    return [codice](QDialog& d) {
        auto* f = dynamic_cast<TDeleteElencoForm*>(&d);
        EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
        if (!f)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        QApplication::processEvents();
        bool trovato = false;
        for (int i = 0; i < f->cxTreeList1->topLevelItemCount(); ++i)
            if (f->cxTreeList1->topLevelItem(i)->text(1) == codice) {
                f->cxTreeList1->topLevelItem(i)->setCheckState(0, Qt::Checked);
                trovato = true;
            }
        EXPECT_TRUE(trovato) << codice.toStdString() << " in the list";
        f->ButtonElimina->click();
        QApplication::processEvents();
        d.reject();
        return d.result();
    };
}

} // namespace testsupport
