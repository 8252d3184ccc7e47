#pragma once

#include "SigningControl.h"

#include <memory>
#include <optional>
#include <string>

namespace jem {

// Which PKCS#11 module and token hold the user's key.
struct Pkcs11Settings {
    std::string modulePath; // the p11-kit proxy by default, which reaches every configured module
    std::string tokenLabel; // empty: the first slot with a token
};

// JEM_PKCS11_MODULE and JEM_PKCS11_TOKEN when set, the defaults otherwise.
Pkcs11Settings Pkcs11SettingsFromEnvironment();

class Pkcs11Module;

// The signing control on a PKCS#11 token. The roles and what they do on the token:
// - openKey: opens a session on the token and logs the user in with the PIN;
// - signText: signs the UTF-16LE code units of the text with the token's private key
//   (RSA, CKM_SHA256_RSA_PKCS: PKCS#1 v1.5 over SHA-256); the signature as Base64 text;
// - readCertificate: the token's X.509 certificate as Base64 of its DER bytes;
// - readIdentifier: the SHA-256 fingerprint of the certificate's DER bytes, 64 upper-case
//   hex digits: stable for a certificate and unique to it;
// - errorCode: the PKCS#11 return value of the last operation (CKR_OK = 0).
// The private key used is the one whose CKA_ID matches the certificate's, else the first.
class Pkcs11SigningControl : public SigningControl {
public:
    // nullptr when the module cannot be loaded or initialised: the control is not installed.
    static std::unique_ptr<Pkcs11SigningControl> create(const Pkcs11Settings& settings);
    ~Pkcs11SigningControl() override;

    void openKey(const std::u16string& pin) override;
    void endKeyOperation() override;
    std::u16string signText(const std::u16string& text) override;
    std::u16string readCertificate(const std::u16string& pin) override;
    std::u16string readIdentifier(const std::u16string& certificate) override;
    long errorCode() const override { return error_; }
    // From the token's CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_FINAL_TRY and CKF_USER_PIN_LOCKED.
    bool pinTriesLow() override;

private:
    Pkcs11SigningControl(std::shared_ptr<Pkcs11Module> module, std::string tokenLabel);
    bool ensureSession(const std::u16string& pin);
    // The slot of the token the settings name (the first with a token when none is named).
    std::optional<unsigned long> findSlot();
    void closeSession();

    std::shared_ptr<Pkcs11Module> module_;
    std::string tokenLabel_;
    unsigned long session_ = 0;
    bool hasSession_ = false;
    long error_ = 0;
};

} // namespace jem
