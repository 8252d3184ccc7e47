#pragma once

#include "TempDir.h"

#include <string>
#include <vector>

namespace jem::test {

// A SoftHSM2 token made for a test: initialised under its own SOFTHSM2_CONF (set for this
// process), holding an RSA key pair and a self-signed certificate with the same CKA_ID.
class SoftHsmToken {
public:
    static constexpr char kModule[] = "/usr/lib/softhsm/libsofthsm2.so";
    static constexpr char kLabel[] = "jem-test";
    static constexpr char kPin[] = "1234";

    SoftHsmToken();
    ~SoftHsmToken();
    // Empty when every step worked; otherwise what failed.
    const std::string& error() const { return error_; }
    // The certificate's DER bytes, as OpenSSL wrote them.
    const std::string& certificateDer() const { return certificateDer_; }

private:
    bool run(const std::vector<std::string>& argv);

    TempDir dir_;
    std::string error_;
    std::string certificateDer_;
};

// True when the signature (raw bytes) over the data verifies with the DER certificate's key
// (RSA PKCS#1 v1.5, SHA-256).
bool VerifyWithCertificate(const std::string& certificateDer, const std::string& data,
                           const std::string& signature);

// Base64 text to bytes through OpenSSL, independent of the codec under test.
std::string DecodeBase64WithOpenSsl(const std::string& text);

} // namespace jem::test
