/*
 * Supplies the paths of a certificate and its key together with the certificate's fingerprint. A
 * pair already in the folder is reused; if either file is missing, WinPR's makecert writes both.
 * The fingerprint is computed from the file on disk, so old and new pairs take the same path.
 */
#include "ServerCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <winpr/tools/makecert.h>

#include <cstdio>
#include <filesystem>

namespace jem::termsrv {

namespace {

// Returns an empty string if the file cannot be opened, holds no PEM certificate or cannot be
// hashed. Digest bytes 0x0A, 0xFF would read "sha256:0A:FF".
std::string sha256Fingerprint(const std::string& certificateFile) {
    FILE* f = std::fopen(certificateFile.c_str(), "r");
    if (!f)
        return {};
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string text;
    if (X509_digest(cert, EVP_sha256(), digest, &length)) {
        // Room for a colon, two digits and the terminating zero.
        char hex[4];
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", digest[i]);
            text += hex;
        }
    }
    X509_free(cert);
    return text.empty() ? text : "sha256:" + text;
}

} // namespace

ServerCertificate PrepareServerCertificate(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    ServerCertificate result;
    const fs::path cert = fs::path(folder) / "server.crt";
    const fs::path key = fs::path(folder) / "server.key";
    if (!fs::exists(cert) || !fs::exists(key)) {
        MAKECERT_CONTEXT* context = makecert_context_new();
        if (!context)
            return result;
        char* argv[] = {const_cast<char*>("makecert"), const_cast<char*>("-rdp"), const_cast<char*>("-live"),
                        const_cast<char*>("-silent"),  const_cast<char*>("-y"),   const_cast<char*>("1")};
        std::string dir = folder;
        if (makecert_context_process(context, 6, argv) >= 0) {
            // This base name must match the "server.crt" and "server.key" looked for above.
            makecert_context_set_output_file_name(context, const_cast<char*>("server"));
            makecert_context_output_certificate_file(context, dir.data());
            makecert_context_output_private_key_file(context, dir.data());
        }
        makecert_context_free(context);
        // The presence of both files decides success, whichever makecert step failed.
        if (!fs::exists(cert) || !fs::exists(key))
            return result;
    }
    result.certificateFile = cert.string();
    result.keyFile = key.string();
    result.fingerprint = sha256Fingerprint(result.certificateFile);
    return result;
}

} // namespace jem::termsrv
