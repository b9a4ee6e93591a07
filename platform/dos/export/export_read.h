// Reading a disk-usage export (the JSON file that ncdu and gdu write with -o) into its tree.
//
// The export is read once, front to back, by a streaming scanner (json_scanner.h) whose events the
// format's rules build the tree from (export_loader.h): no document tree is built and no recursion
// follows the file's nesting, so memory is the tree itself (export_tree.h) and any depth up to
// kMaxDepth loads. A large plain file is read in parts side by side (export_parts.h). Anything
// that is not a well-formed export of format major version 1 is refused with a one-line reason.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include "dos/export/export_tree.h"

namespace pc::dos::du_export {

class ExportInput;

// Reads the whole export from `input`. On failure returns null and puts a one-line reason in
// `error`. When the input allows reading at offsets, parts of it about `part_bytes` long (0: as
// the part plan gives) are read side by side on one thread a core, up to kMaxPartReaders, and at
// most `readers` (0: no other bound); one reads the input front to back.
std::unique_ptr<ExportTree> load_export(ExportInput& input, std::time_t fallback_time, std::string& error,
                                        std::size_t part_bytes = 0, std::size_t readers = 0);
// Reads the whole export front to back as load_export does, but keeps only its directories: every
// file goes to `sink`, so that each directory's entries are its subdirectories alone.
std::unique_ptr<ExportTree> load_export_directories(ExportInput& input, std::time_t fallback_time, std::string& error,
                                                    const ExportTree::FileSink& sink);

}  // namespace pc::dos::du_export
