// The command line's pieces that need no service: the proxy option, the
// window's album order and choice, and the JSON text.

#include <gtest/gtest.h>

#include "cli/album_selection.h"
#include "cli/exit_status.h"
#include "cli/json_text.h"
#include "cli/proxy_url.h"

namespace pixhoard::cli {
namespace {

struct ProxyCase {
  const char* name;
  const char* text;
  const char* server;
  int port;
  const char* user;
  const char* password;
};

std::ostream& operator<<(std::ostream& out, const ProxyCase& row) { return out << row.name; }

class ProxyUrlTest : public ::testing::TestWithParam<ProxyCase> {};

// Each row gives the host, port, user and password expected after decoding.
TEST_P(ProxyUrlTest, Parses) {
  const ProxyCase& row = GetParam();
  const ProxySettings params = parse_proxy_url(row.text);
  EXPECT_EQ(params.host, row.server);
  EXPECT_EQ(params.port, row.port);
  EXPECT_EQ(params.user, row.user);
  EXPECT_EQ(params.password, row.password);
}

// The credentials end at the last '@', so "p@ss" stays whole. Percent escapes are decoded in both
// the user and the password. The scheme matches in any case, a trailing slash is dropped, and an
// IPv6 host keeps its brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyUrlTest,
    ::testing::Values(
        ProxyCase{"host_and_port", "http://proxy.example:3128", "proxy.example", 3128, "", ""},
        ProxyCase{"scheme_in_capitals_and_slash", "HTTP://10.0.0.1:8080/", "10.0.0.1", 8080, "", ""},
        ProxyCase{"credentials", "http://me:pw@127.0.0.1:1", "127.0.0.1", 1, "me", "pw"},
        ProxyCase{"encoded_credentials", "http://a%40b:p%3Aw%25@h:65535", "h", 65535, "a@b", "p:w%"},
        ProxyCase{"raw_at_in_password", "http://me:p@ss@h:80", "h", 80, "me", "p@ss"},
        ProxyCase{"ipv6", "http://[::1]:3128", "[::1]", 3128, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyUrlRefusal, NamesTheRuleAndNeverTheSecret) {
  // Each text must be refused: another scheme, no port, port 0, a non-numeric port, a path, no
  // host, a user without a password, a bad escape, a space in the host, no scheme, and an empty
  // text.
  for (const char* text :
       {"https://me:secret@h:1", "http://me:secret@h", "http://me:secret@h:0", "http://me:secret@h:x1",
        "http://me:secret@h:1/path", "http://me:secret@:1", "http://secret@h:1", "http://me:s%zzecret@h:1",
        "http://me:secret@h h:1", "me:secret@h:1", ""}) {
    try {
      parse_proxy_url(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const CliError& e) {
      EXPECT_EQ(e.status(), kUsage);
      // The refusal message may not quote the secret back.
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
  }
}

TEST(WindowOrder, SortsEntriesAsTheWindowsListDoes) {
  // The expected order puts the empty category first, then sorts by category and by name ignoring
  // case, so Alpha comes before beta. Each entry reads "(category) name -id".
  const std::vector<AlbumInfo> reply = {
      {"1", "beta", "Travel"}, {"2", "Alpha", "Travel"}, {"3", "Zed", ""}, {"4", "\xc3\x89t\xc3\xa9", "Travel"}};
  std::vector<std::string> entries;
  for (const AlbumRef& album : window_order(reply)) entries.push_back(album.entry);
  EXPECT_EQ(entries, (std::vector<std::string>{"() Zed -3", "(Travel) Alpha -2", "(Travel) beta -1",
                                               "(Travel) \xc3\x89t\xc3\xa9 -4"}));
}

TEST(AlbumChoice, MatchFoldsCaseBeyondAsciiAndAlbumsKeepTheWindowsOrder) {
  const std::vector<AlbumRef> listed = window_order(
      {{"1", "\xc3\x89t\xc3\xa9 2024", "Travel"}, {"2", "Winter", "Travel"}, {"3", "Misc", ""}});
  CliOptions match;
  match.selection = Selection::Match;
  match.match = "\xc3\xa9t\xc3\xa9";  // lower-case e acute
  // The match compares case-folded text, so a lower-case pattern finds the album whose name starts
  // with the capital form.
  const AlbumChoice matched = choose_albums(listed, match);
  ASSERT_EQ(matched.albums.size(), 1u);
  EXPECT_EQ(matched.albums[0].id, "1");

  CliOptions by_id;
  by_id.selection = Selection::Albums;
  // Worked example: ids 2, 3, 2, 77 come back as 3 then 2, in window order with the repeat
  // dropped, and 77 is reported as unknown.
  by_id.album_ids = {"2", "3", "2", "77"};
  const AlbumChoice chosen = choose_albums(listed, by_id);
  ASSERT_EQ(chosen.albums.size(), 2u);
  EXPECT_EQ(chosen.albums[0].id, "3");
  EXPECT_EQ(chosen.albums[1].id, "2");
  EXPECT_EQ(chosen.unknown_ids, std::vector<std::string>{"77"});
}

TEST(JsonText, EscapesAndKeepsEveryLineValidUtf8) {
  EXPECT_EQ(json_string("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
  // Valid multi-byte sequences pass through unchanged.
  EXPECT_EQ(json_string("\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7"), "\"\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7\"");
  // A stray byte, a cut sequence, an overlong form and a surrogate.
  EXPECT_EQ(json_string("a\xff" "b\xc3"), "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\"");
  EXPECT_EQ(json_string("\xc0\xaf"), "\"\xef\xbf\xbd\xef\xbf\xbd\"");
  EXPECT_EQ(json_string("\xed\xa0\x80"), "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
  JsonObject object;
  // add returns the object, so calls chain, and keys keep their insertion order.
  object.add("n", std::int64_t{-5}).add("s", "x").add("b", true).add("d", 1.5);
  // A double is written with three decimals, so 1.5 becomes 1.500.
  EXPECT_EQ(object.text(), "{\"n\":-5,\"s\":\"x\",\"b\":true,\"d\":1.500}");
}

}  // namespace
}  // namespace pixhoard::cli
