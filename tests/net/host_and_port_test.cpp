// The host and port checks that the service settings and the command line's
// proxy share.

#include "net/host_and_port.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pixhoard {
namespace {

// Each case pairs a text with the port it must yield, or nullopt where port_number must refuse it.
struct PortCase {
  const char* text;
  std::optional<int> port;
};

class PortNumber : public testing::TestWithParam<PortCase> {};

TEST_P(PortNumber, DigitsFromOneTo65535Only) {
  EXPECT_EQ(port_number(GetParam().text), GetParam().port) << '"' << GetParam().text << '"';
}

// Leading zeros are allowed ("00080" gives 80). A sign, a space on either side, a dot, zero,
// anything above 65535 and a twenty-digit run too long for a 64-bit integer all give no port.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortNumber,
    testing::Values(PortCase{"1", 1}, PortCase{"8443", 8443}, PortCase{"65535", 65535},
                    PortCase{"00080", 80}, PortCase{"", std::nullopt}, PortCase{"0", std::nullopt},
                    PortCase{"65536", std::nullopt}, PortCase{"-1", std::nullopt},
                    PortCase{"+80", std::nullopt}, PortCase{" 80", std::nullopt},
                    PortCase{"80 ", std::nullopt}, PortCase{"8.0", std::nullopt},
                    PortCase{"99999999999999999999", std::nullopt}));

struct HostCase {
  const char* host;
  bool plain;
};

class PlainHost : public testing::TestWithParam<HostCase> {};

TEST_P(PlainHost, NamesAndAddressesButNothingThatMovesTheUrl) {
  EXPECT_EQ(is_plain_host(GetParam().host), GetParam().plain) << '"' << GetParam().host << '"';
}

// A host passes as plain names and dotted or bracketed addresses. An empty host, an unclosed or
// empty bracket, anything after the closing bracket, and any @, /, : or space fail. "[g::1]" shows
// that the bracket's contents are checked, not only its ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainHost,
    testing::Values(HostCase{"api.example.org", true}, HostCase{"127.0.0.1", true},
                    HostCase{"[::1]", true}, HostCase{"my-host", true}, HostCase{"", false},
                    HostCase{"[]", false}, HostCase{"[::1", false}, HostCase{"a@b", false},
                    HostCase{"a/b", false}, HostCase{"a:80", false}, HostCase{"a b", false},
                    HostCase{"[::1]/x", false}, HostCase{"[g::1]", false}));

}  // namespace
}  // namespace pixhoard
