#pragma once

#include <string>

namespace jem::termsrv {

struct ServerCertificate {
    std::string certificateFile;
    std::string keyFile;
    std::string fingerprint; // "sha256:AA:BB:..." as FreeRDP's clients accept it
};

// Uses "server.crt" and "server.key" in `folder` when both exist; otherwise makes a new
// self-signed pair there (so a new folder means a new certificate). Empty fields on failure.
ServerCertificate PrepareServerCertificate(const std::string& folder);

} // namespace jem::termsrv
