/*
 * Hands out a job's work in order. next() moves a cursor over the albums and returns the current
 * album's images one by one once its list is read. Otherwise it returns a list to read ahead, up
 * to read_ahead albums from the cursor. listed() and list_failed() report a list's outcome back.
 */
#include "download/album_queue.h"

#include <algorithm>

namespace pixhoard {

AlbumQueue::AlbumQueue(std::size_t albums, std::size_t read_ahead)
    : albums_(albums), read_ahead_(std::max<std::size_t>(read_ahead, 1)) {}

bool AlbumQueue::handed_out(const Album& album) const {
  if (!album.opened) return false;
  return album.list == List::Failed || album.next_image >= album.images;
}

AlbumQueue::Task AlbumQueue::next() {
  while (cursor_ < albums_.size() && handed_out(albums_[cursor_])) ++cursor_;
  if (cursor_ == albums_.size()) return {Task::Kind::Finished};
  Album& album = albums_[cursor_];
  if (album.list == List::Read || album.list == List::Failed) {
    const bool opens = !album.opened;
    album.opened = true;
    // An album listed with 0 images is opened once. After that handed_out is true, and the next
    // call moves past it.
    if (album.list == List::Failed || album.images == 0) return {Task::Kind::Open, cursor_};
    return {Task::Kind::Image, cursor_, album.next_image++, opens};
  }
  // Example: read_ahead 2, with the cursor at album 0 whose list is still being read. Album 1's
  // list may be read, but album 2's waits.
  if (next_list_ < albums_.size() && next_list_ < cursor_ + read_ahead_) {
    albums_[next_list_].list = List::Reading;
    return {Task::Kind::List, next_list_++};
  }
  return {Task::Kind::Wait};
}

void AlbumQueue::listed(std::size_t album, std::size_t image_count) {
  albums_.at(album).list = List::Read;
  albums_[album].images = image_count;
}

void AlbumQueue::list_failed(std::size_t album) { albums_.at(album).list = List::Failed; }

}  // namespace pixhoard
