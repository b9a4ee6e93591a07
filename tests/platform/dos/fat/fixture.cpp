/*
 * Makes FAT disk images with shell tools and gives tests their paths, then reads, searches and
 * patches the image bytes directly. Commands go through run, and the files they make go into one
 * scratch folder that lasts as long as the program. Images that are costly to build are kept in
 * function-local statics, and tests that write get numbered copies. Fat32Volume works in memory
 * instead: it loads a blank volume and links directory clusters by hand through the FAT.
 */
#include "fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <stdexcept>

namespace fat_test {
namespace {

// Exported, so the settings reach each program of a compound command, not just the first.
const std::string kEnvironment = "export TZ=UTC MTOOLS_SKIP_CHECK=1 PATH=\"$PATH:/usr/sbin:/sbin\"; ";

// A folder for the run's images, removed when the test program ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarlix-fat-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

ScratchFolder& scratch() {
  static ScratchFolder folder;
  return folder;
}

}  // namespace

// Empty if the pipe can't be opened. The exit status is not reported, so callers judge by the
// output or by the file a command should have made.
std::string run(const std::string& command) {
  std::string full = kEnvironment + command;
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  pclose(pipe);
  return out;
}

bool tools_present() {
  static const bool present =
      run("for t in mkfs.fat fsck.fat mmd mcopy mattrib mdel mdu; do command -v $t >/dev/null || "
          "echo missing; done")
          .empty();
  return present;
}

std::string fixture_image(const std::string& format) {
  static std::map<std::string, std::string> built;
  // An empty path marks a format as not built yet; it is set only once the file exists, so a call
  // after a failed build tries again.
  auto& image = built[format];
  if (image.empty()) {
    std::string path = (scratch().path() / (format + ".img")).string();
    std::string output =
        run("bash '" QUARLIX_FAT_FIXTURE_SCRIPT "' " + format + " '" + path + "' 2>&1");
    if (!std::filesystem::exists(path))
      throw std::runtime_error("building the " + format + " fixture failed: " + output);
    image = path;
  }
  return image;
}

std::string fixture_copy(const std::string& format) {
  // One counter serves all formats (fat12-1.img, then fat16-2.img); copy_file throws if its target
  // exists, so names must not repeat.
  static int copies = 0;
  auto copy = scratch().path() / (format + "-" + std::to_string(++copies) + ".img");
  std::filesystem::copy_file(fixture_image(format), copy);
  return copy.string();
}

std::string fixture_with_big_directory() {
  static const std::string built = [] {
    const std::string image = fixture_copy("fat16");
    const std::string files = scratch_path("big-files");
    // seq -w pads to two digits, so the sorted glob hands mcopy the files in numeric order.
    run("mkdir -p '" + files + "' && cd '" + files + "' && for i in $(seq -w 1 64); do printf x > F$i.TXT; done && " +
        "mmd -i '" + image + "' ::/BIG && mcopy -i '" + image + "' F*.TXT ::/BIG/");
    return image;
  }();
  static int copies = 0;
  const std::string copy = scratch_path("big-" + std::to_string(++copies) + ".img");
  std::filesystem::copy_file(built, copy);
  return copy;
}

std::string scratch_path(const std::string& name) { return (scratch().path() / name).string(); }

std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t offset,
                                     std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  // Shorter than asked when the file ends early, and empty when it can't be opened.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void patch(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // Opening for both input and output keeps the existing contents; output alone would truncate the
  // file.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("patching " + path + " failed");
}

Layout layout_of(const std::string& path) {
  auto boot = read_bytes(path, 0, 512);
  Layout layout;
  std::uint64_t sector = le16(boot, 0x0B);
  layout.cluster_bytes = sector * boot.at(0x0D);
  layout.root_entries = le16(boot, 0x11);
  layout.fat = le16(boot, 0x0E) * sector;
  layout.root = layout.fat + std::uint64_t{boot.at(0x10)} * le16(boot, 0x16) * sector;
  // Rounds the root directory up to whole sectors: with 512-byte sectors, 16 entries take 512
  // bytes, and 17 (544 bytes) take 1,024.
  layout.data = layout.root + (layout.root_entries * 32 + sector - 1) / sector * sector;
  return layout;
}

std::size_t find_bytes(const std::vector<std::uint8_t>& haystack, const std::string& needle,
                       std::size_t from) {
  if (needle.empty() || haystack.size() < needle.size()) return std::string::npos;
  // Adding on the left avoids an unsigned subtraction that could wrap, and a start past the end
  // finds nothing.
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<long>(i),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
      return i;
  return std::string::npos;
}

Fat32Volume::Fat32Volume() {
  static const std::string image = [] {
    std::string path = scratch_path("empty-fat32.img");
    run("mkfs.fat -C --invariant -F 32 -S 512 -s 1 '" + path + "' 34000 >/dev/null");
    return path;
  }();
  // Each object gets its own bytes, so tests can't disturb one another through the shared image
  // file.
  bytes = read_bytes(image, 0, std::filesystem::file_size(image));
  if (bytes.size() < 512) throw std::runtime_error("mkfs.fat made no FAT32 image");
  fat_ = std::uint64_t{le16(bytes, 0x0E)} * 512;
  fats_ = bytes.at(0x10);
  fat_bytes_ = (std::uint64_t{le16(bytes, 0x24)} | std::uint64_t{le16(bytes, 0x26)} << 16) * 512;
  data_ = fat_ + fats_ * fat_bytes_;
}

void Fat32Volume::set_fat(std::uint32_t cluster, std::uint32_t value) {
  // Each FAT copy gets the same entry, four bytes per cluster, so the copies stay identical.
  for (unsigned copy = 0; copy < fats_; ++copy) put32(bytes, fat_ + copy * fat_bytes_ + cluster * 4, value);
}

std::uint32_t Fat32Volume::take_cluster() {
  set_fat(next_free_, 0x0FFFFFFF);
  return next_free_++;
}

// The first cluster must already end a chain, as the root or one from take_cluster does; entries
// are written from its first slot, over what was there.
void Fat32Volume::write_directory(std::uint32_t first, const std::vector<Dirent>& entries) {
  constexpr std::size_t kSlots = kClusterBytes / 32;
  std::uint32_t cluster = first;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // With 16 slots a cluster, entry 16 links a second cluster and lands in its slot 0; exactly 16
    // entries link none.
    if (i > 0 && i % kSlots == 0) {
      const std::uint32_t next = take_cluster();
      set_fat(cluster, next);
      cluster = next;
    }
    const std::size_t at = data_ + (cluster - 2) * std::uint64_t{kClusterBytes} + i % kSlots * 32;
    const Dirent& e = entries[i];
    // Copies eleven bytes whatever the string's length, so names must come padded with blanks.
    std::copy_n(e.name.begin(), 11, bytes.begin() + static_cast<long>(at));
    bytes.at(at + 11) = e.attrib;
    put16(bytes, at + 20, e.cluster >> 16);
    put16(bytes, at + 26, e.cluster & 0xFFFF);
    put32(bytes, at + 28, e.size);
  }
}

}  // namespace fat_test
