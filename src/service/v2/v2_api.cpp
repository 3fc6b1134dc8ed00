#include "service/v2/v2_api.h"

#include <QJsonArray>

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

void V2Api::for_each_item(const std::string& uri, const QString& locator,
                          const std::function<void(const QJsonObject&)>& each,
                          const ReplyFields& fields,
                          const std::function<void(const QJsonObject&)>& after_page) {
  std::set<std::string> seen;
  follow_pages(uri, seen, locator, each, fields, after_page);
}

void V2Api::follow_pages(std::string next, std::set<std::string>& seen, const QString& locator,
                         const std::function<void(const QJsonObject&)>& each,
                         const ReplyFields& fields,
                         const std::function<void(const QJsonObject&)>& after_page) {
  const auto parameters = list_parameters(fields);
  while (!next.empty() && seen.insert(next).second) {
    const QJsonObject response = get(with_missing_parameters(next, parameters));
    for (const QJsonValue item : response.value(locator).toArray()) {
      if (item.isObject()) each(item.toObject());
    }
    const QJsonObject pages = response.value(QStringLiteral("Pages")).toObject();
    if (after_page) after_page(pages);
    next = pages.value(QStringLiteral("NextPage")).toString().toStdString();
  }
}

std::string link_of(const QJsonObject& object, const QString& name) {
  const QJsonValue link = object.value(QStringLiteral("Uris")).toObject().value(name);
  if (link.isString()) return link.toString().toStdString();
  return link.toObject().value(QStringLiteral("Uri")).toString().toStdString();
}

}  // namespace pixhoard::v2
