/*
 * Downloads a new installer, checks it against the hash on the upgrade page, and runs it after the
 * old version's uninstaller. InstallUpgrade drives the other functions in a fixed order: download,
 * hash, decision, start check, and only then removal and installation. When a step before the
 * removal fails, the old version is left alone, the user is told why, and the download link is
 * opened if it is a web link. The decision and the refusal text test the same conditions and must
 * be changed together.
 */
#include "core/upgrade/Installer.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/app/RunProgram.h"
#include "core/app/ProgramDir.h"
#include "core/app/Text.h"
#include "core/net/Url.h"

namespace pingtide {

// Returns none when the file cannot be opened or read or when hashing fails. An empty file is no
// failure and gives the hash of empty input.
std::optional<std::string> FileSha256Hex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char buf[8192];
    while (in) {
        in.read(buf, sizeof buf);
        // The last block is usually short and makes the stream fail, yet its bytes count, so
        // gcount is used and not the stream's state.
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount())) != 1)
            return std::nullopt;
    }
    // Tells a real read error from the plain end of the file, so a partly read file gets no hash.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return std::nullopt;
    return LowerHex(digest, len);
}

namespace {
// "AB 0F" becomes "ab0f". Other characters stay in, so that IsSha256Hex can refuse them.
std::string NormalHex(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Expects text that has been through NormalHex, as upper-case digits are refused. 64 digits stand
// for the 32 bytes of a SHA-256.
bool IsSha256Hex(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

InstallAction DecideInstall(bool downloaded, bool pageSecure, const std::string& statedSha256,
                            const std::string& fileSha256) {
    std::string stated = NormalHex(statedSha256);
    // Equal texts alone are not enough: the stated hash must also be well formed, so a missing one
    // cannot pass by equalling a file hash that could not be computed.
    if (downloaded && pageSecure && IsSha256Hex(stated) && stated == NormalHex(fileSha256))
        return InstallAction::RunInstaller;
    return InstallAction::OpenDownloadLink;
}

// Names the first condition that fails, and returns an empty string exactly when DecideInstall
// would choose RunInstaller. A missing hash is tested before a malformed one, which would
// otherwise hide it.
std::string InstallRefusalReason(bool downloaded, bool pageSecure, const std::string& statedSha256,
                                 const std::string& fileSha256) {
    const std::string stated = NormalHex(statedSha256);
    if (!downloaded) return "the download did not complete";
    if (!pageSecure) return "the upgrade page did not come over https";
    if (stated.empty()) return "the upgrade page names no SHA-256";
    if (!IsSha256Hex(stated)) return "the upgrade page names no valid SHA-256";
    if (stated != NormalHex(fileSha256)) return "its SHA-256 does not match the upgrade page";
    return {};
}

std::string InstallRefusalMessage(const std::string& reason, bool opensBrowser) {
    std::string text = "The downloaded installer could not be verified (" + reason + ").";
    if (opensBrowser) text += " Pingtide will open the download page in your browser instead.";
    return text;
}

// The promise that nothing was removed holds because InstallUpgrade runs the start check before
// the uninstaller.
std::string InstallCannotStartMessage(const std::string& reason, bool opensBrowser) {
    std::string text = "The downloaded installer cannot be started (" + reason +
                       "). Nothing was removed: the installed version stays.";
    if (opensBrowser) text += " Pingtide will open the download page in your browser instead.";
    return text;
}

bool IsWebLink(const std::string& url) {
    const WrittenUrl written = SplitWrittenUrl(url);
    // Lower-cased first, so "HTTPS" is accepted like "https".
    if (!IsWebScheme(AsciiLower(std::string(written.scheme)))) return false;
    // Something other than a path follows "://".
    if (written.authority.empty() && (written.rest.empty() || written.rest[0] == '/')) return false;
    for (char c : url) {
        // Control characters and blanks never belong in a link we hand on.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    }
    return true;
}

namespace {

// The first bytes of a file ("" when it cannot be read).
std::string FileStart(const std::string& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    // A file shorter than n gives the bytes it has, and one that could not be opened gives none.
    head.resize(in ? n : static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // The regular-file test is needed because a folder can also carry execute permission.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Returns an empty string when no obstacle is found. It also changes the file, setting its mode to
// 0700, as a fresh download need not be executable.
std::string CannotStartReason(const std::string& path) {
    if (chmod(path.c_str(), 0700) != 0 || !IsExecutableFile(path)) return "it cannot be made executable";
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC))
        return "its folder does not allow programs to run";
    // The whole "#!" line must fit into these bytes; without a line end among them the script is
    // refused.
    const std::string head = FileStart(path, 256);
    if (head.rfind("#!", 0) == 0) {
        // A script: its interpreter must be there.
        const size_t end = head.find('\n');
        if (end == std::string::npos) return "it names no interpreter";
        const std::string line = head.substr(2, end - 2);
        const size_t start = line.find_first_not_of(" \t");
        const std::string interpreter =
            start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t\r", start) - start);
        if (interpreter.empty()) return "it names no interpreter";
        if (interpreter[0] != '/' || !IsExecutableFile(interpreter))
            return "its interpreter " + interpreter + " is missing";
        return {};
    }
    // A program: the same kind of ELF file as this one (class, byte order, machine).
    const std::string self = FileStart("/proc/self/exe", 20);
    // 20 bytes reach just past the machine field at offset 18. The literal is split because "\x7F"
    // followed directly by 'E' would be read as one longer hex escape.
    if (head.size() < 20 || head.compare(0, 4,
                                         "\x7F"
                                         "ELF") != 0)
        return "it is not a program for this system";
    // Offset 4 holds the class and 5 the byte order. If this program's own header cannot be read,
    // the comparison is skipped and does not count as a refusal.
    if (self.size() == 20 && (head[4] != self[4] || head[5] != self[5] || head.compare(18, 2, self, 18, 2) != 0))
        return "it is a program for another kind of computer";
    return {};
}

InstallOutcome InstallUpgrade(const UpgradePage& page, bool pageSecure, const InstallContext& ctx) {
    const std::string installer = JoinPath(ctx.programDir, kInstallerFile);
    const FileResult download =
        DownloadFile(FileRequest(page.m_strDownloadLink, installer, ctx.progressLabel, ctx.prompt));
    const bool downloaded = download.written;
    if (!download.message.empty() && ctx.showMessage) ctx.showMessage(download.message);
    std::string fileSha;
    if (downloaded) fileSha = FileSha256Hex(installer).value_or("");
    InstallAction action = DecideInstall(downloaded, pageSecure, page.m_strSha256, fileSha);
    // Nothing is removed before the new version is known to start: an
    // installer that cannot run would leave the user with no program at all.
    std::string cannotStart;
    // Runs only for a verified file, so an unverified one is never made executable here.
    if (action == InstallAction::RunInstaller) cannotStart = CannotStartReason(installer);
    if (ctx.progressLabel && cannotStart.empty()) ctx.progressLabel->SetLabelText("Removing old version ..");

    if (action == InstallAction::RunInstaller && cannotStart.empty()) {
        // The uninstaller's result, and a missing uninstaller, do not stop the upgrade.
        RunProgramAndWait({JoinPath(ctx.programDir, kUninstallerFile), "/SILENT"});
        RunProgramAndWait({installer, ""});
        std::remove(installer.c_str());
        return InstallOutcome::Installed;
    }
    // A refused installer is not left behind in the program directory.
    if (downloaded) std::remove(installer.c_str());
    // Worked out once, so the message and the step after it agree on whether the link can go to a
    // browser.
    const bool webLink = IsWebLink(page.m_strDownloadLink);
    if (ctx.showMessage) {
        // A start problem exists only after the hash matched, so the two messages never compete;
        // in the other branch InstallRefusalReason has a failed condition to name.
        if (!cannotStart.empty()) {
            ctx.showMessage(InstallCannotStartMessage(cannotStart, webLink));
        } else {
            ctx.showMessage(InstallRefusalMessage(
                InstallRefusalReason(downloaded, pageSecure, page.m_strSha256, fileSha), webLink));
        }
    }
    if (!webLink) return InstallOutcome::NothingDone;
    if (ctx.openUrl) ctx.openUrl(page.m_strDownloadLink);
    return InstallOutcome::OpenedDownloadLink;
}

}  // namespace pingtide
