#pragma once
// The fake service of the current API with one account, and the program's
// request code pointed at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "fake_service_v2/fake_service_v2.h"
#include "fake_service_v2/image_kinds.h"
#include "net/http_client.h"
#include "service/v2/http_fetch.h"
#include "service/v2/v2_api.h"
#include "service/v2/v2_request.h"

namespace pixhoard::v2 {

inline constexpr const char* kAppKey = "app-key";
inline constexpr const char* kAppSecret = "app secret&more";

// The kinds of image the service lists, for the tests' albums.
using fake_v2::generated_video;
using fake_v2::image;
using fake_v2::private_image;
using fake_v2::unarchived_image;
using fake_v2::wrong_md5_image;

class V2Fixture : public testing::Test {
 protected:
  V2Fixture()
      : fake_(kAppKey, kAppSecret),
        client_(HttpClient::Options{fake_.ca_file(), {}}),
        request_(fetch_with(client_)) {
    client_.set_transport(Transport::Tls);
  }

  // The API signed in with a token the fake granted.
  V2Api signed_in_api() {
    const fake_v2::FakeServiceV2::Token token = fake_.grant_access();
    return V2Api(request_, fake_.base(), OAuth1Signer({kAppKey, kAppSecret, token.token, token.secret}));
  }

  fake_v2::FakeServiceV2 fake_;
  HttpClient client_;
  V2Request request_;
};

}  // namespace pixhoard::v2
