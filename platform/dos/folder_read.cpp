#include "dos/folder_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include "dos/dos.h"
#include "dos/dos_clock.h"
#include "dos/name_mapping.h"

namespace pc::dos::folder {
namespace {

constexpr unsigned kMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_INO | STATX_NLINK | STATX_MNT_ID;

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// A record is its name and NUL padded to a multiple of 8 bytes, so the NUL lies in the last 8
// bytes of the room for the name: only those are searched, as one word where there are 8 (the
// first zero byte of a word is its lowest byte whose top bit the subtraction below borrows into).
std::size_t name_length(const LinuxDirent64& d) {
  const std::size_t room = d.d_reclen - offsetof(LinuxDirent64, d_name);
  if (room >= 8 && std::endian::native == std::endian::little) {
    std::uint64_t word;
    std::memcpy(&word, d.d_name + room - 8, 8);
    const std::uint64_t zero_bytes = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
    if (zero_bytes) return room - 8 + static_cast<std::size_t>(std::countr_zero(zero_bytes)) / 8;
    return std::strlen(d.d_name);
  }
  const void* nul = std::memchr(d.d_name, 0, room);
  return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - d.d_name) : std::strlen(d.d_name);
}

bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

void fill(const struct statx& sx, bool hidden, Entry& e) {
  const bool dir = S_ISDIR(sx.stx_mode);
  const bool regular = S_ISREG(sx.stx_mode);
  std::uint8_t a = 0;
  if (dir) a |= _A_SUBDIR;
  else a |= _A_ARCH;
  if (!(sx.stx_mode & S_IWUSR)) a |= _A_RDONLY;
  if (hidden) a |= _A_HIDDEN;
  if (!dir && !regular) a |= _A_SYSTEM;
  e.attrib = a;
  const DosStamp stamp = dos_stamp(static_cast<std::time_t>(sx.stx_mtime.tv_sec));
  e.wr_date = stamp.date;
  e.wr_time = stamp.time;
  e.size = dir ? 0 : static_cast<std::int64_t>(sx.stx_size);  // a directory entry has no size
  // A regular file counts the space it occupies: its length, or its allocated blocks when they
  // are fewer (a sparse file), where the file system tells them.
  if (regular && (sx.stx_mask & STATX_BLOCKS))
    e.size = static_cast<std::int64_t>(std::min<std::uint64_t>(sx.stx_size, sx.stx_blocks * 512));
  e.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  e.inode = sx.stx_ino;
  e.links = sx.stx_nlink;
  e.mode = sx.stx_mode;
  e.length = static_cast<std::int64_t>(sx.stx_size);
  e.allocated = (sx.stx_mask & STATX_BLOCKS) ? static_cast<std::int64_t>(sx.stx_blocks * 512) : -1;
  e.mtime = sx.stx_mtime.tv_sec;
}

// fill() marks exactly the entries that are neither regular files nor directories as system.
bool holds_no_data(const Entry& e) { return (e.attrib & (_A_SUBDIR | _A_SYSTEM)) == _A_SYSTEM; }

bool foreign_to(const struct statx& sx, const FileSystem& fs) {
  const std::uint64_t dev = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  if (dev != fs.device) return true;
  return fs.has_mount_id && (sx.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id != fs.mount_id;
}

}  // namespace

bool examine(int dir_fd, const char* name, const FileSystem& fs, Entry& entry, bool& foreign) {
  struct statx sx;
  if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &sx) != 0) return false;
  // Hidden: the name begins with a full stop ("." and ".." are the directory and its parent).
  fill(sx, name[0] == '.' && !is_dot_or_dotdot(name), entry);
  foreign = S_ISDIR(sx.stx_mode) && foreign_to(sx, fs);
  return true;
}

bool examine_self(int fd, Entry& entry, FileSystem* fs) {
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kMask, &sx) != 0) return false;
  fill(sx, false, entry);
  if (fs) {
    fs->device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    fs->has_mount_id = (sx.stx_mask & STATX_MNT_ID) != 0;
    fs->mount_id = fs->has_mount_id ? sx.stx_mnt_id : 0;
  }
  return true;
}

void begin_names(int fd, Names& out, bool rewind) {
  out.readable = out.any = false;
  out.text.clear();
  out.offsets.clear();
  if (rewind) lseek(fd, 0, SEEK_SET);
}

bool read_more_names(int fd, DirentBuffer& buffer, Names& out) {
  char* const bytes = buffer.data();
  long n;
  do {
    n = syscall(SYS_getdents64, fd, bytes, DirentBuffer::kSize);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    // A directory that fails its very first read cannot be searched; one that fails later keeps
    // what was read.
    out.readable = n == 0 || out.any;
    return false;
  }
  out.any = true;
  for (long off = 0; off < n;) {
    const auto* d = reinterpret_cast<const LinuxDirent64*>(bytes + off);
    off += d->d_reclen;
    out.offsets.push_back(static_cast<std::uint32_t>(out.text.size()));
    out.text.append(d->d_name, name_length(*d) + 1);
  }
  return true;
}

