#pragma once

#include <string>

namespace jem {

// The signing control of the USB key dialog: five roles on a key that holds one user
// certificate and its private key. Texts are UTF-16 like the COM strings of the original
// control; every role that can fail in the key's own terms leaves its result in errorCode().
class SigningControl {
public:
    virtual ~SigningControl() = default;
    // Opens the key with the user's PIN.
    virtual void openKey(const std::u16string& pin) = 0;
    // Ends the operation on the key (logs out).
    virtual void endKeyOperation() = 0;
    // Signs the text; the signature comes back as Base64 text.
    virtual std::u16string signText(const std::u16string& text) = 0;
    // The key's certificate as Base64 text.
    virtual std::u16string readCertificate(const std::u16string& pin) = 0;
    // A unique identifier of the certificate given as Base64 text.
    virtual std::u16string readIdentifier(const std::u16string& certificate) = 0;
    // 0 after success; the failure code of the last operation otherwise.
    virtual long errorCode() const = 0;
    // True when the key has few or no PIN tries left (it reports a low count, a final try or a
    // locked PIN), or cannot say: then no PIN but the user's own may be tried on it.
    virtual bool pinTriesLow() = 0;
};

} // namespace jem
