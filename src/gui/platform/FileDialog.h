// The open-file dialog. Tests answer it through the hook.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace pingtide::gui {

struct OpenFileRequest {
    QWidget* owner = nullptr;
    QString initialName;       // file name (or path) proposed in the dialog
    QString defaultExtension;  // added when the user types a name without one, e.g. "txt"
    QStringList filters;       // entries such as "Text Files (*.txt)", "All Files (*)"
};

// Asks the user for an existing file; returns its path, or an empty string
// when the user cancelled.
QString GetOpenFileName(const OpenFileRequest& request);

// While set, GetOpenFileName calls the hook instead of opening a dialog and
// returns its answer. Pass an empty function to remove it.
using OpenFileHook = std::function<QString(const OpenFileRequest&)>;
void SetOpenFileHook(OpenFileHook hook);

}  // namespace pingtide::gui
