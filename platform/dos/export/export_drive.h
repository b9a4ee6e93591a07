// A disk-usage export (ncdu's or gdu's JSON file, plain, gzip or zstd) as a drive: the export's top
// directory is the root, its nested arrays are directories and its objects files (export_tree.h
// says what each entry becomes). The whole export is read when the drive is opened.
//
// The drive's clusters are 512 bytes, so a measured disk usage is shown as it was measured. An
// export records no free space: the drive is exactly as large as its tree, with nothing free.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "dos/drive.h"

namespace pc::dos {

namespace du_export {
class ExportTree;
}

// Reads the export at `path` ("-": standard input). On failure returns null and puts a one-line
// reason in `error`.
std::unique_ptr<Drive> open_export(const std::string& path, std::string& error);
// The tree of the export at `path`, read as open_export reads it; `threads` (0: as many as there
// are cores, up to the reader's own bound) is how many may read a large plain file's parts.
std::unique_ptr<du_export::ExportTree> load_export_tree(const std::string& path, std::string& error,
                                                        std::size_t threads = 0);
// The drive of a tree read already; null for null.
std::unique_ptr<Drive> make_export_drive(std::unique_ptr<du_export::ExportTree> tree);
// The same from bytes in memory, dated `fallback_time` where the export gives no date.
std::unique_ptr<Drive> open_export_bytes(std::string_view bytes, std::time_t fallback_time, std::string& error);

// Whether the file at `path` begins as an export does (its first bytes, whatever its name).
bool is_export_file(const std::string& path);

}  // namespace pc::dos
