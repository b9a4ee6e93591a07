#include "dos/export/export_parts.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "dos/export/export_input.h"

namespace pc::dos::du_export {
namespace {

// The bytes [begin, end) of an input that can be read at offsets, read front to back.
class PartInput final : public ExportInput {
 public:
  PartInput(const ExportInput& whole, std::uint64_t begin, std::uint64_t end) : whole_(whole), at_(begin), end_(end) {}
  std::size_t read(std::span<char> out) override {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), end_ - at_));
    if (n == 0) return 0;
    if (!whole_.read_at(at_, out.first(n))) {
      error_ = "cannot read it";
      at_ = end_;
      return 0;
    }
    at_ += n;
    return n;
  }

 private:
  const ExportInput& whole_;
  std::uint64_t at_, end_;
};

// Where the parts begin: the top directory's first subdirectory, and then at each nominal start
// part_bytes apart, the first `[{"name":` from there on, a directory's array. In well-formed text
// that sequence cannot lie inside a string, whose quotes are all escaped; text that is not
// well-formed is read front to back anyway. The text before the parts, which every reader of
// parts reads as well, is kept short so.
// The search goes on from where `search` stopped: a read that fails (the bytes are not there
// yet) ends it there, the starts found before it final; true once the text's end is reached.
bool search_part_starts(const ExportInput& input, std::uint64_t size, std::uint64_t part_bytes,
                        PartStartSearch& search) {
  static constexpr std::string_view kDirectoryStart = "[{\"name\":";
  constexpr std::size_t kLook = 64u << 10;
  std::vector<char> look(kLook);
  std::vector<std::uint64_t>& starts = search.starts;
  if (!search.begun) {
    // The first one is the top directory's, which the text before the parts holds.
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(kLook, size));
    if (!input.read_at(0, {look.data(), head})) return false;
    const std::size_t top = std::string_view(look.data(), head).find(kDirectoryStart);
    if (top == std::string_view::npos) return false;
    search.begun = true;
    search.nominal = top + 1;
  }
  for (std::uint64_t& nominal = search.nominal; nominal < size;) {
    const std::uint64_t from = starts.empty() ? nominal : std::max(nominal, starts.back() + 1);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kLook, size - from));
    if (!input.read_at(from, {look.data(), n})) return false;
    const std::string_view window(look.data(), n);
    const std::size_t found = window.find(kDirectoryStart);
    if (found != std::string_view::npos) starts.push_back(from + found);
    nominal = found != std::string_view::npos ? std::max(nominal + part_bytes, from + found + 1) : from + n;
  }
  return true;
}

// The same from the beginning. With `complete`, a read that fails ends the search there and the
// starts found before it are given, with *complete false; otherwise such a read gives none.
std::vector<std::uint64_t> all_part_starts(const ExportInput& input, std::uint64_t size, std::uint64_t part_bytes,
                                           bool* complete = nullptr) {
  PartStartSearch search;
  const bool all = search_part_starts(input, size, part_bytes, search);
  if (complete) *complete = all;
  return all || complete ? std::move(search.starts) : std::vector<std::uint64_t>{};
}

}  // namespace

std::size_t part_readers(std::size_t cores) { return std::min(kMaxPartReaders, std::max<std::size_t>(1, cores)); }

std::size_t part_bytes_for(std::uint64_t size, std::size_t readers) {
  if (size < kPartsFrom || readers < 2) return 0;
  return static_cast<std::size_t>(std::max<std::uint64_t>(1u << 20, size / (readers * 4)));
}

std::vector<std::uint64_t> part_starts(const ExportInput& input, std::size_t part_bytes, bool* complete) {
  if (complete) *complete = false;
  const std::uint64_t size = input.random_access_size();
  if (size == 0 || part_bytes == 0) return {};
  return all_part_starts(input, size, part_bytes, complete);
}

bool continue_part_starts(const ExportInput& input, std::size_t part_bytes, PartStartSearch& search) {
  const std::uint64_t size = input.random_access_size();
  if (size == 0 || part_bytes == 0) return false;
  return search_part_starts(input, size, part_bytes, search);
}

