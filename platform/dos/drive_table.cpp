#include "dos/drive_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/export/export_drive.h"
#include "dos/fat/fat_drive.h"
#include "dos/folder_drive.h"
#include "machine/machine.h"

namespace pc::dos {
namespace {

std::unique_ptr<CurrentDrive>& slot() {
  static std::unique_ptr<CurrentDrive> current;
  return current;
}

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
  if (path == "-") {
    d->drive = open_export(path, why);
  } else if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISFIFO(st.st_mode) || (S_ISREG(st.st_mode) && is_export_file(path))) {
    d->drive = open_export(path, why);
  } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    d->drive = open_fat_image(path, why);
    if (!d->drive && S_ISREG(st.st_mode)) why = "not a FAT disk image (" + why + ") nor a disk-usage export";
  } else if (S_ISDIR(st.st_mode)) {
    d->drive = FolderDrive::open(path, read_ahead ? *read_ahead : default_read_ahead_options(), why);
  } else {
    why = "neither a folder nor a disk image nor a disk-usage export";
  }
  if (!d->drive) {
    error = std::string("drive ") + letter + ": cannot open \"" + path + "\": " + why;
    return false;
  }
  slot() = std::move(d);
  return true;
}

void unmount_drive() { slot().reset(); }

void stop_current_drive() {
  if (slot()) slot()->drive->stop();
}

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
