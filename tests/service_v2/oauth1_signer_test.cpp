// Request signing against RFC 5849's own examples, against the fake service's
// separate implementation, and for the URL forms file links take.

#include "service/v2/oauth1_signer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fake_service_v2/oauth_check.h"

namespace pixhoard::v2 {
namespace {

// RFC 5849 section 1.2: the signed request for the photo.
TEST(OAuth1Signer, MatchesTheRfcExampleRequest) {
  // The fields are consumer key, consumer secret, token and token secret. The two secrets together
  // key the HMAC.
  const OAuthCredentials credentials{"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp",
                                     "pfkkdhi9sl3r4s00"};
  const Params oauth = {{"oauth_consumer_key", "dpx95u4j0o4d8s18"},
                        {"oauth_token", "nnpp935s01sl7vtp"},
                        {"oauth_signature_method", "HMAC-SHA1"},
                        {"oauth_timestamp", "137131202"},
                        {"oauth_nonce", "chapoH"}};
  // The query is cut from the URL part. Its pairs (file, size) are merged and sorted with the
  // oauth ones.
  const std::string base =
      signature_base("GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
                     oauth);
  // The expected base is the method, then the encoded base URL, then the sorted pairs. That last
  // part is encoded a second time, so each '=' shows as %3D and each '&' as %26.
  EXPECT_EQ(base,
            "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key"
            "%3Ddpx95u4j0o4d8s18%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26"
            "oauth_timestamp%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal");
  // The expected value is the base64 HMAC-SHA1 of that base string.
  EXPECT_EQ(hmac_sha1_signature(base, credentials), "MdnDzJ1jTUFmFwW/IAHpM5tji7G=");
}

// RFC 5849 section 3.4.1.1: encoded query values, a repeated name, an empty value.
TEST(OAuth1Signer, BuildsTheRfcExampleBaseString) {
  // c2 tests an empty value, and a3 tests a name repeated across the query and these pairs.
  const Params oauth = {{"oauth_consumer_key", "9djdj82h48djs9d2"},
                        {"oauth_token", "kkg2d1bg8f75shh5"},
                        {"oauth_signature_method", "HMAC-SHA1"},
                        {"oauth_timestamp", "137131201"},
                        {"oauth_nonce", "7d8f3e4a"},
                        // The example's form body, which a GET carries in its query instead.
                        {"c2", ""},
                        {"a3", "2 q"}};
  // The query is decoded once and then re-encoded twice. For b5, "%3D%253D" decodes to "=%3D",
  // becomes "%3D%253D", then "%253D%25253D". For a2, "r%20b" ends as "r%2520b". Repeated names
  // sort by value, so a3 "2 q" precedes "a".
  EXPECT_EQ(
      signature_base("POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", oauth),
      "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D"
      "%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f"
      "3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3D"
      "kkg2d1bg8f75shh5");
}

// The base string's URL part for the forms a request or file link takes.
TEST(OAuth1Signer, SignsThePathExactlyAsSent) {
  // The cases pin down URL handling. An encoded path is kept as sent, not decoded, so %28 differs
  // from "(". The scheme and host are lowercased. Ports 443 and 80 are dropped, but 8443 is kept.
  // The fragment goes, and an empty path becomes "/".
  const struct {
    const char* url;
    const char* base_uri;  // percent-encoded, as in the base string
  } cases[] = {
      {"https://h.example/files/a%20b.jpg", "https%3A%2F%2Fh.example%2Ffiles%2Fa%2520b.jpg"},
      {"https://h.example/files/a(1).jpg", "https%3A%2F%2Fh.example%2Ffiles%2Fa%281%29.jpg"},
      {"https://h.example/files/a%281%29.jpg", "https%3A%2F%2Fh.example%2Ffiles%2Fa%25281%2529.jpg"},
      {"https://h.example/files/%C3%A9t%C3%A9.jpg",
       "https%3A%2F%2Fh.example%2Ffiles%2F%25C3%25A9t%25C3%25A9.jpg"},
      {"HTTPS://H.Example:443/api/v2!authuser", "https%3A%2F%2Fh.example%2Fapi%2Fv2%21authuser"},
      {"http://h.example:80/x", "http%3A%2F%2Fh.example%2Fx"},
      {"https://127.0.0.1:8443/x#part", "https%3A%2F%2F127.0.0.1%3A8443%2Fx"},
      {"https://h.example", "https%3A%2F%2Fh.example%2F"},
  };
  for (const auto& c : cases) {
    // With no parameters, the base ends in a bare '&'.
    EXPECT_EQ(signature_base("GET", c.url, {}), std::string("GET&") + c.base_uri + "&") << c.url;
  }
}

TEST(OAuth1Signer, RefusesAUrlItCannotSign) {
  // These cover a non-http scheme, a URL with no scheme or host, and an empty host.
  for (const char* url : {"ftp://h.example/x", "/api/v2!authuser", "https:///x"}) {
    EXPECT_THROW(signature_base("GET", url, {}), std::invalid_argument) << url;
  }
}

// The header's fields, and a signature the fake's own code (OpenSSL, written
// apart) computes alike, for URLs with every awkward part.
TEST(OAuth1Signer, HeaderAgreesWithAnIndependentCheck) {
  // The space and '&' in the credentials make key encoding matter.
  const OAuth1Signer signer({"key one", "secret&1", "tok", "tok secret"});
  const char* targets[] = {
      "/api/v2!authuser",
      "/api/v2/user/nick!albums?start=3&count=100",
      "/files/K1/a%20b(1).jpg",
      "/files/K1/%C3%A9t%C3%A9%20(2).mov?x=%2B+y&x=a",
      "/api/v2/album/K1!images?_filter=FileName%2CArchivedUri&_shorturis=",
  };
  for (const char* target : targets) {
    // A fixed nonce and timestamp make the signature reproducible for comparison.
    const std::string header =
        signer.authorization(std::string("https://127.0.0.1:8443") + target, {}, "n0nce", 1700000000);
    // rfind with position 0 is a starts-with test.
    ASSERT_EQ(header.rfind("Authorization: OAuth ", 0), 0u);
    // substr(15) drops "Authorization: ", leaving the "OAuth ..." value for the parser.
    const auto params = fake_v2::oauth_header_params(header.substr(15));
    EXPECT_EQ(params.at("oauth_consumer_key"), "key one");
    EXPECT_EQ(params.at("oauth_token"), "tok");
    EXPECT_EQ(params.at("oauth_nonce"), "n0nce");
    EXPECT_EQ(params.at("oauth_timestamp"), "1700000000");
    EXPECT_EQ(params.at("oauth_signature_method"), "HMAC-SHA1");
    EXPECT_EQ(params.at("oauth_version"), "1.0");
    // The fake recomputes the signature from host and target apart, using the header's own parsed
    // fields.
    EXPECT_EQ(params.at("oauth_signature"),
              fake_v2::expected_signature("GET", "127.0.0.1:8443", target, params, "secret&1",
                                          "tok secret"))
        << target;
  }
}

TEST(OAuth1Signer, EachHeaderHasItsOwnNonce) {
  const OAuth1Signer signer({"k", "s", "", ""});
  // With only a URL, the signer picks its own nonce and timestamp each call.
  const auto first = fake_v2::oauth_header_params(signer.authorization("https://h.example/").substr(15));
  const auto second = fake_v2::oauth_header_params(signer.authorization("https://h.example/").substr(15));
  EXPECT_NE(first.at("oauth_nonce"), second.at("oauth_nonce"));
  EXPECT_GE(first.at("oauth_nonce").size(), 16u);
  // An empty token leaves oauth_token out of the header entirely.
  EXPECT_EQ(first.count("oauth_token"), 0u);  // no token before the first step of sign-in
}

TEST(OAuth1Signer, ExtraParametersAreSignedAndSent) {
  const OAuth1Signer signer({"k", "s", "", ""});
  // Extra oauth parameters must appear in the header and be covered by the signature. The empty
  // token secret is passed as "".
  const std::string header = signer.authorization("https://h.example/services/oauth/1.0a/getRequestToken",
                                                  {{"oauth_callback", "oob"}}, "n", 1);
  const auto params = fake_v2::oauth_header_params(header.substr(15));
  EXPECT_EQ(params.at("oauth_callback"), "oob");
  EXPECT_EQ(params.at("oauth_signature"),
            fake_v2::expected_signature("GET", "h.example", "/services/oauth/1.0a/getRequestToken",
                                        params, "s", ""));
}

}  // namespace
}  // namespace pixhoard::v2
