// Several disk-usage exports as one drive: the scans of many machines, gathered as files and named
// by a pattern (`scans/*.json.zst`) or given one by one, read side by side and shown under one
// root with a directory per export.
//
// Each export's directory holds that export's tree exactly as the export alone would be the drive
// (export_drive.h): sizes, dates, attributes and unreadable directories alike. Files with several
// links count once within their export and never across exports, since two machines' inode numbers
// say nothing about each other. A directory's name is its file's name with the `.json`, `.gz` and
// `.zst` endings taken off; a name that repeats one before it gets a numeric tail on its first
// part, as a FAT repair tool renames a repeated entry (`web.json`, `old/web.json.gz`: `web`,
// `web~1`). The root's date is the newest of its directories'. Nothing is free on the drive.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/drive.h"
#include "dos/export/export_tree.h"

namespace pc::dos {

// Whether a drive setting is a pattern of exports: it holds '*', '?' or '[' and names no file that
// exists (a file whose name holds those characters is that file).
bool is_export_pattern(const std::string& path);

// The paths a pattern matches by glob(3)'s rules, sorted by their bytes; empty when none does.
std::vector<std::string> expand_export_pattern(const std::string& pattern);

// The directory names of the exports at `paths`, in the same order (see above).
std::vector<std::string> export_directory_names(const std::vector<std::string>& paths);

struct NamedExport {
  std::string path;  // the file it was read from
  std::string name;  // its directory's name (export_directory_names)
  std::unique_ptr<du_export::ExportTree> tree;
};

// Reads the exports at `paths` side by side, as many at once as there are cores and each as it
// would be read alone (sharing the cores among those read at once). On failure returns nothing
// and puts in `error` a line naming the first of the paths, in their order, that is a folder, no
// export or a damaged one: `cannot open "PATH": REASON`.
std::vector<NamedExport> load_exports(const std::vector<std::string>& paths, std::string& error);

// What a setting that names exports stands for, read whole: a pattern (is_export_pattern) is
// expanded and every match read; anything else is read as the one export it names. On failure
// returns nothing with a line in `error`: `no file matches "PATTERN"`, or load_exports's.
std::vector<NamedExport> open_exports(const std::string& path_or_pattern, std::string& error);

// The drive of loaded exports: one export is the drive by itself; two or more are a directory
// each under a common root. Null for none.
std::unique_ptr<Drive> make_export_set_drive(std::vector<NamedExport> exports);

}  // namespace pc::dos
