/*
 * Fetches one URL into a temporary file in the cache folder and gives that file its final name
 * only when everything has succeeded. libcurl drives the transfer and follows the redirects. It
 * calls back to store body bytes, to look at the cancel flag and to have each connection checked
 * by the guard. Afterwards the outcome is sorted into refused, failed, HTTP error, write error or
 * success, and in all but the last the temporary file is thrown away.
 */
#include "core/net/CacheDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/app/Paths.h"
#include "core/Version.h"
#include "core/net/CurlErrors.h"
#include "core/net/CurlHandles.h"
#include "core/net/CurlSetup.h"
#include "core/net/FileHandle.h"
#include "core/net/Url.h"

namespace pingtide {

namespace {

// The SHA-256 digest of the URL in hex, 64 digits, so any URL gives a valid file name of fixed
// length and the same URL gives the same name. A byte 0xAF becomes "af".
std::string UrlFileName(const std::string& url) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(url.data(), url.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < len; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name + ".page";
}

// What the write and progress callbacks share during one transfer. It lives on the stack of
// DownloadToCacheFile, which reads cut once the transfer is over.
struct Sink {
    std::FILE* file = nullptr;  // borrowed from the download
    const std::atomic<bool>* cancel = nullptr;
    curl_off_t maxBytes = 0;
    curl_off_t written = 0;
    bool cut = false;
};

// Keeps the first maxBytes of the body and stops the transfer there.
size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    size_t kept = n;
    // A maxBytes of 0 means no limit. With a limit of 1048576 and 1040000 bytes written, a chunk
    // of 16384 is cut to 8576. A body of exactly maxBytes is not cut.
    if (sink->maxBytes > 0 && sink->written + static_cast<curl_off_t>(n) > sink->maxBytes) {
        kept = static_cast<size_t>(sink->maxBytes - sink->written);
        sink->cut = true;
    }
    if (std::fwrite(data, 1, kept, sink->file) != kept) return 0;
    sink->written += static_cast<curl_off_t>(kept);
    // Any count other than n makes libcurl stop with CURLE_WRITE_ERROR; cut tells this planned
    // stop from a failed write.
    return sink->cut ? 0 : n;
}

// A result other than 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this
// while no data moves, so a stalled download can be cancelled.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    return sink->cancel && sink->cancel->load() ? 1 : 0;
}

// A file in folder that has no name yet: if the program ends before it is
// complete, the system throws it away. Falls back to a named temporary file
// (unlinked on every failure path) where the file system has no such files.
struct TempFile {
    int fd = -1;
    std::string name;  // set for the named fallback only
};

// An empty name with a valid fd marks the unnamed kind, and the functions below go by that. When
// both ways fail, fd is negative and name is empty.
TempFile OpenTempFile(const std::string& folder) {
    TempFile t;
    t.fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (t.fd >= 0) return t;
    t.name = folder + "/download-XXXXXX";
    t.fd = mkstemp(t.name.data());
    if (t.fd < 0) t.name.clear();
    return t;
}

// Gives the finished file its final name (replacing an older copy).
bool PublishTempFile(const TempFile& t, const std::string& folder, const std::string& final) {
    // The named fallback lies in the same folder, so one rename replaces the older copy in a
    // single step.
    if (!t.name.empty()) return ::rename(t.name.c_str(), final.c_str()) == 0;
    static std::atomic<unsigned> counter{0};
    const std::string proc = "/proc/self/fd/" + std::to_string(t.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // linkat cannot replace an existing file, so the unnamed file first gets a name of its own
        // and is then renamed over the final one. Process id and counter keep processes and
        // threads apart; a name left over from earlier only costs another attempt.
        const std::string aside =
            folder + "/.publish-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        // The /proc entry is a symbolic link to the open file, hence AT_SYMLINK_FOLLOW. It exists
        // only while the descriptor is open, so the caller must publish before closing.
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, aside.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (::rename(aside.c_str(), final.c_str()) == 0) return true;
        ::unlink(aside.c_str());
        return false;
    }
    return false;
}

}  // namespace

CacheDownloadResult DownloadToCacheFile(const std::string& url, const std::atomic<bool>* cancel,
                                        const CacheDownloadLimits& limits) {
    EnsureCurlReady();

    CacheDownloadResult result;
    const std::string folder = Location(Folder::Cache);
    std::error_code ec;
    // A failure here is not reported by itself: without the folder, OpenTempFile fails next and
    // gives the error.
    std::filesystem::create_directories(folder, ec);

    // A reader never sees half a page, and nothing is left when the download
    // fails or the program ends during it.
    TempFile temp = OpenTempFile(folder);
    auto discard = [&temp] {
        if (!temp.name.empty()) std::remove(temp.name.c_str());
    };
    if (temp.fd < 0) {
        result.error = "cannot create a file in " + folder;
        return result;
    }
    // From here on the FILE owns the descriptor. Only when fdopen fails does it still have to be
    // closed by hand.
    FileHandle file(fdopen(temp.fd, "wb"));
    if (!file) {
        close(temp.fd);
        discard();
        result.error = "cannot create a file in " + folder;
        return result;
    }

    CurlEasy handle(curl_easy_init());
    if (!handle) {
        file.reset();
        discard();
        result.error = "cannot start a download";
        return result;
    }
    CURL* curl = handle.get();
    const std::string full = WithDefaultScheme(url);
    Sink sink{file.get(), cancel, static_cast<curl_off_t>(limits.maxBytes)};
    ApplyTlsSettings(curl);
    curl_easy_setopt(curl, CURLOPT_URL, full.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Less than 1 byte per second over 10 seconds ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
    if (limits.totalMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Pingtide/" PINGTIDE_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress callback only when NOPROGRESS is 0; without this line the cancel
    // flag would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    // A public page must not lead the download to the user's own network.
    RedirectGuard guard(limits.isPublicAddress);
    guard.Attach(curl);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* contentType = nullptr;
    // The text belongs to the handle, so it is copied before handle.reset() below frees it. The
    // same holds for the final URL.
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = contentType;
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = effective;
    handle.reset();
    // Bytes still in the FILE's buffer must reach the file before it gets its name, or a reader
    // could find it incomplete. A full disk may also show only here.
    bool written = std::fflush(file.get()) == 0;

    // A page cut at the limit is its first part, not a failure.
    if (sink.cut && code == CURLE_WRITE_ERROR) code = CURLE_OK;
    result.cut = sink.cut;
    // Asked before the libcurl code, because the guard's abort gives the same
    // CURLE_ABORTED_BY_CALLBACK as a cancel and would be reported as one.
    if (guard.Refused()) {
        result.error = kPrivateRedirectReason;
    } else if (code != CURLE_OK) {
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        result.error = CurlDownloadReason(code);
    } else if (status >= 400) {
        result.error = "HTTP status " + std::to_string(status);
    } else if (!written) {
        result.error = "cannot write the cache file";
    } else {
        std::string final = folder + "/" + UrlFileName(full);
        if (PublishTempFile(temp, folder, final)) {
            file.reset();
            result.ok = true;
            result.path = final;
            return result;
        }
        result.error = "cannot write the cache file";
    }
    // Closing is what makes an unnamed file vanish; discard removes only a named one.
    file.reset();
    discard();
    result.contentType.clear();
    result.finalUrl.clear();
    return result;
}

}  // namespace pingtide
