// Downloading and running the installer of a newer version.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/net/FileDownload.h"
#include "core/upgrade/UpgradePage.h"

namespace pingtide {

// In the program directory: the downloaded installer and the uninstaller of
// the installed version.
inline constexpr const char* kInstallerFile = "NewUpdate.exe";
inline constexpr const char* kUninstallerFile = "unins000.exe";

// Lower-case hex SHA-256 of a file's bytes; none when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& path);

enum class InstallAction {
    RunInstaller,      // uninstaller, then the installer
    OpenDownloadLink,  // delete any download and let the browser offer it
};

// The installer runs only when it arrived, the page came over https and the
// page's SHA-256 (any case, blanks around it ignored) matches the file's.
InstallAction DecideInstall(bool downloaded, bool pageSecure, const std::string& statedSha256,
                            const std::string& fileSha256);

// Why DecideInstall refuses to run the installer, in words that follow "could
// not be verified (": "" when it does not refuse.
std::string InstallRefusalReason(bool downloaded, bool pageSecure, const std::string& statedSha256,
                                 const std::string& fileSha256);

// "The downloaded installer could not be verified (<reason>). Pingtide will
// open the download page in your browser instead." (the second sentence only
// when the browser will be asked).
std::string InstallRefusalMessage(const std::string& reason, bool opensBrowser);

// Why the downloaded installer at path cannot be started on this system, in
// words that follow "cannot be started (": "" when it can (it is made
// executable, and is a script whose interpreter is there or a program of
// this system's kind, on a file system that lets programs run).
std::string CannotStartReason(const std::string& path);

// "The downloaded installer cannot be started (<reason>). Nothing was
// removed: the installed version stays." and, when the browser will be asked,
// "Pingtide will open the download page in your browser instead."
std::string InstallCannotStartMessage(const std::string& reason, bool opensBrowser);

// True for an http:// or https:// URL with a host: the only link targets from
// the network that the program opens.
bool IsWebLink(const std::string& url);

struct InstallContext {
    std::string programDir;                   // where the installer goes
    IProgressLabel* progressLabel = nullptr;  // label 1051 of "Upgrading Software"
    ICredentialPrompt* prompt = nullptr;
    std::function<void(const std::string& url)> openUrl;  // the user's browser
    // Tells the user something (a message box). These are called on the thread
    // InstallUpgrade runs on, which blocks in the download meanwhile.
    std::function<void(const std::string& text)> showMessage;
};

enum class InstallOutcome {
    Installed,           // uninstaller and installer have run
    OpenedDownloadLink,  // the browser was asked to open the download link
    NothingDone,         // no installer ran and the link was no web link
};

// Downloads page.m_strDownloadLink into programDir/NewUpdate.exe, then either
// runs programDir/unins000.exe "/SILENT" and the installer (made executable)
// and deletes it, or deletes the download, says why (showMessage) and opens
// the link. The uninstaller runs only once the installer is known to start
// (CannotStartReason). The download's own message, if any, is shown first. Ending the
// program afterwards is the caller's part.
InstallOutcome InstallUpgrade(const UpgradePage& page, bool pageSecure, const InstallContext& ctx);

}  // namespace pingtide
