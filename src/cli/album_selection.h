#pragma once
// The album list as the window shows it, and the albums a fetch takes from it.

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "service/image_source.h"
#include "service/rest/replies.h"

namespace pixhoard::cli {

// One AlbumRef per album, in the window's order: its list sorts the entries by
// their text, compared as the window compares them (UTF-16, case-sensitive),
// each with its folder below the output folder settled (place_albums).
std::vector<AlbumRef> window_order(const std::vector<AlbumInfo>& albums);

struct AlbumChoice {
  std::vector<AlbumRef> albums;         // in the window's order, each once
  std::vector<std::string> unknown_ids;  // --album IDs the list does not hold
};

// --all, --album ID... or --match TEXT (case-insensitive, anywhere in the entry).
AlbumChoice choose_albums(const std::vector<AlbumRef>& listed, const CliOptions& options);

}  // namespace pixhoard::cli
