#pragma once
// The sample albums as an account of each fake service.

#include <string>
#include <vector>

#include "fake_service/fake_service.h"
#include "fake_service_v2/fake_service_v2.h"
#include "sample_albums.h"

namespace pixhoard::demo {

// The current API's application as the demo knows it. Published demo values
// that only the local fake accepts: no one's secret.
inline constexpr const char* kDemoAppKey = "PixhoardDemoKey-LocalFakeOnly-01";
inline constexpr const char* kDemoAppSecret = "pixhoard-demo-secret-local-fake-only";

// E-mail, password and a fresh API key for the old API.
fake::Account old_api_account(const std::vector<SampleAlbum>& albums);
// The same albums in folders ("/Travel/Portugal/Lisbon-2025").
fake_v2::Account current_api_account(const std::vector<SampleAlbum>& albums);
// Two images the current API cannot deliver, in the first two albums: one
// without an original, one whose listed checksum is wrong.
void add_failing_images(fake_v2::Account& account);

// "Beach - Day 2" -> "Beach-Day-2": letters and digits, other runs as one dash.
std::string url_name(const std::string& title);

}  // namespace pixhoard::demo
