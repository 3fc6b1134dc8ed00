// Service values read from the environment, and the endpoint prefixes made of them.

#include "service/service_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/config_environment_test.h"

namespace pixhoard {
namespace {

// The five variables every test here reads. The fixture clears them before each test and puts back
// their earlier values afterwards.
const char* const kVariables[] = {"PIXHOARD_API_HOST", "PIXHOARD_API_KEY", "PIXHOARD_HTTPS_PORT",
                                  "PIXHOARD_HTTP_PORT", "PIXHOARD_CA_FILE"};

// Starts each test with none of the variables set and puts back what was there.
class ServiceConfigTest : public ConfigEnvironmentTest {
 protected:
  // Hands the variable list to the base fixture, which does the clearing and restoring.
  ServiceConfigTest() : ConfigEnvironmentTest(kVariables) {}
};

// With nothing set, the key and CA file are empty and the ports are 443 and 80. Both prefixes then
// carry no port, because each port equals its scheme's default.
TEST_F(ServiceConfigTest, DefaultsWhenNothingIsSet) {
  const ServiceConfig config = ServiceConfig::from_environment();
  EXPECT_EQ(config.api_host, "api.smugmug.com");
  EXPECT_EQ(config.api_key, "");
  EXPECT_EQ(config.https_port, 443);
  EXPECT_EQ(config.http_port, 80);
  EXPECT_EQ(config.ca_file, "");
  EXPECT_EQ(config.secure_prefix(), "https://api.smugmug.com/hack/rest/1.1.1/?");
  EXPECT_EQ(config.plain_prefix(), "http://api.smugmug.com/hack/rest/1.1.1/?");
}

// A variable set to the empty string counts as unset for the host and the CA file. It is neither
// an error nor an empty host.
TEST_F(ServiceConfigTest, EmptyHostAndCaFileMeanTheDefaults) {
  setenv("PIXHOARD_API_HOST", "", 1);
  setenv("PIXHOARD_CA_FILE", "", 1);
  const ServiceConfig config = ServiceConfig::from_environment();
  EXPECT_EQ(config.api_host, "api.smugmug.com");
  EXPECT_EQ(config.ca_file, "");
}

// One row of the prefix table. A null port leaves that variable unset, so the default is used.
struct PrefixCase {
  const char* host;
  const char* https_port;
  const char* http_port;
  const char* secure;
  const char* plain;
};

// Lets gtest print a row by its inputs in failure messages instead of as raw bytes. Printing the
// null port of a row through the stream may not work.
void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << c.host << " " << c.https_port << " " << c.http_port;
}

class ServicePrefixes : public ServiceConfigTest, public testing::WithParamInterface<PrefixCase> {};

// A port appears in a prefix only when it differs from that scheme's own default. So 443 on plain
// HTTP and 80 on HTTPS are both written out, while 443 on HTTPS and 80 on HTTP are dropped.
TEST_P(ServicePrefixes, CarryTheHostAndAnyPortOtherThanTheDefault) {
  const PrefixCase& c = GetParam();
  setenv("PIXHOARD_API_HOST", c.host, 1);
  // The key only has to pass through unchanged. The test checks the value, not its form.
  setenv("PIXHOARD_API_KEY", "0123456789abcdefABCDEF0123456789", 1);
  if (c.https_port) setenv("PIXHOARD_HTTPS_PORT", c.https_port, 1);
  if (c.http_port) setenv("PIXHOARD_HTTP_PORT", c.http_port, 1);
  const ServiceConfig config = ServiceConfig::from_environment();
  EXPECT_EQ(config.api_key, "0123456789abcdefABCDEF0123456789");
  EXPECT_EQ(config.secure_prefix(), c.secure);
  EXPECT_EQ(config.plain_prefix(), c.plain);
}

// The rows cover an address with both ports non-default, the default ports given explicitly, a
// bracketed IPv6 host with the range ends 1 and 65535, and each port swapped to the other scheme's
// default. Mixed case in the host is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServicePrefixes,
    testing::Values(PrefixCase{"127.0.0.1", "8443", "8080",
                               "https://127.0.0.1:8443/hack/rest/1.1.1/?",
                               "http://127.0.0.1:8080/hack/rest/1.1.1/?"},
                    PrefixCase{"localhost", "443", "80", "https://localhost/hack/rest/1.1.1/?",
                               "http://localhost/hack/rest/1.1.1/?"},
                    PrefixCase{"[::1]", "1", "65535", "https://[::1]:1/hack/rest/1.1.1/?",
                               "http://[::1]:65535/hack/rest/1.1.1/?"},
                    PrefixCase{"Api-2.Example.test", nullptr, "443",
                               "https://Api-2.Example.test/hack/rest/1.1.1/?",
                               "http://Api-2.Example.test:443/hack/rest/1.1.1/?"},
                    PrefixCase{"api.example.test", "80", nullptr,
                               "https://api.example.test:80/hack/rest/1.1.1/?",
                               "http://api.example.test/hack/rest/1.1.1/?"}));