void read_names(int fd, DirentBuffer& buffer, Names& out, bool rewind) {
  begin_names(fd, out, rewind);
  while (read_more_names(fd, buffer, out)) {
  }
}

void examine_names(int fd, const FileSystem& fs, const Names& names, std::size_t from, std::size_t to,
                   const Entry& self, const Entry& parent, std::vector<Entry>& meta,
                   std::vector<Found>& found) {
  for (std::size_t i = from; i < to; ++i) {
    const char* name = names.text.data() + names.offsets[i];
    if (is_dot_or_dotdot(name)) {
      // The directory and its parent, dated as they are; their attribute is the directory bit
      // alone, as DOS writes these two entries.
      meta[i] = name[1] == 0 ? self : parent;
      meta[i].attrib = _A_SUBDIR;
      found[i] = Found::entry;
      continue;
    }
    bool foreign = false;
    if (!examine(fd, name, fs, meta[i], foreign)) {
      found[i] = Found::gone;  // vanished since the listing
      continue;
    }
    if (holds_no_data(meta[i])) {
      found[i] = Found::gone;  // a link, fifo, socket or device: no data of its own, not listed
      continue;
    }
    found[i] = foreign ? Found::foreign_dir : Found::entry;
  }
}

void assemble(const Names& names, std::vector<Entry>&& meta, const std::vector<Found>& found,
              DirectoryRead& out) {
  out.listing.entries.clear();  // the listing is made in the storage it has
  out.listing.names.clear();
  out.subdirs.clear();
  out.foreign.clear();
  out.listing.readable = names.readable;
  const std::size_t count = names.offsets.size();
  // A name ends where the next begins, less its NUL.
  const auto name_at = [&](std::size_t i) {
    const std::size_t end = (i + 1 < count ? names.offsets[i + 1] : names.text.size()) - 1;
    return std::string_view(names.text.data() + names.offsets[i], end - names.offsets[i]);
  };
  const auto note_directory = [&](std::size_t i, const Entry& e, std::string_view name, std::uint32_t index) {
    if ((e.attrib & _A_SUBDIR) && !is_dot_or_dotdot(name.data()))
      (found[i] == Found::foreign_dir ? out.foreign : out.subdirs).push_back(index);
  };
  // The usual directory: nothing vanished and every name is the program's as stored, so the
  // names go over as one block, each entry pointing at its own.
  const bool none_gone = std::find(found.begin(), found.begin() + count, Found::gone) == found.begin() + count;
  if (none_gone && maps_to_itself(names.text)) {
    out.listing.names = names.text;
    meta.resize(count);
    out.listing.entries = std::move(meta);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view name = name_at(i);
      Entry& e = out.listing.entries[i];
      e.name_offset = names.offsets[i];
      e.name_length = static_cast<std::uint32_t>(name.size());
      note_directory(i, e, name, static_cast<std::uint32_t>(i));
    }
    return;
  }
  out.listing.entries.reserve(count);
  out.listing.names.reserve(names.text.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (found[i] == Found::gone) continue;
    const std::string_view name = name_at(i);
    const auto index = static_cast<std::uint32_t>(out.listing.entries.size());
    if (maps_to_itself(name)) out.listing.add(name, meta[i]);
    else out.listing.add(program_name(name), meta[i]);
    note_directory(i, meta[i], name, index);
  }
}

void assemble(const Names& names, const std::vector<Entry>& meta, const std::vector<Found>& found,
              DirectoryRead& out) {
  assemble(names, std::vector<Entry>(meta), found, out);
}

void read_directory(int fd, const FileSystem& fs, const Entry& self, const Entry& parent,
                    DirentBuffer& buffer, DirectoryRead& out, bool rewind) {
  Names names;
  read_names(fd, buffer, names, rewind);
  std::vector<Entry> meta(names.offsets.size());
  std::vector<Found> found(names.offsets.size());
  examine_names(fd, fs, names, 0, names.offsets.size(), self, parent, meta, found);
  assemble(names, std::move(meta), found, out);
}

int open_subdirectory(int parent_fd, const char* name) {
  std::optional<std::string> stored;
  if (!maps_to_itself(name)) {
    stored = stored_name(name);
    if (!stored) {
      errno = ENOENT;
      return -1;
    }
    name = stored->c_str();
  }
  int fd;
  do {
    fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace pc::dos::folder
