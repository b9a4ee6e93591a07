#include "dos/drive_table.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <dirent.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "dos/export/export_drive.h"
#include "dos/export/export_set.h"
#include "dos/fat/fat_drive.h"
#ifndef __EMSCRIPTEN__
#include "dos/folder_drive.h"
#endif
#include "machine/machine.h"
#include "machine/printable.h"
#include "machine/process_end.h"

namespace pc::dos {
namespace {

// Never destroyed: when the process ends, the drive (for a big tree, hundreds of thousands of
// records) is left for the system to take back with the process, since freeing it piece by piece
// would only hold up the exit. Its threads have been stopped by its end step by then.
std::unique_ptr<CurrentDrive>& slot() {
  static auto* const current = new std::unique_ptr<CurrentDrive>;
  return *current;
}

// A host folder behind the drive, its directory search reading ahead. A web page has no threads
// to read ahead with and no folders but the files it was given, so there it is refused, as is
// the current directory's file system when no drive is named.
std::unique_ptr<Drive> open_folder(const std::string& path, const ReadAheadOptions* read_ahead,
                                   std::string& why) {
#ifdef __EMSCRIPTEN__
  (void)path;
  (void)read_ahead;
  why = "a folder cannot be a drive in the browser";
  return nullptr;
#else
  return FolderDrive::open(path, read_ahead ? *read_ahead : default_read_ahead_options(), why);
#endif
}

#ifdef __EMSCRIPTEN__
// Several files the page was given, as one drive: the page puts each in a folder of its own below
// the drive's folder (two may have the same name), the folders named so that they sort in the
// order of the files. The files, in that order; none when `folder` is not such a folder.
std::vector<std::string> page_export_paths(const std::string& folder) {
  const auto entries = [](const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
      }
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> paths;
  for (const std::string& sub : entries(folder)) {
    for (const std::string& name : entries(folder + "/" + sub)) paths.push_back(folder + "/" + sub + "/" + name);
  }
  return paths;
}
#endif

// An export that cannot be written ends the run, unless nobody asked for it (the page's own):
// then the line is said and the scan goes on without it.
void export_failed(CurrentDrive& drive, const std::string& why) {
  if (!Machine::instance().settings().export_optional) end_process(exit_status::output_failed, why);
  std::fprintf(stderr, "quarlix: %s\n", printable(why).c_str());
  drive.export_end_step.reset();
  drive.exporter.reset();
}

}  // namespace

bool mount_drive(const std::string& setting, std::string& error, const ReadAheadOptions* read_ahead) {
  auto d = std::make_unique<CurrentDrive>();
  std::string path = setting;
  const bool letter_given = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  if (letter_given) {
    d->number = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    path.erase(0, 2);
  }
  const char letter = static_cast<char>('A' + d->number);
  if (path.empty()) {
#ifdef __EMSCRIPTEN__
    error = std::string("drive ") + letter + ": no disk image or export was given";
    return false;
#else
    path = mount_point_of(".");
    if (path.empty()) {
      error = std::string("drive ") + letter + ": cannot find the file system of the current directory: " +
              std::strerror(errno);
      return false;
    }
#endif
  }
  d->folder = path;
  std::string why;
  struct stat st;
  // A pattern, or in the browser the several files the page was given: every one must be an
  // export, and a failure names the file (or the pattern that matched none) itself.
  std::vector<std::string> given;
#ifdef __EMSCRIPTEN__
  given = page_export_paths(path);
#endif
  const bool several = !given.empty() || (path != "-" && is_export_pattern(path));
  if (several) {
    d->drive = make_export_set_drive(given.empty() ? open_exports(path, why) : load_exports(given, why));
  } else if (path == "-") {
    d->drive = open_export(path, why);
  } else if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISFIFO(st.st_mode) || (S_ISREG(st.st_mode) && is_export_file(path))) {
    d->drive = open_export(path, why);
  } else if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
    d->drive = open_fat_image(path, why);
    if (!d->drive && S_ISREG(st.st_mode)) why = "not a FAT disk image (" + why + ") nor a disk-usage export";
  } else if (S_ISDIR(st.st_mode)) {
    d->drive = open_folder(path, read_ahead, why);
  } else {
    why = "neither a folder nor a disk image nor a disk-usage export";
  }
  if (!d->drive) {
    error = std::string("drive ") + letter + ": " + (several ? why : "cannot open \"" + printable(path) + "\": " + why);
    return false;
  }
  if (!letter_given && d->drive->recorded_number() >= 0) d->number = d->drive->recorded_number();
  slot() = std::move(d);
  // However the process ends, the drive's background work stops first: its threads are joined
  // while everything they use still exists.
  slot()->end_step = std::make_unique<EndStep>([](int) { stop_current_drive(); });
  return true;
}

void unmount_drive() { slot().reset(); }

void stop_current_drive() {
  if (slot()) slot()->drive->stop();
}

bool start_export(const std::string& path, std::string& error) {
  CurrentDrive& d = *slot();
  du_export::DriveFacts facts;
  facts.number = d.number;
  const std::string& root = Machine::instance().settings().export_root;
  facts.root_name = root.empty() ? d.folder : root;
  facts.space = d.drive->free_space();
  facts.scanned = std::time(nullptr);
  d.exporter = du_export::open_export_writer(path, facts, error);
  if (!d.exporter) return false;
  // A run that ends before the scan is complete leaves no export behind.
  d.export_end_step = std::make_unique<EndStep>([](int) {
    if (slot() && slot()->exporter) slot()->exporter->abandon();
  });
  return true;
}

void export_listing(CurrentDrive& drive, std::string_view dir, const Listing& listing, unsigned attrib) {
  if (!drive.exporter->listed(dir, listing, attrib)) export_failed(drive, drive.exporter->error());
}

CurrentDrive& current_drive() {
  if (!slot()) {
    const Settings& settings = Machine::instance().settings();
    std::string error;
    if (!mount_drive(settings.drive, error)) {
      end_process(1, error);
    }
    if (!settings.export_path.empty() && !start_export(settings.export_path, error)) export_failed(*slot(), error);
  }
  return *slot();
}

}  // namespace pc::dos
