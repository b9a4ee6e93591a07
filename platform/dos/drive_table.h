// The drive table: which drive is current and what stands behind it.
//
// The current drive is named by QUARLIX_DRIVE: a folder, a FAT disk image, a disk-usage export or a
// pattern of exports (export_set.h), with an optional "X:" in front for its letter (C when left
// out). Without it, the file system that holds the current directory is the drive, from its mount
// point. It is opened at the first DOS call; a drive that cannot be opened ends the process there
// with a line naming it and the reason, status 1.
#pragma once

#include <memory>
#include <string>

#include "dos/drive.h"
#include "dos/export/export_writer.h"
#include "dos/read_ahead/options.h"
#include "machine/process_end.h"

namespace pc::dos {

struct CurrentDrive {
  int number = 2;      // 0 for A, 1 for B, 2 for C, ...
  std::string folder;  // the folder or image as named
  std::unique_ptr<Drive> drive;
  std::unique_ptr<EndStep> end_step;  // stops the drive's background work as the process ends
  // The export the scan writes (QUARLIX_EXPORT), and what gives it up when the run ends first.
  std::unique_ptr<du_export::ExportWriter> exporter;
  std::unique_ptr<EndStep> export_end_step;
};

// Makes the drive that `setting` names (QUARLIX_DRIVE's form; empty: the current directory's file
// system) current, replacing the one before. Folders read ahead with `read_ahead`, or with the
// default pool when it is null. On failure the current drive is unchanged and `error` holds a
// line for the user.
bool mount_drive(const std::string& setting, std::string& error, const ReadAheadOptions* read_ahead = nullptr);
// Releases the current drive (its threads and descriptors); the next DOS call mounts it anew.
void unmount_drive();
// Stops the current drive's background work, if a drive is mounted (Drive::stop): for the exit
// paths, so that no thread of the drive outlives the program's last step.
void stop_current_drive();
// The current drive, mounted from the machine's settings on first use; with QUARLIX_EXPORT set, its
// scan is written as an export (dos/export/export_writer.h), and an export that cannot be written
// ends the process with a line saying why, status 5 (with QUARLIX_EXPORT_OPTIONAL, the line is
// said and the run goes on without the export).
CurrentDrive& current_drive();
// Starts writing the export at `path` of the current drive's scan. False when it cannot be
// written, with a line for the user in `error`.
bool start_export(const std::string& path, std::string& error);
// Hands the directory search's listing of `dir` to the current drive's export; a write that fails
// ends the process as current_drive() says.
void export_listing(CurrentDrive& drive, std::string_view dir, const Listing& listing, unsigned attrib);

}  // namespace pc::dos
