// A fixture for tests of the service values read from the environment: each test starts with
// the given variables unset and finds them put back as they were afterwards.

#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "service/service_config.h"

namespace pixhoard {

class ConfigEnvironmentTest : public testing::Test {
 protected:
  explicit ConfigEnvironmentTest(std::span<const char* const> names) : names_(names) {}

  void SetUp() override {
    for (const char* name : names_) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : names_) {
      const auto it = saved_.find(name);
      if (it == saved_.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
  }

  // The message of the ConfigError that from_environment throws, or nothing.
  static std::optional<std::string> config_error() {
    try {
      ServiceConfig::from_environment();
    } catch (const ConfigError& e) {
      return std::string(e.what());
    }
    return std::nullopt;
  }

 private:
  std::span<const char* const> names_;
  std::map<std::string, std::string> saved_;
};

}  // namespace pixhoard
