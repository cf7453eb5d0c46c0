#include "Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "MessageBox.h"

namespace pingtide::gui {
namespace {

ShellHooks& Hooks() {
    static ShellHooks hooks;
    return hooks;
}

bool DesktopOpen(const QUrl& url) {
    if (Hooks().openUrl) return Hooks().openUrl(url);
    return QDesktopServices::openUrl(url);
}

bool StartDetached(const QString& program, const QStringList& arguments) {
    if (Hooks().startDetached) return Hooks().startDetached(program, arguments);
    return QProcess::startDetached(program, arguments);
}

}  // namespace

QUrl TargetToUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    // A scheme of one letter would be a drive letter, not a scheme.
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromLocalFile(QFileInfo(QDir::current(), target).absoluteFilePath());
}

bool OpenDocument(const QString& target) {
    if (target.isEmpty()) return false;
    return DesktopOpen(TargetToUrl(target));
}

std::optional<LaunchCommand> BuildBrowserCommand(const QString& browserValue, const QString& target) {
    QString command = browserValue.section(QLatin1Char(':'), 0, 0);
    int cut = command.indexOf(QStringLiteral("\"%s\""));
    if (cut < 0) cut = command.indexOf(QStringLiteral("%s"));
    if (cut >= 0) command.truncate(cut);
    QStringList words = QProcess::splitCommand(command.trimmed());
    if (words.isEmpty()) return std::nullopt;
    LaunchCommand launch;
    launch.program = words.takeFirst();
    launch.arguments = words;
    launch.arguments.append(target);
    return launch;
}

int OpenURL(const QString& target, int /*showCommand*/) {
    const int shellResult = !target.isEmpty() && OpenDocument(target) ? kOpenSucceeded : kOpenNoAssociation;
    if (shellResult > 32) return shellResult;

    const auto command = BuildBrowserCommand(qEnvironmentVariable("BROWSER"), target);
    if (!command) return shellResult;
    return StartDetached(command->program, command->arguments) ? kOpenSucceeded : kOpenFileNotFound;
}

QString OpenErrorText(int code) {
    switch (code) {
        case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
        case 2: return QStringLiteral("The specified file was not found.");
        case 3: return QStringLiteral("The specified path was not found.");
        case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
        case 8: return QStringLiteral("There was not enough memory to complete the operation.");
        case 11: return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
        case 26: return QStringLiteral("A sharing violation occurred. ");
        case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
        case 28:
            return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
        case 29: return QStringLiteral("The DDE transaction failed.");
        case 30:
            return QStringLiteral(
                "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.");
        case 31: return QStringLiteral("There is no application associated\nwith the given filename extension.");
        case 32: return QStringLiteral("The specified dynamic-link library was not found.");
        default: return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

QString OpenErrorMessage(int code) { return QStringLiteral("Can't open link:\n\n") + OpenErrorText(code); }

void ReportOpenError(int code, QWidget* parent) {
    MessageBox(parent, OpenErrorMessage(code), QStringLiteral("Pingtide"), MsgIcon::Exclamation, MsgButtons::Ok);
}

void SetShellHooks(ShellHooks hooks) { Hooks() = std::move(hooks); }

}  // namespace pingtide::gui
