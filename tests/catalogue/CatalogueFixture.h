/*
 * Supplies the shared fixture for catalogue tests: a farmd, an account that fits it and a client.
 * Tests prepare files and the certificate first, then call startFarm; until then client is null.
 */
#pragma once

#include "PeerFixtures.h"
#include "RecordingOpener.h"
#include "UnitProxyClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jem::test {

inline constexpr const char* kDemoPasswordMD5 = "fe9d483299598c8a8a7727714d57daa4"; // "demo"

// farmd on a copy of the sample catalogue and one catalogue client per test.
class CatalogueTest : public ::testing::Test {
protected:
    void startFarm(HttpClientSettings settings = {}) {
        farmd.start(certificate.cert.empty() ? std::string() : certificate.cert.string(),
                    certificate.key.string());
        account.farmProtocol = certificate.cert.empty() ? "http" : "https";
        account.farmHost = "127.0.0.1";
        account.farmPort = farmd.port();
        account.userName = "demo";
        account.passWord = kDemoPasswordMD5;
        // The lambda reads browserProxy when it is called, so a test may change it after
        // startFarm.
        client = std::make_unique<TProxyClient>(
            opener, [this] { return browserProxy; }, settings);
    }

    Farmd farmd;
    TestCertificate certificate;
    RecordingOpener opener;
    BrowserProxy browserProxy;
    CatalogueAccount account;
    // Declared last and so destroyed first, while the members its lambda reaches still exist.
    std::unique_ptr<TProxyClient> client;
};

} // namespace jem::test
