// The bytes of a disk-usage export: a file or standard input, plain JSON or compressed with gzip
// or zstd, told apart by their first bytes rather than by the file name. Compressed input is
// decompressed on a thread of its own, a few chunks ahead of the reader, so that decompressing
// and parsing run side by side; memory held ahead is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pc::dos::du_export {

enum class Compression { none, gzip, zstd };

// What the first bytes of a file say it is: an export (plain JSON starts with "[" after any
// blanks; gzip and zstd by their magic numbers), or not (false).
bool looks_like_export(std::span<const unsigned char> head, Compression& compression);

class ExportInput {
 public:
  virtual ~ExportInput() = default;
  // Fills `out` with the next bytes of JSON text, as many as there are up to its size; 0 at the
  // end of the input or after a failure, which error() then names.
  virtual std::size_t read(std::span<char> out) = 0;
  const std::string& error() const { return error_; }
  // After the text was found malformed: whether the compressed data is damaged further on, which
  // would explain it. Reads ahead a bounded amount; error() then names the damage.
  virtual bool damaged_later() { return false; }
  // The file's last modification time (for standard input: when it was opened).
  std::time_t modified() const { return modified_; }

  // Plain text in a regular file can also be read at any offset, so that parts of it are parsed
  // side by side: its size in bytes, or 0 when the input is read front to back only.
  virtual std::uint64_t random_access_size() const { return 0; }
  // Fills all of `out` with the text from `offset` on, without moving the front-to-back reading;
  // false on a read error or past the end.
  virtual bool read_at(std::uint64_t /*offset*/, std::span<char> /*out*/) const { return false; }

 protected:
  std::string error_;
  std::time_t modified_ = 0;
};

// Bytes in memory as an input, read front to back or at offsets. The bytes must outlive it.
class MemoryInput : public ExportInput {
 public:
  explicit MemoryInput(std::string_view bytes) : whole_(bytes), rest_(bytes) {}
  std::size_t read(std::span<char> out) override;
  std::uint64_t random_access_size() const override { return whole_.size(); }
  bool read_at(std::uint64_t offset, std::span<char> out) const override;

 private:
  std::string_view whole_;
  std::string_view rest_;  // what read() has not given yet
};

// Opens `path` ("-": standard input). On failure returns null with the reason in `error`; input
// that is neither JSON nor gzip nor zstd is refused here.
std::unique_ptr<ExportInput> open_export_input(const std::string& path, std::string& error);

}  // namespace pc::dos::du_export
