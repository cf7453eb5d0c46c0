#pragma once
#include <string>

namespace pingtide::test {

// Makes a self-signed certificate for 127.0.0.1 in dir (cert.pem, key.pem)
// with the openssl command. The client trusts it through PINGTIDE_CA_BUNDLE.
bool MakeTestCertificate(const std::string& dir);

}  // namespace pingtide::test
