/*
 * Turns a path into an open descriptor, either the target itself or a temporary in the target's
 * folder, and sends the export's bytes there. open() makes that choice once and records it in
 * folder_fd_, which write() and discard() share with commit(): -1 means there is nothing to rename
 * or unlink. The order is open, any number of writes, then one commit; after commit() or discard()
 * fd_ is -1, so further writes fail with EBADF. Destruction without a commit discards.
 */
#include "dos/export/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "machine/output_descriptor.h"
#include "machine/printable.h"

namespace pc::dos::du_export {
namespace {

std::string cannot_write(const std::string& path, std::string_view why) {
  return "cannot write the export " + printable(path) + " (QUARLIX_EXPORT): " + std::string(why);
}

// A failed lookup counts as no link, so a name that does not exist yet passes.
bool is_link(int folder_fd, const std::string& name) {
  struct stat there {};
  return fstatat(folder_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(there.st_mode);
}

// Creates a temporary file in the folder that no other file had: hidden, and short enough for any
// file system beside any name.
int create_temporary(int folder_fd, std::string& name) {
  // With process 4120 the first name is ".quarlix-export-4120-1.tmp"; each attempt takes the next
  // number, also across calls.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".quarlix-export-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
    const int fd = openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; other errors return at once, with errno left
    // for the caller's message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

std::unique_ptr<ExportFile> ExportFile::open(const std::string& path, std::string& error) {
  if (const std::optional<int> descriptor = output_descriptor(path)) {
    const int fd = own_writable_copy(*descriptor);
    if (fd < 0) {
      error = cannot_write(path, writable_copy_error(*descriptor));
      return nullptr;
    }
    return std::unique_ptr<ExportFile>(new ExportFile(path, fd, -1, {}));
  }
  struct stat there {};
  // A failed lstat is treated as "no such file"; if the folder is the cause, opening it below
  // reports why.
  const bool exists = lstat(path.c_str(), &there) == 0;
  if (exists && S_ISLNK(there.st_mode)) {
    error = cannot_write(path, "it is a symbolic link");
    return nullptr;
  }
  if (exists && S_ISDIR(there.st_mode)) {
    error = cannot_write(path, "it is a directory");
    return nullptr;
  }
  if (exists && !S_ISREG(there.st_mode)) {  // a device or a pipe: written as it is
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = cannot_write(path, std::strerror(errno));
      return nullptr;
    }
    return std::unique_ptr<ExportFile>(new ExportFile(path, fd, -1, {}));
  }
  const std::size_t cut = path.rfind('/');
  // "a.json" gives folder ".", "/a.json" gives "/", and "out/a.json" gives "out".
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // Held open until destruction, so creating, renaming and removing act on this same folder even
  // if its path changes meanwhile.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    error = cannot_write(path, std::strerror(errno));
    return nullptr;
  }
  std::string temporary;
  const int fd = create_temporary(folder_fd, temporary);
  if (fd < 0) {
    error = cannot_write(path, std::strerror(errno));
    ::close(folder_fd);
    return nullptr;
  }
  auto file = std::unique_ptr<ExportFile>(new ExportFile(path, fd, folder_fd, temporary));
  file->final_name_ = name;
  return file;
}

ExportFile::ExportFile(std::string path, int fd, int folder_fd, std::string temporary)
    : path_(std::move(path)), fd_(fd), folder_fd_(folder_fd), temporary_(std::move(temporary)) {}

ExportFile::~ExportFile() {
  // Must precede closing the folder, since unlinkat needs its descriptor.
  discard();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

bool ExportFile::fail(int error_number) {
  error_ = cannot_write(path_, std::strerror(error_number));
  return false;
}

#ifdef __EMSCRIPTEN__
bool ExportFile::make_room(std::size_t more) {
  if (folder_fd_ < 0 || written_ + more <= room_) return true;  // a device is written as it is
  // From no room, a write of 100 bytes reserves 100; 50 more need 150, so max(150, 200) reserves
  // 200.
  const std::size_t room = std::max(written_ + more, 2 * room_);
  const int status = posix_fallocate(fd_, 0, static_cast<off_t>(room));
  // posix_fallocate returns its error number instead of setting errno.
  if (status != 0) return fail(status);
  room_ = room;
  return true;
}
#endif

bool ExportFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail(EBADF);
#ifdef __EMSCRIPTEN__
  if (!make_room(bytes.size())) return false;
  written_ += bytes.size();
#endif
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so it is reported as EIO rather than retried forever.
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ExportFile::commit() {
  if (fd_ < 0) return fail(EBADF);
#ifdef __EMSCRIPTEN__
  // The reserved room counts in the file's length, so the unused tail has to go before the rename.
  if (room_ > written_ && ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
    const int error_number = errno;
    discard();
    return fail(error_number);
  }
#endif
  const int fd = fd_;
  // Cleared before closing, so that discard() cannot close the same number again, even when close
  // fails.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    // Saved first, because the calls in discard() may overwrite errno.
    const int error_number = errno;
    discard();
    return fail(error_number);
  }
  if (folder_fd_ < 0) return true;  // written in place
  // The rename would replace a link rather than follow it; still, a link put there meanwhile is
  // not the file the user named, and it stays as it is.
  if (is_link(folder_fd_, final_name_)) {
    discard();
    error_ = cannot_write(path_, "it is a symbolic link");
    return false;
  }
  if (renameat(folder_fd_, temporary_.c_str(), folder_fd_, final_name_.c_str()) != 0) {
    const int error_number = errno;
    discard();
    return fail(error_number);
  }
  // The temporary's name no longer exists; forgetting it keeps the destructor from unlinking it.
  temporary_.clear();
  return true;
}

// For output written in place this only closes the descriptor; bytes already written stay.
void ExportFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (folder_fd_ >= 0 && !temporary_.empty()) {
    unlinkat(folder_fd_, temporary_.c_str(), 0);
    temporary_.clear();
  }
}

}  // namespace pc::dos::du_export
