#include "net/CacheDownload.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/Version.h"
#include "net/HttpClient.h"

namespace pingtide {

namespace {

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

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

std::string Reason(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return "cannot resolve the host name";
        case CURLE_COULDNT_CONNECT: return "cannot connect to the server";
        case CURLE_OPERATION_TIMEDOUT: return "the server did not answer in time";
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        case CURLE_UNSUPPORTED_PROTOCOL: return "only http and https addresses can be downloaded";
        case CURLE_URL_MALFORMAT: return "not a valid address";
        case CURLE_ABORTED_BY_CALLBACK: return "cancelled";
        case CURLE_WRITE_ERROR: return "cannot write the cache file";
        default: return curl_easy_strerror(code);
    }
}

}  // namespace

std::string CacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/pingtide";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.cache/pingtide";
}

CacheDownloadResult DownloadToCacheFile(const std::string& url, const std::atomic<bool>* cancel) {
    EnsureCurlReady();

    CacheDownloadResult result;
    const std::string folder = CacheFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // Download beside the final name, then rename: a reader never sees half a page.
    std::string temp = folder + "/download-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        result.error = "cannot create a file in " + folder;
        return result;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        std::remove(temp.c_str());
        result.error = "cannot create a file in " + folder;
        return result;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        std::fclose(file);
        std::remove(temp.c_str());
        result.error = "cannot start a download";
        return result;
    }
    ApplyTlsSettings(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Pingtide/" PINGTIDE_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel);

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    bool written = std::fclose(file) == 0;

    if (code != CURLE_OK) {
        result.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        result.error = Reason(code);
    } else if (status >= 400) {
        result.error = "HTTP status " + std::to_string(status);
    } else if (!written) {
        result.error = "cannot write the cache file";
    } else {
        std::string final = folder + "/" + UrlFileName(url);
        std::filesystem::rename(temp, final, ec);
        if (!ec) {
            result.ok = true;
            result.path = final;
            return result;
        }
        result.error = "cannot write the cache file";
    }
    std::remove(temp.c_str());
    return result;
}

}  // namespace pingtide
