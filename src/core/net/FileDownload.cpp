#include "core/net/FileDownload.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/net/FileHandle.h"
#include "core/net/Url.h"
#include "core/app/Settings.h"
#include "core/app/Text.h"

namespace pingtide {

namespace {

// Writes the download into request.localFile; what the user should be told
// goes to message. Whatever the file held before, a failed download leaves
// none.
void DownloadToFile(const FileRequest& request, std::string& message) {
    auto label = [&request](const std::string& text) {
        if (request.progress) request.progress->SetLabelText(text);
    };
    label("Downloading update ..");

    auto parsed = ParseUrl(WithDefaultScheme(request.url));
    if (parsed && !IsWebScheme(parsed->scheme)) {
        // Any other scheme is asked for over HTTP on the port the URL names.
        parsed = ParseUrl("http://" + parsed->host + (parsed->port.empty() ? "" : ":" + parsed->port) +
                          parsed->PathAndQuery());
    }

    FileHandle file;
    bool failed = false;
    size_t count = 0;
    std::string pending;
    auto writeChunk = [&](const char* data, size_t size, curl_off_t total) {
        // A web page (an error page, most often) is not the file we asked for.
        std::string text(data, strnlen(data, size));
        if (AsciiLower(text).find("<html>") != std::string::npos) return false;
        if (std::fwrite(data, 1, size, file.get()) != size) return false;
        count += size;
        std::string progress = "Read " + std::to_string(count);
        if (total > 0) progress += "/" + std::to_string(total);
        label(progress + " bytes");
        return true;
    };

    curl_off_t total = 0;
    if (parsed) {
        FetchRequest req;
        req.headers = {"User-Agent: " + VendorSite()};
        req.nConnectTimeoutMs = 30000;
        req.nIdleTimeoutS = 60;
        req.nTotalTimeoutMs = request.limits.file.timeLimitMs;
        req.nMaxBytes = static_cast<curl_off_t>(request.limits.file.sizeCap);
        req.bNoProxy = true;
        req.body = [&](long, curl_off_t length, const char* data, size_t size) {
            if (!file) {
                total = length > 0 ? length : 0;
                file.reset(std::fopen(request.localFile.c_str(), "wb"));
                if (!file) {
                    message = "Cannot create " + request.localFile + ": " + std::strerror(errno);
                    failed = true;
                    return false;
                }
            }
            pending.append(data, size);
            size_t off = 0;
            for (; pending.size() - off >= 1024; off += 1024) {
                if (!writeChunk(pending.data() + off, 1024, total)) {
                    failed = true;
                    return false;
                }
            }
            pending.erase(0, off);
            return true;
        };
        FetchResult r = Fetch(*parsed, req, request.prompt, request.limits.isPublicAddress);
        if (r.bRefused || r.resp.bNetworkFailure) failed = true;
        if (r.resp.bNoSession) message = r.resp.sError;
        if (!failed && file && !pending.empty() && !writeChunk(pending.data(), pending.size(), total)) failed = true;
    }
    if (count == 0) failed = true;
    if (!CloseFile(file)) failed = true;
    // The caller takes an existing file for a finished download.
    if (failed) std::remove(request.localFile.c_str());
}

}  // namespace

FileResult DownloadFile(const FileRequest& request) {
    FileResult result;
    const auto started = std::chrono::steady_clock::now();
    // Held only for the download itself: no events are handled under it.
    std::lock_guard<std::mutex> lock(DownloadMutex);
    DownloadToFile(request, result.message);
    std::error_code ec;
    result.written = std::filesystem::exists(request.localFile, ec);
    result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return result;
}

}  // namespace pingtide
