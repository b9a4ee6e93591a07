/*
 * Serves a host folder as a drive through one directory descriptor, which the drive holds from
 * open() until its destructor. Free space is queried on that descriptor, and list() walks down
 * from it one component at a time, so neither uses the folder's path again. mount_point_of()
 * stands apart, working on path text and device numbers alone.
 */
#include "dos/host_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dos/host_dir.h"

namespace pc::dos {

std::unique_ptr<HostFolderDrive> HostFolderDrive::open(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<HostFolderDrive>(new HostFolderDrive(fd));
}

HostFolderDrive::~HostFolderDrive() { close(root_fd_); }

// A descriptor of its own (not a dup): reading it moves no offset that list() relies on.
int HostFolderDrive::duplicate_root() const { return openat(root_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

FreeSpace HostFolderDrive::free_space() {
  FreeSpace f;
  struct statvfs v;
  if (fstatvfs(root_fd_, &v) != 0) return f;
  // Block counts are in units of f_frsize; where that is zero, the block size stands in. A
  // 4096-byte fragment gives 8 sectors per cluster.
  const unsigned long fragment = v.f_frsize ? v.f_frsize : v.f_bsize;
  // Clusters of 512-byte sectors where the fragment allows it, as a DOS drive would show them.
  if (fragment % 512 == 0) {
    f.bytes_per_sector = 512;
    f.sectors_per_cluster = static_cast<unsigned>(fragment / 512);
  } else {
    f.bytes_per_sector = static_cast<unsigned>(fragment);
    f.sectors_per_cluster = 1;
  }
  // Free blocks reserved for the superuser count in neither figure: 1000 blocks with 100 free and
  // 50 available give 900 used and a total of 950.
  const std::uint64_t used = v.f_blocks >= v.f_bfree ? v.f_blocks - v.f_bfree : 0;
  f.avail_clusters = v.f_bavail;
  f.total_clusters = used + v.f_bavail;
  return f;
}

Listing HostFolderDrive::list(const std::vector<std::string>& components) {
  Listing out;
  host::FileSystem fs;
  PackedEntry root_meta;
  host::examine_self(root_fd_, root_meta, &fs);
  int fd = root_fd_;
  for (const std::string& c : components) {
    PackedEntry e;
    bool foreign = false;
    const bool dir = host::examine(fd, c.c_str(), fs, e, foreign) && (e.attrib & 0x10);
    const int next = dir && !foreign ? host::open_subdirectory(fd, c.c_str()) : -1;
    // Closed before the early returns below, so neither leaks it; root_fd_ stays open for later
    // calls.
    if (fd != root_fd_) close(fd);
    if (dir && foreign) {  // another file system: listed in its parent, searched as empty
      out.readable = true;
      return out;
    }
    if (next < 0) return out;
    fd = next;
  }
  PackedEntry self, parent;
  host::examine_self(fd, self, nullptr);
  bool foreign = false;
  if (!host::examine(fd, "..", fs, parent, foreign)) parent = self;
  std::vector<char> buffer;
  host::DirectoryRead r;
  host::read_directory(fd, fs, self, parent, buffer, r, fd == root_fd_);
  if (fd != root_fd_) close(fd);
  return unpack(r.listing);
}

std::string mount_point_of(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return {};
  std::string p = buf;
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return {};
  const dev_t dev = st.st_dev;
  while (p.size() > 1) {
    const std::size_t cut = p.find_last_of('/');
    // For "/mnt/usb" the cut at 4 gives "/mnt"; for "/mnt" the cut at 0 keeps the slash, giving
    // "/".
    const std::string up(p, 0, cut == 0 ? 1 : cut);
    if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    p = up;
  }
  return p;
}

}  // namespace pc::dos
