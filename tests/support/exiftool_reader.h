#pragma once
// The sidecars as another program reads them: exiftool, run directly (no
// shell), its JSON answer parsed.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <string>

namespace test_support {

// The tags exiftool finds in `path`, named "Group:Tag" ("XMP-dc:Title"), with
// numbers as numbers (-n: a coordinate is signed decimal degrees). An empty
// object when exiftool cannot be run or finds nothing; `error` says why.
inline QJsonObject exiftool_tags(const std::string& path, std::string* error = nullptr) {
  QProcess exiftool;
  exiftool.start(QStringLiteral("exiftool"),
                 {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"),
                  QStringLiteral("-charset"), QStringLiteral("utf8"), QStringLiteral("-XMP:all"),
                  QString::fromStdString(path)});
  if (!exiftool.waitForStarted(10'000) || !exiftool.waitForFinished(60'000)) {
    if (error) *error = "exiftool did not run (libimage-exiftool-perl, tools/install-deps.sh)";
    return {};
  }
  const QJsonDocument document = QJsonDocument::fromJson(exiftool.readAllStandardOutput());
  if (!document.isArray() || document.array().isEmpty()) {
    if (error) *error = "exiftool gave no answer: " + exiftool.readAllStandardError().toStdString();
    return {};
  }
  return document.array().first().toObject();
}

// A list tag as a list, whether exiftool gave one entry (a string) or several.
inline QStringList tag_list(const QJsonObject& tags, const char* name) {
  const QJsonValue value = tags.value(QLatin1String(name));
  QStringList list;
  if (value.isArray()) {
    for (const QJsonValue& entry : value.toArray()) list << entry.toVariant().toString();
  } else if (!value.isUndefined()) {
    list << value.toVariant().toString();
  }
  return list;
}

}  // namespace test_support
