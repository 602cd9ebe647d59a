#pragma once
// The server information window: the result of one of ten questions about the
// database server in a list whose columns follow the result. Each engine answers
// through its own statement; one it has no counterpart for shows an empty list.

#include "database/engine/Dialect.h"

#include <QDialog>
#include <QList>

class QLabel;
class QToolButton;
class QTreeWidget;

class TServerInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TServerInfoForm(QWidget* parent = nullptr);

    // Runs the statement and shows its rows; a failing statement leaves the previous
    // result in place.
    void AggiornaTreeList(const QString& SQL);
    // The button of the group pressed, the others released, and the list filled.
    void MostraInfo(TDialect::TInfoServer info);

    QLabel* LabelHeader = nullptr;
    QTreeWidget* TreeList = nullptr;
    QLabel* StatusBar = nullptr;
    // In the order of TInfoServer.
    QList<QToolButton*> Pulsanti;
};

void ViewServerInfoForm();
