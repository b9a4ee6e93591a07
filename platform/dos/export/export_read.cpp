/*
 * Tries reading in parts first and falls back to one sequential read, which alone supplies the
 * error text.
 */
#include "dos/export/export_read.h"

#include <new>

#include "dos/export/export_loader.h"
#include "dos/export/export_parts.h"

namespace pc::dos::du_export {

std::unique_ptr<ExportTree> load_export(ExportInput& input, std::time_t fallback_time, std::string& error,
                                        std::size_t part_bytes, std::size_t readers) {
  try {
    // Null is no refusal here: the parts leave `error` unset and never call input.read(), so the
    // sequential read below still gets the text from its start.
    if (auto tree = load_in_parts(input, fallback_time, part_bytes, readers)) return tree;
  } catch (const std::bad_alloc&) {
    // Read front to back, which says so if memory is short there as well.
  }
  return load_front_to_back(input, fallback_time, error);
}

std::unique_ptr<ExportTree> load_export_directories(ExportInput& input, std::time_t fallback_time, std::string& error,
                                                    const ExportTree::FileSink& sink) {
  // A part's loader takes no sink, so reading in parts is not tried.
  return load_front_to_back(input, fallback_time, error, &sink);
}

}  // namespace pc::dos::du_export
