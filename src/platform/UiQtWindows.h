#pragma once
// The real windows behind the Qt UI service's progress and log calls: the start-up
// splash, the wait window with nine rows, the progress window and the log window.
// The work they show runs on the GUI thread, so every change repaints at once.
// Controls carry object names, so that tests and styles can find them.

#include "platform/UiService.h"

#include <memory>

class QWidget;

// Object names of the top-level windows.
inline constexpr const char* UI_SPLASH_FORM = "SplashForm";
inline constexpr const char* UI_WAIT_FORM = "WaitForm";
inline constexpr const char* UI_PROGRESS_FORM = "ProgressForm";
inline constexpr const char* UI_LOG_FORM = "LogForm";

// The window of a progress kind, shown at once; closed when the object is destroyed.
std::unique_ptr<UiProgress> CreateQtProgressWindow(UiProgressKind kind, const QString& caption, int maximum,
                                                   bool cancellable);

// Runs the log window modally; see UiService::runLog.
void RunQtLogWindow(const QString& caption, bool autoClose, const std::function<bool(UiLog&)>& work);
