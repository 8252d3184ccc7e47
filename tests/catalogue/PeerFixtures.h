#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace jem::test {

// A loopback port that was free a moment ago, for daemons that cannot pick their own.
int FreeLoopbackPort();
// Waits until something accepts connections on 127.0.0.1:port (true), or the time runs out.
bool WaitForListener(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// farmd on a private copy of the sample catalogue, which a test may change before start().
class Farmd {
public:
    Farmd();
    // The catalogue directory of this server (a copy of peers/farmd/sample).
    const std::filesystem::path& catalogue() const { return catalogue_; }
    void write(const std::string& relativePath, const std::string& content) const;
    void append(const std::string& relativePath, const std::string& content) const;
    // Starts farmd; with a certificate and key it speaks HTTPS.
    void start(const std::string& certFile = {}, const std::string& keyFile = {});
    int port() const { return port_; }
    // The n-th request farmd logged (1-based), waited for; empty when it never came.
    std::string request(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // How many requests were logged so far (without waiting).
    int requestsSoFar() const;

private:
    TempDir dir_;
    std::filesystem::path catalogue_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// tinyproxy with its own configuration on 127.0.0.1, optionally with basic authentication.
class TinyProxy {
public:
    explicit TinyProxy(const std::string& user = {}, const std::string& password = {});
    int port() const { return port_; }

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// microsocks (SOCKS 5) on 127.0.0.1, with user name and password authentication.
class SocksProxy {
public:
    SocksProxy(const std::string& user, const std::string& password);
    int port() const { return port_; }

private:
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

// A self-signed certificate for 127.0.0.1 made by the openssl tool in `dir`.
struct TestCertificate {
    std::filesystem::path cert;
    std::filesystem::path key;
};
TestCertificate MakeLoopbackCertificate(const std::filesystem::path& dir);

} // namespace jem::test
