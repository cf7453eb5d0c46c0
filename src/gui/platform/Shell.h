// Opening URLs and documents with the desktop's default action.
#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace pingtide::gui {

// What OpenURL did: opened the target, or one of the two failures that can
// happen here, which OpenErrorText explains.
enum class OpenResult {
    kOpened,
    kFileNotFound,   // the program to run was not found
    kNoAssociation,  // nothing on the desktop opens the target
};

// How a target is handed to the desktop: a text with a scheme ("http://...",
// "file:...") as that URL, anything else as a local file path (relative to
// the current directory).
QUrl TargetToUrl(const QString& target);

// Asks the desktop to open the target: runs xdg-open with it as its one
// argument and takes its exit status (a run of more than a few seconds counts
// as opened). True when it opened.
bool OpenDocument(const QString& target);

// A program and its arguments, started without a shell.
struct LaunchCommand {
    QString program;
    QStringList arguments;
    bool operator==(const LaunchCommand&) const = default;
};

// The browser fallback built from a $BROWSER value and a target: the first of
// the ':'-separated commands is cut at its placeholder ("%s" in double quotes,
// else a bare %s) and split into words; the target becomes the one last
// argument. Nothing when the value holds no command.
std::optional<LaunchCommand> BuildBrowserCommand(const QString& browserValue, const QString& target);

// Opens a URL or file: first the desktop's default action, then the browser
// named by $BROWSER (its exit status taken as xdg-open's). kFileNotFound
// when the browser cannot be started, kNoAssociation when nothing opened the
// target.
OpenResult OpenURL(const QString& target);

// The text for a failure of OpenURL.
QString OpenErrorText(OpenResult failure);

// "Can't open link:\n\n" followed by OpenErrorText(failure).
QString OpenErrorMessage(OpenResult failure);

// Shows OpenErrorMessage(failure) in a message box, caption "Pingtide",
// exclamation icon, OK button.
void ReportOpenError(OpenResult failure, QWidget* parent = nullptr);

// Test hooks. While set, opening through the desktop calls openUrl instead
// (its answer is the desktop's), and starting a program calls startDetached
// instead (its answer says whether the program opened the target). Pass {}
// to remove.
struct ShellHooks {
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
};
void SetShellHooks(ShellHooks hooks);

}  // namespace pingtide::gui
