/*
 * Builds real files, folders and links under a scratch root, with plain system calls where a test
 * needs exact sizes, modes or times. Names are relative to the root and are joined to it by
 * path(). Folders and the three kinds of sized file get their missing parents from make_parent;
 * links and fifos need the parent to be there already.
 */
#include "support/folder_tree.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qtest {
namespace {

void make_parent(const std::string& path) {
  // The error is dropped here because the mkdir or open that follows fails too, and its caller
  // throws.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
}

}  // namespace

void use_utc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // The fields of tm count years from 1900 and months from 0, so March 2024 is 124 and 2. timegm
  // reads them as UTC whatever TZ says, so this works without use_utc().
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

FolderTree::FolderTree() {
  if (root_.empty()) throw std::runtime_error("cannot make a scratch folder");
  // mkdtemp makes the folder with mode 0700, which would keep other users out.
  chmod(root_.c_str(), 0755);
}

void FolderTree::dir(const std::string& rel, mode_t mode) const {
  make_parent(path(rel));
  // A folder that already exists is accepted, so a test may name one that an earlier call made as
  // a parent; any other existing file throws.
  if (mkdir(path(rel).c_str(), 0755) != 0 && !(errno == EEXIST && std::filesystem::is_directory(path(rel))))
    throw std::runtime_error("mkdir " + rel);
  // The umask trims the mode given to mkdir but not the one given to chmod, so a special mode is
  // set exactly.
  if (mode != 0755) chmod(path(rel).c_str(), mode);
}

void FolderTree::file(const std::string& rel, std::int64_t size, std::time_t mtime, mode_t mode) const {
  make_parent(path(rel));
  const int fd = open(path(rel).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("file " + rel);
  // One block of at most 1 MiB is written again and again: 2,500,000 bytes go out as 1,048,576
  // twice and then 402,848, if no write is cut short. A short write only lowers `left` by what was
  // taken.
  const std::vector<char> block(std::min<std::int64_t>(size, 1 << 20), 'x');
  for (std::int64_t left = size; left > 0;) {
    const ssize_t n = write(fd, block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, block.size())));
    if (n <= 0) {
      close(fd);
      throw std::runtime_error("writing " + rel + ": " + std::strerror(errno));
    }
    left -= n;
  }
  close(fd);
  // The time is set after the last write, which would otherwise move it to now.
  if (mtime) stamp(rel, mtime);
  if (mode != 0644) chmod(path(rel).c_str(), mode);
}

void FolderTree::sparse_file(const std::string& rel, std::int64_t size) const {
  make_parent(path(rel));
  const int fd = open(path(rel).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("sparse file " + rel);
  close(fd);
}

bool FolderTree::allocated_file(const std::string& rel, std::int64_t size) {
  struct statfs kind {};
  if (statfs(root_.c_str(), &kind) != 0 || kind.f_type == TMPFS_MAGIC || kind.f_type == RAMFS_MAGIC)
    return false;
  // The lock is taken once for each tree and kept for later calls. flock belongs to the open
  // descriptor, so a second tree waits for it even within the same process; a test must not need
  // two such trees at once.
  if (big_file_lock_.fd < 0) {
    const std::string lock = (std::filesystem::temp_directory_path() / "quarlix-allocated-file.lock").string();
    const int fd = open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fchmod(fd, 0666);  // every user's tests share it
    if (flock(fd, LOCK_EX) != 0) {
      close(fd);
      return false;
    }
    big_file_lock_.fd = fd;
  }
  struct statvfs space {};
  constexpr std::uint64_t kSpare = 2ull << 30;
  // Space is measured only once the lock is held, so that no other holder's file is about to take
  // it. With 2 GiB to spare, a file of 5 GiB needs 7 GiB free.
  if (statvfs(root_.c_str(), &space) != 0 ||
      static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize < static_cast<std::uint64_t>(size) + kSpare)
    return false;
  make_parent(path(rel));
  const int fd = open(path(rel).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("allocated file " + rel);
  const bool made = fallocate(fd, 0, 0, size) == 0;
  close(fd);
  if (!made) unlink(path(rel).c_str());
  return made;
}

FolderTree::HeldLock::~HeldLock() {
  if (fd >= 0) close(fd);
}

void FolderTree::stamp(const std::string& rel, std::time_t mtime) const {
  // With AT_SYMLINK_NOFOLLOW a symbolic link gets the time itself, not its target.
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  utimensat(AT_FDCWD, path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void FolderTree::hardlink(const std::string& existing, const std::string& rel) const {
  if (link(path(existing).c_str(), path(rel).c_str()) != 0) throw std::runtime_error("link " + rel);
}

void FolderTree::symlink_to(const std::string& target, const std::string& rel) const {
  if (symlink(target.c_str(), path(rel).c_str()) != 0) throw std::runtime_error("symlink " + rel);
}

void FolderTree::fifo(const std::string& rel) const {
  if (mkfifo(path(rel).c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + rel);
}

std::uint64_t FolderTree::cluster() const {
  struct statvfs fs {};
  if (statvfs(root_.c_str(), &fs) != 0) throw std::runtime_error("statvfs failed");
  return fs.f_frsize;
}

std::uint64_t FolderTree::occupied(std::uint64_t bytes) const {
  const std::uint64_t c = cluster();
  // Rounds up to whole clusters: with 4096, 1 byte gives 4096 and 4097 give 8192. Zero is a case
  // of its own, since the rounding would give 0.
  return bytes == 0 ? c : (bytes + c - 1) / c * c;
}

}  // namespace qtest