class BadPort : public ServiceConfigTest, public testing::WithParamInterface<const char*> {};

// Each bad value is tried on each port variable in turn. The message must name that variable and
// quote the value exactly.
TEST_P(BadPort, StopsStartUpNamingTheVariable) {
  for (const std::string variable : {"PIXHOARD_HTTPS_PORT", "PIXHOARD_HTTP_PORT"}) {
    SCOPED_TRACE(variable);
    setenv(variable.c_str(), GetParam(), 1);
    EXPECT_EQ(config_error(),
              variable + " must be a port number from 1 to 65535, not \"" + GetParam() + "\".");
    // The variable is cleared before the next one is set. Otherwise the second pass would have
    // both variables bad, and the message could name the first.
    unsetenv(variable.c_str());
  }
}

// The values are rejected for different reasons: non-digits, the two neighbours of the range (0
// and 65536), a sign, surrounding spaces, a decimal point, and a number too large for 64 bits. The
// empty string is a bad port too, unlike the empty host.
INSTANTIATE_TEST_SUITE_P(Cases, BadPort,
                         testing::Values("abc", "0", "65536", "12a", "", "-1", "+80", " 80", "80 ",
                                         "8.0", "99999999999999999999"));

// A file with any content that can be opened is accepted, and its path is kept exactly as given.
TEST_F(ServiceConfigTest, ReadsACaFileThatCanBeRead) {
  const std::filesystem::path dir = testing::TempDir();
  const std::filesystem::path pem = dir / "pixhoard-config-test-ca.pem";
  std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\n";
  setenv("PIXHOARD_CA_FILE", pem.c_str(), 1);
  EXPECT_EQ(ServiceConfig::from_environment().ca_file, pem.string());
  std::filesystem::remove(pem);
}

// Three paths are refused with the same message: one that does not exist, a directory, and a file
// that exists but is empty.
TEST_F(ServiceConfigTest, RefusesACaFileThatCannotBeRead) {
  const std::filesystem::path dir = testing::TempDir();
  const std::filesystem::path empty = dir / "pixhoard-config-test-empty.pem";
  // The temporary creates the file with no content and closes it at once.
  std::ofstream{empty};
  for (const std::string& path :
       {(dir / "pixhoard-config-test-missing.pem").string(), dir.string(), empty.string()}) {
    SCOPED_TRACE(path);
    setenv("PIXHOARD_CA_FILE", path.c_str(), 1);
    EXPECT_EQ(config_error(),
              "PIXHOARD_CA_FILE must name a readable file of certificates, not \"" + path + "\".");
  }
  std::filesystem::remove(empty);
}

// Each host carries something that would change the URL built around it.
class HostileHost : public ServiceConfigTest, public testing::WithParamInterface<const char*> {};

TEST_P(HostileHost, IsRefused) {
  setenv("PIXHOARD_API_HOST", GetParam(), 1);
  EXPECT_EQ(
      config_error(),
      std::string("PIXHOARD_API_HOST must be a host name or address, not \"") + GetParam() + "\".");
}

// The values cover a path, a fragment, user info, a port, a space, a backslash, unbalanced or
// trailing-garbage IPv6 brackets, a bracketed name, a scheme, and empty brackets.
INSTANTIATE_TEST_SUITE_P(Cases, HostileHost,
                         testing::Values("evil.test/x?", "evil.test#", "user@evil.test",
                                         "evil.test:8080", "evil.test path", "a\\b", "[::1",
                                         "[::1]x", "[evil.test/]", "http://evil.test", "[]"));

}  // namespace
}  // namespace pixhoard
