/*
 * Gives a disk image one interface over two stores: a descriptor read by position, and a byte
 * vector copied from. Both refuse a range that passes their size before touching data, so a
 * successful read has filled the whole span. Reads change no member, which lets threads share one
 * image.
 */
#include "dos/fat/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pc::dos::fat {
namespace {

class FileImage final : public ImageSource {
 public:
  FileImage(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileImage() override { ::close(fd_); }
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  std::uint64_t size() const override { return size_; }

  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Tested by subtraction because offset + out.size() could wrap. With size_ 1000 and offset
    // 900, a request for 200 bytes fails as 200 > 100; the first test keeps the subtraction from
    // going below zero.
    if (offset > size_ || out.size() > size_ - offset) return false;
    std::size_t done = 0;
    while (done < out.size()) {
      // pread may give fewer bytes than asked, so each turn continues at done. It takes its own
      // position and leaves the descriptor's offset alone.
      ssize_t got = ::pread(fd_, out.data() + done, out.size() - done,
                            static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file shrank under us
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class MemoryImage final : public ImageSource {
 public:
  explicit MemoryImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t size() const override { return bytes_.size(); }

  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ImageSource> open_image_file(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  // lseek rather than fstat: it also gives the size of a block device.
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // The destructor closes fd from here on.
  return std::make_unique<FileImage>(fd, static_cast<std::uint64_t>(end));
}

std::unique_ptr<ImageSource> image_from_bytes(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemoryImage>(std::move(bytes));
}

}  // namespace pc::dos::fat
