// The bytes of a disk image: a file read with pread, or a buffer in memory. Reads are
// independent of each other, so several threads may read one image at the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pc::dos::fat {

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` from byte `offset`; false when any of it lies past the end or cannot be read.
  virtual bool read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Opens `path` read-only; null with the reason in `error` when it cannot be opened.
std::unique_ptr<ImageSource> open_image_file(const std::string& path, std::string& error);
std::unique_ptr<ImageSource> image_from_bytes(std::vector<std::uint8_t> bytes);

}  // namespace pc::dos::fat
