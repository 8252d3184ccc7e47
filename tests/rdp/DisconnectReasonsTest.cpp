/*
 * Checks MapDisconnect against a table: each row holds a label, a DisconnectCause and the reason
 * and extended reason expected for it. One parameterised test takes the rows in turn, so a new
 * mapping is covered by adding a row. The label names the test and goes into the failure messages.
 */
#include "DisconnectReasons.h"

#include <freerdp/error.h>
#include <gtest/gtest.h>

using namespace jem;

struct ReasonCase {
    const char* what;
    DisconnectCause cause;
    int reason;
    int extended;
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.what;
}

class DisconnectTable : public ::testing::TestWithParam<ReasonCase> {};

// The error code alone does not decide: "refused" and "dropped" share
// FREERDP_ERROR_CONNECT_TRANSPORT_FAILED and differ in one flag, yet expect 0x204 and 0x904.
TEST_P(DisconnectTable, MapsFreeRdpErrorsToControlReasons) {
    const ReasonCase& c = GetParam();
    const DisconnectOutcome out = MapDisconnect(c.cause);
    EXPECT_EQ(out.reason, c.reason) << c.what;
    EXPECT_EQ(out.extendedReason, c.extended) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisconnectTable,
    ::testing::Values(
        ReasonCase{"dns", {FREERDP_ERROR_DNS_NAME_NOT_FOUND, 0, false, false, false}, 0x104, 0},
        ReasonCase{"refused", {FREERDP_ERROR_CONNECT_TRANSPORT_FAILED, 0, false, false, false}, 0x204, 0},
        ReasonCase{"dropped", {FREERDP_ERROR_CONNECT_TRANSPORT_FAILED, 0, false, true, false}, 0x904, 0},
        ReasonCase{"tls", {FREERDP_ERROR_TLS_CONNECT_FAILED, 0, false, false, false}, 0x406, 0},
        ReasonCase{"timeout", {FREERDP_ERROR_CONNECT_CANCELLED, 0, false, false, true}, 0x108, 0},
        ReasonCase{"local", {FREERDP_ERROR_CONNECT_CANCELLED, 0, true, true, false}, 1, 0},
        ReasonCase{"server logoff tool", {FREERDP_ERROR_RPC_INITIATED_LOGOFF, 2, false, true, false}, 3, 2},
        ReasonCase{"errinfo only in last error",
                   {FREERDP_ERROR_DISCONNECTED_BY_OTHER_CONNECTION, 0, false, true, false},
                   3,
                   5},
        ReasonCase{"user logged off", {FREERDP_ERROR_LOGOFF_BY_USER, 0, false, true, false}, 2, 12},
        ReasonCase{"protocol error info", {0, 0x10C9, false, true, false}, 3, 0x10C9},
        ReasonCase{"unknown error", {FREERDP_ERROR_POST_CONNECT_FAILED, 0, false, false, false}, 0x408, 0}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in a test name, so "server logoff tool" becomes
        // server_logoff_tool. Two labels that come out equal here would clash.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
