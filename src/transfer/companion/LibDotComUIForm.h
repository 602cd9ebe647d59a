#pragma once
// "DOT COM UI": the invisible window that covers the main window while the companion
// program shows one of its own, so that the operator works only there until it
// answers. It sends the request once shown, waits for the link's answer, and watches
// every second that the companion still runs (restarting it and cancelling when not).

#include "transfer/companion/LibSyncroDotComUI.h"

#include <QDialog>

class QTimer;

class TDotComUIForm : public QDialog {
public:
    explicit TDotComUIForm(TTipoUIForm Tipo, QWidget* parent = nullptr);
    ~TDotComUIForm() override;

    TTipoUIForm TipoForm;
    TDotComUIAnagParam AnagParam;
    TDotComUICredParam CredParam;
    TDotComUITelemParam TelemParam;
    QTimer* Timer1 = nullptr;

    // The window's steps, by kind (public for the tests that drive them).
    void AvvioForm();
    void RispostaSyncro(int wParam, int lParam);
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    bool m_inTimer = false;
    bool m_attesa = false; // a request was accepted and its answer is awaited
};

// Runs the waiting window for the import request; true with the folder the companion
// answered in TelemParam.Path.
bool ApriDotComUIFormImportazioneDaTelematico(TDotComUITelemParam& TelemParam);
// The folder of the converted workbooks, or empty.
void GetPathImportazioneDaTelematico(QString& Path);
