// libFuzzer target over the export reader: any bytes as an export, read into a drive whose
// whole tree is then walked (with a bound). Bytes that begin as gzip or zstd data go through a
// file, so that the decompressing input is fuzzed as well.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/export/export_drive.h"
#include "dos/export/export_input.h"

namespace {

std::unique_ptr<pc::dos::Drive> open_through_file(std::string_view bytes, std::string& error) {
  const int fd = memfd_create("export", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  auto drive = written ? pc::dos::open_export("/proc/self/fd/" + std::to_string(fd), error) : nullptr;
  close(fd);
  if (!written) error = "not written";
  return drive;
}

// Lists every directory reachable from the root, at most `budget` of them.
void walk(pc::dos::Drive& drive, std::size_t budget) {
  std::vector<std::string> pending{""};
  while (!pending.empty() && budget-- > 0) {
    const std::string dir = pending.back();
    pending.pop_back();
    const pc::dos::Listing listing = drive.list(dir);
    if (!listing.readable) __builtin_trap();  // every directory the tree lists can be listed
    for (const pc::dos::Entry& e : listing.entries) {
      const std::string_view name = listing.name(e);
      if (!(e.attrib & _A_SUBDIR) || name == "." || name == "..") continue;
      pending.push_back(dir.empty() ? std::string(name) : dir + "\\" + std::string(name));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pc::dos::du_export::Compression compression = pc::dos::du_export::Compression::none;
  const bool compressed = pc::dos::du_export::looks_like_export({data, size}, compression) &&
                          compression != pc::dos::du_export::Compression::none;
  std::string error;
  auto drive = compressed ? open_through_file(bytes, error) : pc::dos::open_export_bytes(bytes, 0, error);
  if (!drive) {
    // A refused export always says why, on one line.
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  // The drive Quarlix recorded is a drive the program can chart; any other export is exactly as
  // large as its tree, on 512-byte clusters.
  const pc::dos::FreeSpace space = drive->free_space();
  if (drive->recorded_number() >= 0) {
    if (space.bytes_per_sector == 0 || space.sectors_per_cluster == 0 || space.avail_clusters > space.total_clusters)
      __builtin_trap();
  } else if (space.avail_clusters != 0 || space.bytes_per_sector != 512 || space.sectors_per_cluster != 1) {
    __builtin_trap();
  }
  walk(*drive, 512);
  return 0;
}
