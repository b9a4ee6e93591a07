// libFuzzer target over the FAT image reader: any bytes as a disk image, opened, its free space
// counted and its whole tree walked (with a bound).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/fat/fat_drive.h"
#include "walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto drive = pc::dos::open_fat_image_bytes(std::vector<std::uint8_t>(data, data + size), error);
  if (!drive) {
    // A refused image always says why, on one line.
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  pc::dos::FreeSpace space = drive->free_space();
  if (space.avail_clusters > space.total_clusters || space.bytes_per_sector == 0 ||
      space.sectors_per_cluster == 0)
    __builtin_trap();
  fat_test::walk_tree(*drive, 256, 32);
  return 0;
}
