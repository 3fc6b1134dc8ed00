#pragma once
// The fake service of the current API with one account, and the program's
// request code pointed at it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "fake_service_v2/fake_service_v2.h"
#include "service/http_client.h"
#include "service/v2/http_fetch.h"
#include "service/v2/v2_api.h"
#include "service/v2/v2_request.h"

namespace pixhoard::v2 {

inline constexpr const char* kAppKey = "app-key";
inline constexpr const char* kAppSecret = "app secret&more";

// The kinds of image the service lists, for the tests' albums.
inline fake_v2::Image image(std::string key, std::string name, std::string data) {
  fake_v2::Image i;
  i.key = std::move(key);
  i.serial = 1;
  i.file_name = std::move(name);
  i.data = std::move(data);
  return i;
}
// Served only to a signed request.
inline fake_v2::Image private_image(std::string key, std::string name, std::string data) {
  fake_v2::Image i = image(std::move(key), std::move(name), std::move(data));
  i.signed_only = true;
  return i;
}
// A video without an original; the service offers its largest video when there is one.
inline fake_v2::Image generated_video(std::string key, std::string name, std::string largest) {
  fake_v2::Image i = image(std::move(key), std::move(name), "");
  i.is_video = true;
  i.archived = false;
  i.largest_video = std::move(largest);
  return i;
}
// An image whose original the service does not offer.
inline fake_v2::Image unarchived_image(std::string key, std::string name) {
  fake_v2::Image i = image(std::move(key), std::move(name), "never served");
  i.archived = false;
  return i;
}
// An image whose listed MD5 names other bytes.
inline fake_v2::Image wrong_md5_image(std::string key, std::string name, std::string data) {
  fake_v2::Image i = image(std::move(key), std::move(name), std::move(data));
  i.wrong_md5 = true;
  return i;
}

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
