// Reading one directory of a folder drive: getdents64 on the directory's descriptor and one
// statx per entry relative to it. Nothing here follows a symbolic link or builds a whole path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/listing.h"

namespace pc::dos::folder {

// The file system the drive lives on. A directory on any other mount is listed but not entered.
struct FileSystem {
  std::uint64_t device = 0;
  std::uint64_t mount_id = 0;
  bool has_mount_id = false;
};

struct DirectoryRead {
  Listing listing;
  std::vector<std::uint32_t> subdirs;  // indices of entries that are directories on the drive's
                                       // file system ("." and ".." excluded)
  std::vector<std::uint32_t> foreign;  // indices of directories on another file system
};

// Metadata of the object `name` in the directory open at `dir_fd` as a directory entry; false when
// it is gone or cannot be examined. `fs` tells whether a directory belongs to the drive. A regular
// file's size is the space it occupies: its length, or its allocated space when that is smaller.
bool examine(int dir_fd, const char* name, const FileSystem& fs, Entry& entry, bool& foreign);
// The directory open at `fd` itself ("" relative to it).
bool examine_self(int fd, Entry& entry, FileSystem* fs);

// A directory's names as getdents64 gives them, before their metadata is read.
struct Names {
  bool readable = false;
  bool any = false;                      // a read has given names (while reading step by step)
  std::string text;                      // the names, each NUL-terminated
  std::vector<std::uint32_t> offsets;    // where each begins in text
};
// Scratch space for getdents64, kept between reads. It is not cleared when made, so that only the
// pages the reads write are ever touched: with a read-ahead thread or several per core, a whole
// cleared buffer each adds up to megabytes.
class DirentBuffer {
 public:
  static constexpr std::size_t kSize = 64 * 1024;
  char* data() {
    if (!bytes_) bytes_.reset(new char[kSize]);
    return bytes_.get();
  }

 private:
  std::unique_ptr<char[]> bytes_;
};

// Reads the names of the directory open at `fd`. `buffer` is scratch space reused between calls.
// `rewind`: the descriptor may have been read before (it is the drive root's).
void read_names(int fd, DirentBuffer& buffer, Names& out, bool rewind);
// The same a step at a time, so that a large directory's first names can be examined while the
// rest are read: begin_names, then read_more_names until it returns false. Each step appends what
// one getdents64 call gave; at the end `out.readable` is as read_names leaves it.
void begin_names(int fd, Names& out, bool rewind);
bool read_more_names(int fd, DirentBuffer& buffer, Names& out);

// What examining one name found.
enum class Found : std::uint8_t { gone, entry, foreign_dir };
// Examines names [from, to) into meta and found (both sized to the names). "." and ".." get the
// metadata `self` and `parent`. An entry that is neither a regular file nor a directory (a
// symbolic link, fifo, socket or device) holds no data of its own and is found `gone`, so that it
// is not listed. Different ranges may be examined by different threads at once.
void examine_names(int fd, const FileSystem& fs, const Names& names, std::size_t from, std::size_t to,
                   const Entry& self, const Entry& parent, std::vector<Entry>& meta,
                   std::vector<Found>& found);
// The listing of examined names, in their order, leaving out those that were gone. Names are
// given as the program sees them (dos/name_mapping.h): a backslash in a name is not one there.
// In the usual directory (nothing gone, every name the program's as stored) `meta` becomes the
// listing's entries, with no copy; otherwise it is left as it was. The names go into the storage
// `out.listing` already has, if it has any.
void assemble(const Names& names, std::vector<Entry>&& meta, const std::vector<Found>& found,
              DirectoryRead& out);
void assemble(const Names& names, const std::vector<Entry>& meta, const std::vector<Found>& found,
              DirectoryRead& out);

// Lists the directory open at `fd` into `out` (the three steps above). "." and ".." get the metadata `self` and `parent`.
// `buffer` is scratch space reused between calls. Entries that vanish while being read are left
// out. A directory that cannot be read at all comes back not readable.
void read_directory(int fd, const FileSystem& fs, const Entry& self, const Entry& parent,
                    DirentBuffer& buffer, DirectoryRead& out, bool rewind);

// Opens the subdirectory the program knows as `name` (a name of a listing) of the directory open
// at `parent_fd`; -1 on failure.
int open_subdirectory(int parent_fd, const char* name);

}  // namespace pc::dos::folder
