/*
 * Sets up libcurl for the whole process and gives a handle its certificate settings.
 */
#include "core/net/CurlSetup.h"

#include <curl/curl.h>

#include <cstdlib>

namespace pingtide {

void EnsureCurlReady() {
    // A local static is initialised once, even when several threads arrive together.
    static const bool initialised = (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK);
    (void)initialised;
}

void ApplyTlsSettings(void* curlHandle) {
    CURL* curl = static_cast<CURL*>(curlHandle);
    // An empty variable counts as unset and leaves libcurl's default bundle in place.
    if (const char* bundle = std::getenv("PINGTIDE_CA_BUNDLE"); bundle != nullptr && *bundle != '\0') {
        curl_easy_setopt(curl, CURLOPT_CAINFO, bundle);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace pingtide
