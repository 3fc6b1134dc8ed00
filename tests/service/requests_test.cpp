// Request parameter lists, the request URL and the percent-encoding of values.

#include "service/rest/requests.h"

#include <gtest/gtest.h>

#include <string>

namespace pixhoard {
namespace {

// Both prefixes end in '?', so the entries follow them with no separator. Each case is checked
// against an https prefix and an http prefix with a port.
constexpr const char* kSecure = "https://api.example.test/hack/rest/1.1.1/?";
constexpr const char* kPlain = "http://api.example.test:8080/hack/rest/1.1.1/?";

struct UrlCase {
  const char* name;
  // Entries ready to join, each already in "name=value" form.
  ParamList params;
  std::string query;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class RequestUrl : public testing::TestWithParam<UrlCase> {};

// compose_request_url appends the entries joined by '&', with none leading or trailing. An empty
// list gives the prefix alone.
TEST_P(RequestUrl, IsThePrefixAndTheEntriesJoinedByAmpersands) {
  for (const std::string prefix : {kSecure, kPlain}) {
    EXPECT_EQ(compose_request_url(prefix, GetParam().params), prefix + GetParam().query);
  }
}

// Each *_params builder puts method first and then a fixed order, which differs between builders:
// logout puts SessionID before APIKey, albums puts it after. Only values are percent-encoded, so
// '@' becomes %40 and '+' becomes %2B while the parameter names stay as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestUrl,
    testing::Values(UrlCase{"Login", login_params("me@example.test", "secret", "KEY"),
                            "method=smugmug.login.withPassword&EmailAddress=me%40example.test"
                            "&Password=secret&APIKey=KEY"},
                    UrlCase{"Albums", albums_params("KEY", "SID"),
                            "method=smugmug.albums.get&APIKey=KEY&SessionID=SID"},
                    UrlCase{"Images", images_params("1234567", "KEY", "SID"),
                            "method=smugmug.images.get&AlbumID=1234567&APIKey=KEY&SessionID=SID"},
                    UrlCase{"ImageUrls", image_urls_params("89", "KEY", "SID"),
                            "method=smugmug.images.getURLs&ImageID=89&APIKey=KEY&SessionID=SID"},
                    // Right after an image list's: each request holds only its own parameters.
                    UrlCase{"ImagesBeforeImageUrls", images_params("1", "KEY", "SID"),
                            "method=smugmug.images.get&AlbumID=1&APIKey=KEY&SessionID=SID"},
                    UrlCase{"ImageUrlsAfterImages", image_urls_params("2", "KEY", "SID"),
                            "method=smugmug.images.getURLs&ImageID=2&APIKey=KEY&SessionID=SID"},
                    UrlCase{"LoginAwkwardValues", login_params("a+b@x.test", "p&w=1#2 %", "KEY"),
                            "method=smugmug.login.withPassword&EmailAddress=a%2Bb%40x.test"
                            "&Password=p%26w%3D1%232%20%25&APIKey=KEY"},
                    UrlCase{"Logout", logout_params("SID", "KEY"),
                            "method=smugmug.logout&SessionID=SID&APIKey=KEY"},
                    UrlCase{"OneEntry", {"method=smugmug.logout"}, "method=smugmug.logout"},
                    UrlCase{"NoEntry", {}, ""},
                    UrlCase{"EmptyValues", albums_params("", ""),
                            "method=smugmug.albums.get&APIKey=&SessionID="}),
    [](const auto& info) { return std::string(info.param.name); });

// One raw value and its expected encoding.
struct EncodingCase {
  const char* value;
  const char* encoded;
};

// The raw value is printed quoted, so control bytes and UTF-8 bytes show in failure output.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << testing::PrintToString(c.value); }

class ParamEncoding : public testing::TestWithParam<EncodingCase> {};

// param writes "name=" and then the value with every byte except ASCII letters, digits and "-._~"
// as %XX in uppercase hex. A space becomes %20, not '+', and multi-byte sequences are encoded byte
// by byte, so \xC3\xA9 becomes %C3%A9.
TEST_P(ParamEncoding, KeepsUnreservedCharactersAndEncodesTheRest) {
  EXPECT_EQ(param("Password", GetParam().value), std::string("Password=") + GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamEncoding,
    testing::Values(EncodingCase{"a&b=c#d+e%f g", "a%26b%3Dc%23d%2Be%25f%20g"},
                    EncodingCase{"~._-AZaz09", "~._-AZaz09"},
                    EncodingCase{"caf\xC3\xA9 \xE6\x97\xA5", "caf%C3%A9%20%E6%97%A5"},
                    EncodingCase{"/?:@!$'()*,;\\\"<>[]{}|^`",
                                 "%2F%3F%3A%40%21%24%27%28%29%2A%2C%3B"
                                 "%5C%22%3C%3E%5B%5D%7B%7D%7C%5E%60"},
                    EncodingCase{"\t\r\n\x7F", "%09%0D%0A%7F"}, EncodingCase{"", ""}));

}  // namespace
}  // namespace pixhoard
