#include "core/upgrade/Installer.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/app/RunProgram.h"
#include "core/app/ProgramDir.h"
#include "core/app/Text.h"

namespace pingtide {

std::optional<std::string> FileSha256Hex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char buf[8192];
    while (in) {
        in.read(buf, sizeof buf);
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount())) != 1) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return std::nullopt;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

namespace {
std::string NormalHex(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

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
    if (downloaded && pageSecure && IsSha256Hex(stated) && stated == NormalHex(fileSha256))
        return InstallAction::RunInstaller;
    return InstallAction::OpenDownloadLink;
}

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

bool IsWebLink(const std::string& url) {
    size_t rest;
    if (StartsWithNoCase(url, "http://")) rest = 7;
    else if (StartsWithNoCase(url, "https://")) rest = 8;
    else return false;
    if (rest >= url.size() || url[rest] == '/') return false;
    for (char c : url) {
        // Control characters and blanks never belong in a link we hand on.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    }
    return true;
}

InstallOutcome InstallUpgrade(const UpgradePage& page, bool pageSecure, const InstallContext& ctx) {
    const std::string installer = JoinPath(ctx.programDir, kInstallerFile);
    CHttpClient client(ctx.programDir);
    bool downloaded = client.DownloadFile(page.m_strDownloadLink, installer, ctx.progressWnd, ctx.prompt);
    if (!client.DownloadMessage().empty() && ctx.showMessage) ctx.showMessage(client.DownloadMessage());
    std::string fileSha;
    if (downloaded) fileSha = FileSha256Hex(installer).value_or("");
    InstallAction action = DecideInstall(downloaded, pageSecure, page.m_strSha256, fileSha);
    if (ctx.progressWnd) ctx.progressWnd->SetLabelText("Removing old version ..");

    if (action == InstallAction::RunInstaller && chmod(installer.c_str(), 0700) == 0) {
        // The uninstaller's result, and a missing uninstaller, do not stop the upgrade.
        RunProgramAndWait({JoinPath(ctx.programDir, kUninstallerFile), "/SILENT"});
        RunProgramAndWait({installer, ""});
        std::remove(installer.c_str());
        return InstallOutcome::Installed;
    }
    if (downloaded) std::remove(installer.c_str());
    const bool webLink = IsWebLink(page.m_strDownloadLink);
    if (ctx.showMessage) {
        std::string reason = InstallRefusalReason(downloaded, pageSecure, page.m_strSha256, fileSha);
        // Made executable failed: the file was fine but cannot be run.
        if (reason.empty()) reason = "it cannot be made executable";
        ctx.showMessage(InstallRefusalMessage(reason, webLink));
    }
    if (!webLink) return InstallOutcome::NothingDone;
    if (ctx.openUrl) ctx.openUrl(page.m_strDownloadLink);
    return InstallOutcome::OpenedDownloadLink;
}

}  // namespace pingtide
