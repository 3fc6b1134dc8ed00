/*
 * Builds the album list in the window's order and picks from it the albums a fetch takes.
 * window_order sorts what placed_albums returns, and choose_albums filters that sorted list by the
 * selection in CliOptions, so its output keeps the same order.
 */
#include "cli/album_selection.h"

#include <QString>
#include <algorithm>

#include "download/album_folder.h"

namespace pixhoard::cli {

std::vector<AlbumRef> window_order(const std::vector<AlbumInfo>& albums) {
  std::vector<AlbumRef> refs = placed_albums(albums);
  // stable_sort keeps entries with identical text in the order placed_albums gave them.
  std::stable_sort(refs.begin(), refs.end(), [](const AlbumRef& a, const AlbumRef& b) {
    return QString::fromStdString(a.entry).compare(QString::fromStdString(b.entry)) < 0;
  });
  return refs;
}

AlbumChoice choose_albums(const std::vector<AlbumRef>& listed, const CliOptions& options) {
  AlbumChoice choice;
  switch (options.selection) {
    case Selection::All:
      choice.albums = listed;
      break;
    case Selection::Match: {
      const QString text = QString::fromStdString(options.match);
      for (const AlbumRef& album : listed) {
        if (QString::fromStdString(album.entry).contains(text, Qt::CaseInsensitive)) {
          choice.albums.push_back(album);
        }
      }
      break;
    }
    case Selection::Albums: {
      const auto wanted = [&](const AlbumRef& album) {
        return std::find(options.album_ids.begin(), options.album_ids.end(), album.id) !=
               options.album_ids.end();
      };
      // Walking listed rather than album_ids keeps the window's order and adds each album once,
      // even when an ID is given twice.
      for (const AlbumRef& album : listed) {
        if (wanted(album)) choice.albums.push_back(album);
      }
      // Unknown IDs are reported once each, in the order first given.
      for (const std::string& id : options.album_ids) {
        const bool listed_id = std::any_of(listed.begin(), listed.end(),
                                           [&](const AlbumRef& album) { return album.id == id; });
        const bool reported = std::find(choice.unknown_ids.begin(), choice.unknown_ids.end(), id) !=
                              choice.unknown_ids.end();
        if (!listed_id && !reported) choice.unknown_ids.push_back(id);
      }
      break;
    }
  }
  return choice;
}

}  // namespace pixhoard::cli
