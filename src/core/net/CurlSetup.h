// What every libcurl handle of the program gets before it is used.
#pragma once

namespace pingtide {

// libcurl's one-time set-up; every user of libcurl calls it first.
void EnsureCurlReady();

// The CA bundle for https (PINGTIDE_CA_BUNDLE overrides the system's).
// Applied to every libcurl handle the program makes.
void ApplyTlsSettings(void* curlHandle);

}  // namespace pingtide
