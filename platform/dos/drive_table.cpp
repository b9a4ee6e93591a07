#include "dos/drive_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/fat/fat_drive.h"
#include "dos/host_folder.h"
#include "machine/machine.h"

namespace pc::dos {
namespace {

std::unique_ptr<CurrentDrive>& slot() {
  static std::unique_ptr<CurrentDrive> current;
  return current;
}

// Reads the directory search's listings through the Drive interface (disk images).
class DriveSource final : public DirectorySource {
 public:
  explicit DriveSource(Drive& drive) : drive_(drive) {}
  PackedListing list(std::string_view dir) override {
    std::vector<std::string> components;
    while (!dir.empty()) {
      const std::size_t cut = dir.find('\\');
      components.emplace_back(dir.substr(0, cut));
      dir = cut == std::string_view::npos ? std::string_view() : dir.substr(cut + 1);
    }
    return pack(drive_.list(components));
  }

 private:
  Drive& drive_;
};

}  // namespace

bool mount_drive(const std::string& setting, std::string& error, const ReadAheadOptions* read_ahead) {
  auto d = std::make_unique<CurrentDrive>();
  std::string path = setting;
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    d->number = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    path.erase(0, 2);
  }
  const char letter = static_cast<char>('A' + d->number);
  if (path.empty()) {
    path = mount_point_of(".");
    if (path.empty()) {
      error = std::string("drive ") + letter + ": cannot find the file system of the current directory: " +
              std::strerror(errno);
      return false;
    }
  }
  d->folder = path;
  std::string why;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    d->drive = open_fat_image(path, why);
    if (d->drive) d->source = std::make_unique<DriveSource>(*d->drive);
  } else if (S_ISDIR(st.st_mode)) {
    auto folder = HostFolderDrive::open(path, why);
    if (folder) {
      const int root = folder->duplicate_root();
      if (root < 0) {
        why = std::strerror(errno);
      } else {
        ReadAheadOptions options;
        options.workers = default_read_ahead_workers();
        d->source = std::make_unique<ReadAhead>(root, read_ahead ? *read_ahead : options);
        d->drive = std::move(folder);
      }
    }
  } else {
    why = "neither a folder nor a disk image";
  }
  if (!d->drive || !d->source) {
    error = std::string("drive ") + letter + ": cannot open \"" + path + "\": " + why;
    return false;
  }
  slot() = std::move(d);
  return true;
}

void unmount_drive() { slot().reset(); }

CurrentDrive& current_drive() {
  if (!slot()) {
    std::string error;
    if (!mount_drive(Machine::instance().settings().drive, error)) {
      std::fprintf(stderr, "quarlix: %s\n", error.c_str());
      std::fflush(stderr);
      std::exit(1);
    }
  }
  return *slot();
}

}  // namespace pc::dos
