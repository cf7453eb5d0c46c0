/*
 * Asks for one existing file in a modal dialog, or hands the whole request to the hook when one is
 * set. The hook sits in a function-local static that the getter and the setter share.
 */
#include "gui/platform/FileDialog.h"

#include <QFileDialog>

namespace pingtide::gui {
namespace {

OpenFileHook& Hook() {
    static OpenFileHook hook;
    return hook;
}

}  // namespace

QString GetOpenFileName(const OpenFileRequest& request) {
    if (Hook()) return Hook()(request);

    QFileDialog dialog(request.owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Empty request fields are skipped, so the dialog keeps its own defaults for them.
    if (!request.filters.isEmpty()) dialog.setNameFilters(request.filters);
    if (!request.defaultExtension.isEmpty()) dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.initialName.isEmpty()) dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void SetOpenFileHook(OpenFileHook hook) { Hook() = std::move(hook); }

}  // namespace pingtide::gui
