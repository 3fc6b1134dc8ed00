#pragma once
// The fake service of the current API with one account, and the program's
// request code pointed at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_service_v2/fake_service_v2.h"
#include "service/v2/v2_api.h"
#include "service/v2/v2_request.h"
#include "v2_test_fetch.h"

namespace pixhoard::v2 {

inline constexpr const char* kAppKey = "app-key";
inline constexpr const char* kAppSecret = "app secret&more";

class V2Fixture : public testing::Test {
 protected:
  V2Fixture() : fake_(kAppKey, kAppSecret), request_(test_fetch(fake_.ca_file())) {}

  // The API signed in with a token the fake granted.
  V2Api signed_in_api() {
    const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
    return V2Api(request_, fake_.base(), OAuth1Signer({kAppKey, kAppSecret, token.token, token.secret}));
  }

  fake_v2::FakeServiceV2 fake_;
  V2Request request_;
};

}  // namespace pixhoard::v2