void read_part(const ExportInput& input, Part& part, bool last, std::time_t fallback_time,
               const Loader::Surroundings& around, std::atomic<std::size_t>* levels) noexcept {
  try {
    part.piece = std::make_unique<ExportTree>();
    part.loader = std::make_unique<Loader>(*part.piece, fallback_time, around, levels);
    PartInput text(input, part.begin, part.end);
    std::string error;
    bool ended_at_value = false;
    // Each part but the last ends where the next one's directory begins, among a directory's
    // entries; the last ends with the text.
    part.read = scan_into(*part.loader, text, JsonSpan::part, error, &ended_at_value) && ended_at_value != last &&
                part.loader->end_part();
  } catch (...) {
    part.read = false;
  }
}

bool plan_parts(const ExportInput& input, std::size_t part_bytes, Loader& loader, std::vector<Part>& parts,
                Loader::Surroundings& around, const std::vector<std::uint64_t>* known_starts) {
  const std::uint64_t size = input.random_access_size();
  if (size == 0 || part_bytes == 0) return false;
  const std::vector<std::uint64_t> starts = known_starts ? *known_starts : all_part_starts(input, size, part_bytes);
  if (starts.empty() || !std::is_sorted(starts.begin(), starts.end()) || starts.back() >= size) return false;
  {
    PartInput head(input, 0, starts.front());
    std::string error;
    bool ended_at_value = false;
    if (!scan_into(loader, head, JsonSpan::head, error, &ended_at_value) || !ended_at_value) return false;
  }
  if (!loader.ready_for_parts(around)) return false;
  parts.clear();
  parts.resize(starts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i].begin = starts[i];
    parts[i].end = i + 1 < parts.size() ? starts[i + 1] : size;
  }
  return true;
}

std::unique_ptr<ExportTree> load_in_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                          std::size_t readers) {
#ifdef __EMSCRIPTEN__
  return nullptr;  // a web page has no threads
#endif
  std::size_t threads = part_readers(std::thread::hardware_concurrency());
  if (readers > 0) threads = std::min(threads, readers);
  if (part_bytes == 0) part_bytes = part_bytes_for(input.random_access_size(), threads);
  if (part_bytes == 0) return nullptr;
  auto tree = std::make_unique<ExportTree>();
  Loader loader(*tree, fallback_time);
  std::vector<Part> parts;
  Loader::Surroundings around;
  if (!plan_parts(input, part_bytes, loader, parts, around)) return nullptr;

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> levels{0};
  const auto work = [&]() noexcept {
    for (std::size_t i; (i = next.fetch_add(1)) < parts.size();)
      read_part(input, parts[i], i + 1 == parts.size(), fallback_time, around, &levels);
  };
  {
    std::vector<std::thread> pool;
    pool.reserve(threads);  // so that only starting a thread can throw below
    try {
      for (std::size_t t = 1; t < std::min(threads, parts.size()); ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads: the rest of the parts are read by those that started, and by this one.
    }
    work();
    for (std::thread& t : pool) t.join();
  }
  for (Part& part : parts) {
    if (!part.read || !loader.graft(*part.loader, *part.piece)) return nullptr;
    part = Part{};
  }
  if (!loader.complete()) return nullptr;
  return tree;
}

std::unique_ptr<ExportTree> load_in_parts(const ExportInput& input, std::time_t fallback_time, std::size_t part_bytes,
                                          const TakePart& take) {
  auto tree = std::make_unique<ExportTree>();
  Loader loader(*tree, fallback_time);
  std::vector<Part> parts;
  Loader::Surroundings around;
  if (!plan_parts(input, part_bytes, loader, parts, around)) return nullptr;
  // One part at a time, so that what is taken of only one is held beside the tree.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Part& part = parts[i];
    part.read = take(i, part);
    if (!part.read) read_part(input, part, i + 1 == parts.size(), fallback_time, around);
    if (!part.read || !loader.graft(*part.loader, *part.piece)) return nullptr;
    part = Part{};
  }
  return loader.complete() ? std::move(tree) : nullptr;
}

}  // namespace pc::dos::du_export
