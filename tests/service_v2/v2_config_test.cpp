// Choosing the protocol and the current API's key and secret from the environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "service/service_config.h"
#include "support/config_environment_test.h"

namespace pixhoard {
namespace {

const char* const kVariables[] = {"PIXHOARD_API",       "PIXHOARD_API_HOST",  "PIXHOARD_API_KEY",
                                  "PIXHOARD_API_SECRET", "PIXHOARD_HTTPS_PORT", "PIXHOARD_HTTP_PORT",
                                  "PIXHOARD_CA_FILE"};

// Starts each test with none of the variables set and puts back what was there.
class V2ConfigTest : public ConfigEnvironmentTest {
 protected:
  V2ConfigTest() : ConfigEnvironmentTest(kVariables) {}
};

TEST_F(V2ConfigTest, TheOldProtocolUnlessAsked) {
  EXPECT_EQ(ServiceConfig::from_environment().api, ApiVersion::Rest1_1_1);
  setenv("PIXHOARD_API", "1.1.1", 1);
  EXPECT_EQ(ServiceConfig::from_environment().api, ApiVersion::Rest1_1_1);
  setenv("PIXHOARD_API_SECRET", "ignored", 1);
  EXPECT_EQ(ServiceConfig::from_environment().api_secret, "");
}

TEST_F(V2ConfigTest, TheCurrentApiWithKeyAndSecret) {
  setenv("PIXHOARD_API", "2", 1);
  setenv("PIXHOARD_API_KEY", "key", 1);
  setenv("PIXHOARD_API_SECRET", "secret", 1);
  setenv("PIXHOARD_API_HOST", "127.0.0.1", 1);
  setenv("PIXHOARD_HTTPS_PORT", "8443", 1);
  const ServiceConfig config = ServiceConfig::from_environment();
  EXPECT_EQ(config.api, ApiVersion::V2);
  EXPECT_EQ(config.api_key, "key");
  EXPECT_EQ(config.api_secret, "secret");
  EXPECT_EQ(config.v2_origin(), "https://127.0.0.1:8443");
  unsetenv("PIXHOARD_HTTPS_PORT");
  EXPECT_EQ(ServiceConfig::from_environment().v2_origin(), "https://127.0.0.1");
}

TEST_F(V2ConfigTest, UnusableValuesNameTheVariables) {
  const struct {
    const char* api;
    const char* key;     // nullptr: unset
    const char* secret;  // nullptr: unset
    const char* message_part;
  } cases[] = {
      {"3", nullptr, nullptr, "PIXHOARD_API must be 1.1.1 or 2, not \"3\"."},
      {"v2", "k", "s3cr3t-xyz", "PIXHOARD_API must be"},
      {"2", nullptr, nullptr, "PIXHOARD_API_KEY and PIXHOARD_API_SECRET"},
      {"2", "k", nullptr, "PIXHOARD_API_KEY and PIXHOARD_API_SECRET"},
      {"2", nullptr, "s3cr3t-xyz", "README.md's section \"Using today's service\""},
      {"2", "", "", "PIXHOARD_API_KEY and PIXHOARD_API_SECRET"},
  };
  for (const auto& c : cases) {
    setenv("PIXHOARD_API", c.api, 1);
    unsetenv("PIXHOARD_API_KEY");
    unsetenv("PIXHOARD_API_SECRET");
    if (c.key) setenv("PIXHOARD_API_KEY", c.key, 1);
    if (c.secret) setenv("PIXHOARD_API_SECRET", c.secret, 1);
    const std::optional<std::string> message = config_error();
    ASSERT_TRUE(message.has_value()) << c.api;
    EXPECT_NE(message->find(c.message_part), std::string::npos) << *message;
    if (c.secret && *c.secret) {
      EXPECT_EQ(message->find(c.secret), std::string::npos);
    }
  }
}

// What Preferences saved, under the environment: the protocol and the key and
// secret as a pair, with the current API taken once a key and secret are at hand.
TEST_F(V2ConfigTest, SavedChoicesServeWhereTheEnvironmentSaysNothing) {
  const std::optional<ApiVersion> none;
  const struct {
    const char* env_api;     // nullptr: unset
    const char* env_key;     // nullptr: unset
    const char* env_secret;  // nullptr: unset
    std::optional<ApiVersion> saved_api;
    const char* saved_key;
    const char* saved_secret;
    ApiVersion api;
    const char* key;
    const char* secret;  // "" on the old API
  } cases[] = {
      {nullptr, nullptr, nullptr, none, "", "", ApiVersion::Rest1_1_1, "", ""},
      {nullptr, nullptr, nullptr, none, "sk", "ss", ApiVersion::V2, "sk", "ss"},
      {nullptr, nullptr, nullptr, ApiVersion::Rest1_1_1, "sk", "ss", ApiVersion::Rest1_1_1, "sk", ""},
      {"2", nullptr, nullptr, ApiVersion::Rest1_1_1, "sk", "ss", ApiVersion::V2, "sk", "ss"},
      {"1.1.1", nullptr, nullptr, ApiVersion::V2, "sk", "ss", ApiVersion::Rest1_1_1, "sk", ""},
      {nullptr, "ek", "es", none, "sk", "ss", ApiVersion::V2, "ek", "es"},
      // A key of the environment without its secret takes none of the saved pair.
      {nullptr, "ek", nullptr, none, "sk", "ss", ApiVersion::Rest1_1_1, "ek", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n++);
    for (const auto& [name, value] : {std::pair{"PIXHOARD_API", c.env_api},
                                      std::pair{"PIXHOARD_API_KEY", c.env_key},
                                      std::pair{"PIXHOARD_API_SECRET", c.env_secret}}) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    const ServiceConfig config = ServiceConfig::resolve({c.saved_api, c.saved_key, c.saved_secret});
    EXPECT_EQ(config.api, c.api);
    EXPECT_EQ(config.api_key, c.key);
    EXPECT_EQ(config.api_secret, c.secret);
  }
  // The current API chosen and saved without a secret cannot start, and says where to set it.
  unsetenv("PIXHOARD_API");
  unsetenv("PIXHOARD_API_KEY");
  unsetenv("PIXHOARD_API_SECRET");
  try {
    ServiceConfig::resolve({ApiVersion::V2, "sk", ""});
    ADD_FAILURE() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("Preferences"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace pixhoard
