#pragma once
// The order of a job's work across its albums: the image lists to read and the
// images to fetch, album after album as the user chose them. Images are handed
// out in that order; a list is read while the albums before it are still being
// fetched, at most `read_ahead` albums from the first one not yet handed out.
// With a read-ahead of 1 a list is read only once every image before it has
// been handed out, which is the order of one transfer without a pool.
//
// Not locked: its owner holds one lock around every call.

#include <cstddef>
#include <vector>

namespace pixhoard {

class AlbumQueue {
 public:
  struct Task {
    enum class Kind {
      List,      // read the album's image list
      Open,      // the album's turn, with no image to fetch: an empty or failed list
      Image,     // fetch the album's image; `opens` for its first one
      Wait,      // nothing to do until a list being read comes back
      Finished,  // every image has been handed out
    };
    Kind kind = Kind::Finished;
    std::size_t album = 0;
    std::size_t image = 0;
    bool opens = false;
  };

  AlbumQueue(std::size_t albums, std::size_t read_ahead);

  Task next();
  void listed(std::size_t album, std::size_t image_count);
  void list_failed(std::size_t album);

 private:
  enum class List { Unread, Reading, Read, Failed };
  struct Album {
    List list = List::Unread;
    std::size_t images = 0;
    std::size_t next_image = 0;
    bool opened = false;
  };
  bool handed_out(const Album& album) const;

  std::vector<Album> albums_;
  std::size_t read_ahead_;
  std::size_t cursor_ = 0;     // the first album not wholly handed out
  std::size_t next_list_ = 0;  // the next album whose list is unread
};

}  // namespace pixhoard
