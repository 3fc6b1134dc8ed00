#pragma once
// The signed-in user's view of the service's current API: JSON GETs of API
// paths, signed with the access token, and lists read page after page.

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "service/v2/oauth1_signer.h"
#include "service/v2/reply_fields.h"
#include "service/v2/v2_request.h"

namespace pixhoard::v2 {

class V2Api {
 public:
  // `base` is "https://host[:port]"; `signer` carries the access token.
  V2Api(V2Request& request, std::string base, OAuth1Signer signer);

  // An absolute URL for a path the service gave ("/api/v2/album/x!images").
  std::string url_of(const std::string& uri) const;
  // The "Response" object of `uri` (an API path or a URL of the same host).
  QJsonObject get(const std::string& uri);
  // Calls `each` for every item of Response.<locator> on every page, following
  // Pages.NextPage until it is absent, and returns the last page's
  // Pages.Total (nullopt when it names none). A NextPage seen before ends the
  // list with ListIncomplete rather than going round for ever. Every page is
  // asked for with `fields`; `after_page`, when set, gets each page's Pages
  // object once its items are told.
  std::optional<std::int64_t> for_each_item(
      const std::string& uri, const QString& locator,
      const std::function<void(const QJsonObject&)>& each, const ReplyFields& fields = {},
      const std::function<void(const QJsonObject&)>& after_page = {});
  // The same from the page `next` on; `seen` holds the pages asked for so far
  // and gains each one asked for here. `total` is returned when `next` is "".
  std::optional<std::int64_t> follow_pages(std::string next, std::set<std::string>& seen,
                                           const QString& locator,
                                           const std::function<void(const QJsonObject&)>& each,
                                           const ReplyFields& fields = {},
                                           std::optional<std::int64_t> total = std::nullopt,
                                           const std::function<void(const QJsonObject&)>& after_page = {});

  const OAuth1Signer& signer() const { return signer_; }
  const std::string& base() const { return base_; }
  V2Request& request() { return request_; }

 private:
  V2Request& request_;
  std::string base_;
  OAuth1Signer signer_;
};

// Throws ListIncomplete when a list's `distinct` keys fall short of the
// `total` its last page counted: a page went missing or the list was cut.
void check_total(std::size_t distinct, std::optional<std::int64_t> total);

// The list's Pages.Total in a reply, when it names a whole number.
std::optional<std::int64_t> total_of(const QJsonObject& response);

// A link under "Uris" as the service gives it: the path itself (with
// _shorturis) or an object with "Uri". "" when absent.
std::string link_of(const QJsonObject& object, const QString& name);

}  // namespace pixhoard::v2
