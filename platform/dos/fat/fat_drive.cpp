// Being written.
#include "dos/fat/fat_drive.h"

namespace pc::dos {
std::unique_ptr<Drive> open_fat_image(const std::string&, std::string& error) {
  error = "disk images are not supported yet";
  return nullptr;
}
}  // namespace pc::dos
