#include "SoftHsmToken.h"

#include "ChildProcess.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>

namespace jem::test {

SoftHsmToken::SoftHsmToken() {
    const auto conf = dir_.write("softhsm2.conf", "directories.tokendir = " + (dir_ / "tokens").string() +
                                                      "\nobjectstore.backend = file\nlog.level = ERROR\n");
    std::filesystem::create_directories(dir_ / "tokens");
    ::setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    const std::string key = (dir_ / "key.pem").string();
    const std::string cert = (dir_ / "cert.pem").string();
    const std::string der = (dir_ / "cert.der").string();
    const bool ok =
        run({"/usr/bin/softhsm2-util", "--init-token", "--free", "--label", kLabel, "--pin", kPin, "--so-pin",
             "5678"}) &&
        run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
             cert, "-subj", "/CN=jem test key", "-days", "30"}) &&
        run({"/usr/bin/openssl", "x509", "-in", cert, "-outform", "DER", "-out", der}) &&
        run({"/usr/bin/softhsm2-util", "--import", key, "--token", kLabel, "--label", "key", "--id", "01",
             "--pin", kPin}) &&
        run({"/usr/bin/pkcs11-tool", "--module", kModule, "--token-label", kLabel, "--login", "--pin", kPin,
             "--write-object", der, "--type", "cert", "--id", "01", "--label", "cert"});
    if (ok)
        certificateDer_ = readFile(der);
}

SoftHsmToken::~SoftHsmToken() {
    ::unsetenv("SOFTHSM2_CONF");
}

bool SoftHsmToken::run(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    const int status = child.wait(std::chrono::seconds(60));
    if (status != 0)
        error_ = argv[0] + " " + argv[1] + " failed with " + std::to_string(status);
    return status == 0;
}

bool VerifyWithCertificate(const std::string& certificateDer, const std::string& data,
                           const std::string& signature) {
    const auto* p = reinterpret_cast<const unsigned char*>(certificateDer.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(certificateDer.size()));
    if (!cert)
        return false;
    EVP_PKEY* key = X509_get_pubkey(cert);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        key && ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    X509_free(cert);
    return ok;
}

std::string DecodeBase64WithOpenSsl(const std::string& text) {
    std::string bytes(text.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        bytes.pop_back();
    return bytes;
}

} // namespace jem::test
