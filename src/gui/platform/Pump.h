// Handing work from a worker to the user interface thread, and handling the
// events waiting for it once.
#pragma once
#include <functional>

namespace pingtide::gui {

// Handles every event waiting for the calling thread, then returns (see
// CDialog::PumpDialogMessages); waiting for a worker goes through RunAndWait.
void PumpMessages();

// Runs fn on the user interface thread and waits until it has run. Called on
// the user interface thread, it runs fn at once. Needs a QApplication.
void RunOnUiThread(const std::function<void()>& fn);

// True on the user interface thread.
bool IsUiThread();

}  // namespace pingtide::gui
