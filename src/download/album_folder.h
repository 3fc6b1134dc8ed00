#pragma once
// Where an album's files go below the output folder. On the current API the
// owner's folder tree: "<folder>/<sub folder>/<album name>", every component
// made safe; on the old API one folder named by the album list entry,
// "(Category) Title -ID".

#include <string>
#include <vector>

#include "service/album_info.h"
#include "service/image_source.h"

namespace pixhoard {

// The album's folder, "/"-separated, from this album alone: local_folder when
// set, else its folders and name (or its entry, on the old API).
std::string album_folder(const AlbumRef& album);

// Settles local_folder for every album of one account. Names are compared as
// a disk that folds case sees them (folded_name, store_names.h). Two albums
// that would share a folder, or an album that would take a folder's place:
// all but the first by AlbumKey gain " (<AlbumKey>)". Two sibling folders of
// the owner's tree that would share one: all but the smallest name gain
// " (<digest of the name>)". Old API albums, whose entries end in their IDs,
// keep their entries, made safe.
void place_albums(std::vector<AlbumRef>& albums);

// The job's view of an account's album list, in the list's order, every
// album's folder settled over the whole list by place_albums: which albums a
// user picks never changes where one goes.
std::vector<AlbumRef> placed_albums(const std::vector<AlbumInfo>& albums);

}  // namespace pixhoard
