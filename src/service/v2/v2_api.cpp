/*
 * Sends signed JSON GETs through a shared V2Request and reads lists page by page. follow_pages
 * gets each page, passes its items to a callback and then follows Pages.NextPage. A set of the
 * pages already asked for stops it from looping. for_each_item starts that walk with an empty set.
 * check_total compares the distinct items read with the last page's count, and link_of reads the
 * Uris links that lead on to further lists.
 */
#include "service/v2/v2_api.h"

#include <QJsonArray>

#include "service/incomplete_list.h"
#include "service/v2/json_number.h"

namespace pixhoard::v2 {

V2Api::V2Api(V2Request& request, std::string base, OAuth1Signer signer)
    : request_(request), base_(std::move(base)), signer_(std::move(signer)) {}

std::string V2Api::url_of(const std::string& uri) const {
  if (uri.rfind("https://", 0) == 0 || uri.rfind("http://", 0) == 0) return uri;
  return base_ + (uri.rfind('/', 0) == 0 ? "" : "/") + uri;
}

QJsonObject V2Api::get(const std::string& uri) {
  return V2Request::response_of(request_.get(url_of(uri), signer_, {}, true));
}

std::optional<std::int64_t> V2Api::for_each_item(
    const std::string& uri, const QString& locator,
    const std::function<void(const QJsonObject&)>& each, const ReplyFields& fields,
    const std::function<void(const QJsonObject&)>& after_page) {
  std::set<std::string> seen;
  return follow_pages(uri, seen, locator, each, fields, std::nullopt, after_page);
}

std::optional<std::int64_t> V2Api::follow_pages(
    std::string next, std::set<std::string>& seen, const QString& locator,
    const std::function<void(const QJsonObject&)>& each, const ReplyFields& fields,
    std::optional<std::int64_t> total, const std::function<void(const QJsonObject&)>& after_page) {
  // Built once for the whole walk, not once per page.
  const auto parameters = list_parameters(fields);
  while (!next.empty()) {
    // The items after a page that leads back are never offered: the list is cut.
    if (!seen.insert(next).second) throw ListIncomplete("its pages loop back to one already read");
    const QJsonObject response = get(with_missing_parameters(next, parameters));
    for (const QJsonValue item : response.value(locator).toArray()) {
      if (item.isObject()) each(item.toObject());
    }
    // Overwritten on every page, so the last page's count is returned. A last page that names no
    // count gives nullopt, even if earlier pages named one.
    total = total_of(response);
    const QJsonObject pages = response.value(QStringLiteral("Pages")).toObject();
    if (after_page) after_page(pages);
    // A NextPage that is missing or not a string reads as "" and ends the walk.
    next = pages.value(QStringLiteral("NextPage")).toString().toStdString();
  }
  return total;
}

std::optional<std::int64_t> total_of(const QJsonObject& response) {
  return whole_number(response.value(QStringLiteral("Pages")).toObject(), "Total");
}

// For example, 48 distinct items against a total of 50 throws "its pages hold 48 of the 50 items
// they count". 52 of 50 passes, and so does a list with no total.
void check_total(std::size_t distinct, std::optional<std::int64_t> total) {
  // Items may repeat while the account changes; more than counted is no loss.
  if (!total || static_cast<std::int64_t>(distinct) >= *total) return;
  throw ListIncomplete("its pages hold " + std::to_string(distinct) + " of the " +
                       std::to_string(*total) + " items they count");
}

// Given "Uris":{"Node":"/api/v2/node/x"}, the string itself is returned. Given
// {"Node":{"Uri":"/api/v2/node/x"}}, its Uri is returned. Anything else gives "".
std::string link_of(const QJsonObject& object, const QString& name) {
  const QJsonValue link = object.value(QStringLiteral("Uris")).toObject().value(name);
  if (link.isString()) return link.toString().toStdString();
  return link.toObject().value(QStringLiteral("Uri")).toString().toStdString();
}

}  // namespace pixhoard::v2
