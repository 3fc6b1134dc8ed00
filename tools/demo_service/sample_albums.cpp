/*
 * Builds the demo albums from a fixed plan table. Image ids run consecutively from 70001 across
 * all albums, file names follow the pattern "lisbon-01.jpg", and times taken are spaced seven
 * minutes apart. Each image is a JPEG drawn from its caption, with its id passed as the second
 * argument.
 */
#include "sample_albums.h"

#include <cstdio>

#include "sample_picture.h"

namespace pixhoard::demo {
namespace {

// A missing category is nullptr, while a missing subfolder is the empty string.
struct AlbumPlan {
  const char* id;
  const char* title;
  const char* category;  // nullptr: none
  const char* subfolder;
  bool is_private;
  const char* file_stem;
  int image_count;
  const char* taken_format;  // a printf format for the minute; nullptr: dates unknown
};

// Dates in a few time zones, so that a file's date shows the zone was read.
constexpr AlbumPlan kPlans[] = {
    {"3101", "Lisbon 2025", "Travel", "Portugal", false, "lisbon", 5, "2025-05-03T10:%02d:00+01:00"},
    {"3102", "Beach - Day 2", "Family", "", true, "beach", 4, "2024-08-12T15:%02d:00+02:00"},
    {"3103", "Autumn & Leaves", "Nature", "", false, "autumn", 3, "2024-10-26T11:%02d:00+02:00"},
    {"3104", "Sketches", nullptr, "", false, "sketch", 6, nullptr},
};

}  // namespace

std::vector<SampleAlbum> sample_albums() {
  std::vector<SampleAlbum> albums;
  // The ids come out as Lisbon 70001 to 70005, Beach 70006 to 70009, Autumn 70010 to 70012 and
  // Sketches 70013 to 70018.
  int next_image_id = 70001;
  for (const AlbumPlan& plan : kPlans) {
    SampleAlbum album;
    album.id = plan.id;
    album.title = plan.title;
    if (plan.category) album.category = plan.category;
    album.subfolder = plan.subfolder;
    album.is_private = plan.is_private;
    for (int i = 1; i <= plan.image_count; ++i) {
      const int id = next_image_id++;
      char file_name[64];
      std::snprintf(file_name, sizeof file_name, "%s-%02d.jpg", plan.file_stem, i);
      char taken[64] = "";
      // The minute is 7 * i, so with at most six images it runs from 07 to 42 and stays a valid
      // two-digit minute. Without a format, taken stays empty.
      if (plan.taken_format) std::snprintf(taken, sizeof taken, plan.taken_format, 7 * i);
      // The caption reads, for example, "Lisbon 2025  #3", with two spaces before the '#'.
      const std::string caption = album.title + "  #" + std::to_string(i);
      album.images.push_back({std::to_string(id), file_name,
                              draw_jpeg(caption, static_cast<std::uint32_t>(id)), taken});
    }
    albums.push_back(std::move(album));
  }
  return albums;
}

}  // namespace pixhoard::demo
