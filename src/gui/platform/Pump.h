// Keeping windows alive while the user interface thread waits, and handing
// work from a worker to the user interface thread.
#pragma once
#include <functional>

namespace pingtide::gui {

// Handles every event waiting for the calling thread, then returns.
void PumpMessages();

// Runs fn on the user interface thread and waits until it has run. Called on
// the user interface thread, it runs fn at once. Needs a QApplication.
void RunOnUiThread(const std::function<void()>& fn);

// True on the user interface thread.
bool IsUiThread();

}  // namespace pingtide::gui
