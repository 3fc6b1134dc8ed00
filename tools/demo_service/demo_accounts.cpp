/*
 * Turns the sample albums into one account for each fake service. The old API account gets a login
 * and a random 32-character key. In the current API account, albums sit at folder paths and keys
 * are prefixed "Al" and "Im". add_failing_images can then plant two images the current API cannot
 * deliver.
 */
#include "demo_accounts.h"

#include <QRandomGenerator>

namespace pixhoard::demo {
namespace {

std::string random_api_key() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string key;
  for (int i = 0; i < 32; ++i) {
    // bounded(62) yields 0 to 61, which covers exactly the 62 letters and digits and never reaches
    // the terminating NUL.
    key.push_back(alphabet[QRandomGenerator::system()->bounded(62)]);
  }
  return key;
}

}  // namespace

// For "Beach - Day 2", the space, dash and space only set the flag, so a single '-' goes in before
// "Day", giving "Beach-Day-2". Separators before the first letter or digit, or after the last,
// produce no dash, and non-ASCII bytes count as separators.
std::string url_name(const std::string& title) {
  std::string name;
  bool dash = false;
  for (const char c : title) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain) {
      dash = !name.empty();
      continue;
    }
    if (dash) name += '-';
    dash = false;
    name += c;
  }
  return name;
}

fake::Account old_api_account(const std::vector<SampleAlbum>& albums) {
  fake::Account account{"demo@pixhoard.test", "demo-password", random_api_key(), {}};
  for (const SampleAlbum& sample : albums) {
    fake::Album album{sample.id, sample.title, sample.category, {}};
    for (const SampleImage& image : sample.images) {
      album.images.push_back({image.id, image.file_name, image.data});
    }
    account.albums.push_back(std::move(album));
  }
  return account;
}

fake_v2::Account current_api_account(const std::vector<SampleAlbum>& albums) {
  fake_v2::Account account{"demo", {}};
  for (const SampleAlbum& sample : albums) {
    std::string path;
    // Lisbon gives "/Travel/Portugal/Lisbon-2025". Sketches, which has no category and an empty
    // subfolder, gives only "/Sketches".
    if (sample.category) path += "/" + url_name(*sample.category);
    if (!sample.subfolder.empty()) path += "/" + url_name(sample.subfolder);
    path += "/" + url_name(sample.title);
    fake_v2::Album album{"Al" + sample.id, sample.title, path, {}};
    for (const SampleImage& sample_image : sample.images) {
      fake_v2::Image image;
      image.key = "Im" + sample_image.id;
      image.serial = 1;
      image.file_name = sample_image.file_name;
      image.data = sample_image.data;
      // Images of private albums are marked signed_only.
      image.signed_only = sample.is_private;
      image.date_time_original = sample_image.taken;
      album.images.push_back(std::move(image));
    }
    account.albums.push_back(std::move(album));
  }
  return account;
}

void add_failing_images(fake_v2::Account& account) {
  // Albums 0 and 1 are indexed below, so with fewer than two albums the account is left unchanged.
  if (account.albums.size() < 2) return;
  fake_v2::Image no_original;
  no_original.key = "ImNoOriginal";
  no_original.serial = 1;
  no_original.file_name = "MVI_0002.MOV";
  no_original.data = "never served";
  no_original.archived = false;
  account.albums[0].images.push_back(no_original);
  fake_v2::Image wrong_md5;
  wrong_md5.key = "ImWrongMd5";
  wrong_md5.serial = 1;
  wrong_md5.file_name = "IMG_0099.JPG";
  wrong_md5.data = "bytes the checksum does not name";
  wrong_md5.wrong_md5 = true;
  account.albums[1].images.push_back(wrong_md5);
}

}  // namespace pixhoard::demo
