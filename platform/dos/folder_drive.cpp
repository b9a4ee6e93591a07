/*
 * Presents a Linux folder as a drive by handing directory work to a ReadAhead and answering
 * free-space queries from the folder's own descriptor. open acquires both descriptors before it
 * builds the object, so a FolderDrive has a root and a read-ahead from the start.
 */
#include "dos/folder_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pc::dos {

std::unique_ptr<FolderDrive> FolderDrive::open(const std::string& folder, const ReadAheadOptions& options,
                                               std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // The read-ahead gets a descriptor of its own (not a dup), so that its reading moves no offset
  // of this one.
  const int listing_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) {
    error = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<FolderDrive>(new FolderDrive(fd, std::make_unique<ReadAhead>(listing_fd, options)));
}

FolderDrive::FolderDrive(int root_fd, std::unique_ptr<ReadAhead> read_ahead)
    : root_fd_(root_fd), read_ahead_(std::move(read_ahead)) {}

FolderDrive::~FolderDrive() {
  // Reset by hand because members are destroyed only after this body, when root_fd_ would already
  // be closed.
  read_ahead_.reset();
  close(root_fd_);
}

Listing FolderDrive::list(std::string_view dir) { return read_ahead_->list(dir); }

void FolderDrive::recycle(Listing&& spent) { read_ahead_->recycle(std::move(spent)); }

void FolderDrive::stop() { read_ahead_->stop(); }

FreeSpace FolderDrive::free_space() {
  FreeSpace f;
  struct statvfs v;
  // On failure the caller gets a default-constructed FreeSpace.
  if (fstatvfs(root_fd_, &v) != 0) return f;
  const unsigned long fragment = v.f_frsize ? v.f_frsize : v.f_bsize;
  // Clusters of 512-byte sectors where the fragment allows it, as a DOS drive would show them.
  if (fragment % 512 == 0) {
    // A fragment of 4096 bytes becomes 8 sectors of 512.
    f.bytes_per_sector = 512;
    f.sectors_per_cluster = static_cast<unsigned>(fragment / 512);
  } else {
    f.bytes_per_sector = static_cast<unsigned>(fragment);
    f.sectors_per_cluster = 1;
  }
  // Blocks kept for the superuser are free but not available, so they drop out of the total: 1000
  // blocks with 300 free and 250 available give 700 used and a total of 950.
  const std::uint64_t used = v.f_blocks >= v.f_bfree ? v.f_blocks - v.f_bfree : 0;
  f.avail_clusters = v.f_bavail;
  f.total_clusters = used + v.f_bavail;
  return f;
}

std::string mount_point_of(const std::string& path) {
  char buf[PATH_MAX];
  // Resolving links first makes cutting off the last component give the real parent.
  if (!realpath(path.c_str(), buf)) return {};
  std::string p = buf;
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return {};
  const dev_t dev = st.st_dev;
  while (p.size() > 1) {
    const std::size_t cut = p.find_last_of('/');
    // Keeps the slash when the parent is the root: "/mnt/a" gives "/mnt", which gives "/".
    const std::string up(p, 0, cut == 0 ? 1 : cut);
    // A parent on another device means p is the top of its file system.
    if (stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    p = up;
  }
  return p;
}

}  // namespace pc::dos
