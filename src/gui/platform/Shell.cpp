#include "gui/platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "gui/platform/Background.h"
#include "gui/platform/MessageBox.h"

extern char** environ;

namespace pingtide::gui {
namespace {

ShellHooks& Hooks() {
    static ShellHooks hooks;
    return hooks;
}

// How long a started opener may run before it counts as having opened the
// target: xdg-open may run the browser itself and stay until it closes.
constexpr int kOpenerGraceMs = 3000;

// Starts program with arguments (no shell) and waits for its exit status
// while the windows stay alive. True when it ended with status 0 or is still
// running after the grace time; started tells whether it could be started.
bool RunOpener(const QString& program, const QStringList& arguments, bool* started = nullptr) {
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : arguments) words.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (started) *started = false;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Someone must collect its exit status whenever it ends: a thread of its
    // own, which hands the status over. The window waits for it, handling
    // events, for the grace time at most.
    auto exited = std::make_shared<std::promise<std::optional<int>>>();
    std::future<std::optional<int>> status = exited->get_future();
    std::thread([pid, exited] {
        int code = 0;
        exited->set_value(waitpid(pid, &code, 0) == pid ? std::optional<int>(code) : std::nullopt);
    }).detach();
    const bool ended = RunAndWait(
        [&status] { return status.wait_for(std::chrono::milliseconds(kOpenerGraceMs)) == std::future_status::ready; });
    if (!ended) {
        // Still running (a browser in front): it opened the target.
        if (started) *started = true;
        return true;
    }
    const std::optional<int> code = status.get();
    if (!code) return false;
    // posix_spawnp reports a program it cannot find as status 127.
    const bool ran = !(WIFEXITED(*code) && WEXITSTATUS(*code) == 127);
    if (started) *started = ran;
    return WIFEXITED(*code) && WEXITSTATUS(*code) == 0;
}

bool DesktopOpen(const QUrl& url) {
    if (Hooks().openUrl) return Hooks().openUrl(url);
    // xdg-open's exit status says whether anything opened the target.
    return RunOpener(QStringLiteral("xdg-open"),
                     {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
}

// Starts the browser and waits for its verdict as for xdg-open; false with
// notFound set when it could not be started at all.
bool StartBrowser(const QString& program, const QStringList& arguments, bool& notFound) {
    notFound = false;
    if (Hooks().startDetached) {
        const bool ok = Hooks().startDetached(program, arguments);
        notFound = !ok;
        return ok;
    }
    bool started = false;
    const bool ok = RunOpener(program, arguments, &started);
    notFound = !started;
    return ok;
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

OpenResult OpenURL(const QString& target) {
    if (!target.isEmpty() && OpenDocument(target)) return OpenResult::kOpened;

    const auto command = BuildBrowserCommand(qEnvironmentVariable("BROWSER"), target);
    if (!command) return OpenResult::kNoAssociation;
    bool notFound = false;
    if (StartBrowser(command->program, command->arguments, notFound)) return OpenResult::kOpened;
    return notFound ? OpenResult::kFileNotFound : OpenResult::kNoAssociation;
}

QString OpenErrorText(OpenResult failure) {
    switch (failure) {
        case OpenResult::kOpened: break;
        case OpenResult::kFileNotFound: return QStringLiteral("The specified file was not found.");
        case OpenResult::kNoAssociation:
            return QStringLiteral("There is no application associated\nwith the given filename extension.");
    }
    return {};
}

QString OpenErrorMessage(OpenResult failure) { return QStringLiteral("Can't open link:\n\n") + OpenErrorText(failure); }

void ReportOpenError(OpenResult failure, QWidget* parent) {
    MessageBox(parent, OpenErrorMessage(failure), QStringLiteral("Pingtide"), MsgIcon::Exclamation, MsgButtons::Ok);
}

void SetShellHooks(ShellHooks hooks) { Hooks() = std::move(hooks); }

}  // namespace pingtide::gui
