// A folder tree made by a test in a temporary folder, removed afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace testing_tree {

// Local times in the tests are UTC, so that date words can be worked out by hand.
inline void use_utc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

// Seconds since the epoch of a UTC date and time.
inline std::time_t utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

class TempTree {
 public:
  TempTree() {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/quarlix-tree-XXXXXX";
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    root_ = t;
    chmod(root_.c_str(), 0755);  // an unprivileged user must be able to walk it
  }
  ~TempTree() {
    const std::string q = "'" + root_ + "'";
    std::system(("chmod -R u+rwx " + q + " 2>/dev/null; rm -rf " + q).c_str());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

  void dir(const std::string& rel, mode_t mode = 0755) const {
    if (mkdir(path(rel).c_str(), 0755) != 0) throw std::runtime_error("mkdir " + rel);
    if (mode != 0755) chmod(path(rel).c_str(), mode);
  }
  // A sparse file of `size` bytes, last written at `mtime` (0: now).
  void file(const std::string& rel, long long size, std::time_t mtime = 0, mode_t mode = 0644) const {
    const int fd = open(path(rel).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("file " + rel);
    close(fd);
    if (mtime) stamp(rel, mtime);
    if (mode != 0644) chmod(path(rel).c_str(), mode);
  }
  void stamp(const std::string& rel, std::time_t mtime) const {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  void hardlink(const std::string& existing, const std::string& rel) const {
    if (link(path(existing).c_str(), path(rel).c_str()) != 0) throw std::runtime_error("link " + rel);
  }
  void symlink_to(const std::string& target, const std::string& rel) const {
    if (symlink(target.c_str(), path(rel).c_str()) != 0) throw std::runtime_error("symlink " + rel);
  }
  void fifo(const std::string& rel) const {
    if (mkfifo(path(rel).c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + rel);
  }

 private:
  std::string root_;
};

}  // namespace testing_tree
