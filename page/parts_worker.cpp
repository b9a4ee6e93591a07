// The program's export reader for the page's workers: on the page, where a large export's parts
// begin; in a worker, some of those parts, which the page hands to the program (see
// du_export::read_parts in dos/export/part_bytes.h). The export is read at offsets through the page's script.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "dos/export/export_input.h"
#include "dos/export/export_parts.h"
#include "dos/export/part_bytes.h"

namespace {

namespace du_export = pc::dos::du_export;

// Fills `size` bytes at `out` with the file's bytes from `offset` on; 0 when it cannot.
EM_JS(int, quarlix_parts_read_at, (double offset, char* out, int size), {
  var bytes = Module['readFile'](offset, size);
  if (bytes.length != size) return 0;
  HEAPU8.set(bytes, out);
  return 1;
});
// The parts' starts: one found, and, for reading parts, how many there are and each.
EM_JS(void, quarlix_parts_start, (double at), { Module['partStart'](at); });
EM_JS(int, quarlix_parts_start_count, (), { return Module['starts']().length; });
EM_JS(double, quarlix_parts_start_at, (int i), { return Module['starts']()[i]; });
// Hands over part `index`'s bytes (none: the part could not be read as one).
EM_JS(void, quarlix_parts_result, (int index, const char* bytes, int size), {
  Module['partRead'](index, HEAPU8.slice(bytes, bytes + size));
});

class PageFile final : public du_export::ExportInput {
 public:
  explicit PageFile(std::uint64_t size) : size_(size) {}
  std::size_t read(std::span<char>) override { return 0; }
  std::uint64_t random_access_size() const override { return size_; }
  bool read_at(std::uint64_t offset, std::span<char> out) const override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    return quarlix_parts_read_at(static_cast<double>(offset), out.data(), static_cast<int>(out.size())) != 0;
  }

 private:
  const std::uint64_t size_;
};

// A made-up export of `directories` directories of `files` files each, shaped as the scanners
// write them.
std::string made_up_export(int directories, int files) {
  std::string text = "[1,2,{\"progname\":\"quarlix\",\"timestamp\":1700000000},\n[{\"name\":\"/warm\"}";
  for (int d = 0; d < directories; ++d) {
    text += ",\n[{\"name\":\"directory" + std::to_string(d) + "\",\"asize\":4096,\"dsize\":4096,\"ino\":" +
            std::to_string(d) + ",\"mtime\":1600000000}";
    for (int f = 0; f < files; ++f) {
      text += ",\n{\"name\":\"file " + std::to_string(f) + ".dat\",\"asize\":" + std::to_string(f * 977) +
              ",\"dsize\":" + std::to_string(f * 1024) + ",\"ino\":" + std::to_string(d * files + f + 100000) +
              ",\"mtime\":" + std::to_string(1500000000 + f * 86399) + "}";
    }
    text += "]";
  }
  return text + "]]\n";
}

}  // namespace

// The part plan (dos/export/export_parts.h), so that the page cuts an export as the program would:
// how many read parts side by side on a machine of `cores` cores (1: none), and the size of the
// parts that `readers` cut an export of `size` bytes into (0: it is read front to back).
extern "C" EMSCRIPTEN_KEEPALIVE int quarlix_part_readers(int cores) {
  return static_cast<int>(du_export::part_readers(static_cast<std::size_t>(std::max(cores, 1))));
}
extern "C" EMSCRIPTEN_KEEPALIVE double quarlix_part_bytes(double size, int readers) {
  return static_cast<double>(
      du_export::part_bytes_for(static_cast<std::uint64_t>(size), static_cast<std::size_t>(std::max(readers, 0))));
}

// Readies the worker while the page reads the file: the engine compiles code for speed only once
// it has run a while, and only for its next call, and the memory the parts take is grown once.
// So the reader reads a made-up export a few times, in many small parts.
extern "C" EMSCRIPTEN_KEEPALIVE void quarlix_warm_up() {
  const std::string text = made_up_export(200, 20);
  du_export::MemoryInput input(text);
  constexpr std::size_t kPartBytes = 16u << 10;
  const std::vector<std::uint64_t> starts = du_export::part_starts(input, kPartBytes);
  for (int pass = 0; pass < 12; ++pass) du_export::read_parts(input, 0, kPartBytes, starts, 0, 1);
  std::vector<char> room(64u << 20);  // left to the allocator for the parts to come
}

// Where the parts of the export cut into parts of `part_bytes` begin, as far as its bytes have
// arrived: the search goes on from where the last call stopped (an instance plans one export)
// and hands over each start it finds, in order. `size` is the export's size once it has all
// arrived, and larger than any offset until then. Returns whether those were all the starts.
extern "C" EMSCRIPTEN_KEEPALIVE int quarlix_part_starts(double size, int part_bytes) {
  static du_export::PartStartSearch search;
  const PageFile file(static_cast<std::uint64_t>(size));
  const std::size_t known = search.starts.size();
  const bool complete = du_export::continue_part_starts(file, static_cast<std::size_t>(part_bytes), search);
  for (std::size_t i = known; i < search.starts.size(); ++i) quarlix_parts_start(static_cast<double>(search.starts[i]));
  return complete ? 1 : 0;
}

// Reads parts first, first + step, ... of those parts, which begin where quarlix_part_starts
// said, handing each over; returns how many it handed over.
extern "C" EMSCRIPTEN_KEEPALIVE int quarlix_read_parts(double size, double fallback_time, int part_bytes, int first,
                                                       int step) {
  const PageFile file(static_cast<std::uint64_t>(size));
  std::vector<std::uint64_t> starts(static_cast<std::size_t>(quarlix_parts_start_count()));
  for (std::size_t i = 0; i < starts.size(); ++i)
    starts[i] = static_cast<std::uint64_t>(quarlix_parts_start_at(static_cast<int>(i)));
  const std::vector<std::string> parts =
      du_export::read_parts(file, static_cast<std::time_t>(fallback_time), static_cast<std::size_t>(part_bytes), starts,
                            static_cast<std::size_t>(first), static_cast<std::size_t>(step));
  for (std::size_t i = 0; i < parts.size(); ++i)
    quarlix_parts_result(first + static_cast<int>(i) * step, parts[i].data(), static_cast<int>(parts[i].size()));
  return static_cast<int>(parts.size());
}
