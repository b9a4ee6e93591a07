// The directory search: _dos_findfirst and _dos_findnext over the current drive's listings.
//
// A search keeps its listing in a slot of this module; the find_t's reserved field names the slot
// (index and generation), as DOS kept a search's place in the record's reserved bytes. A
// search ends, and its slot is freed, when it runs out of entries or when the same find_t starts a
// new one.
//
// A name as the program sees it may pass the 255 bytes find_t::name holds (a Linux name of 255
// bytes whose backslashes are each shown as a 3-byte character). Such a name is delivered
// shortened: cut between characters, with a tail "~N" that no other name of its directory has, so
// that it is never taken for a sibling's name. The search remembers what each shortened name
// stands for and searches a path through it as the name itself.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/baseline/baseline_check.h"
#include "dos/dos.h"
#include "dos/drive_table.h"
#include "dos/listing.h"
#include "dos/name_mapping.h"
#include "machine/machine.h"

namespace {

// DOS error codes the two calls return.
constexpr unsigned kFileNotFound = 2, kPathNotFound = 3, kNoMoreFiles = 18;

constexpr std::size_t kLongestName = sizeof find_t::name - 1;

struct Search {
  pc::dos::Listing listing;
  std::string dir;  // the listed directory's path, every name in it whole, when it holds a long name
  // Once a name of the listing does not fit: the names it lists that fit, shortened ones included,
  // and for each start a shortened name can have (by its tail's digits), the tail to try next.
  bool shortening = false;
  std::unordered_set<std::string> shown;
  std::unordered_map<std::string, std::uint64_t> next_tail;
  std::size_t next = 0;
  unsigned attrib = 0;
  std::string pattern;
  bool every_name = false;  // the pattern lets every name through ("*.*" or "*")
  const find_t* owner = nullptr;
  std::uint32_t generation = 0;
  bool live = false;
};

std::vector<Search>& slots() {
  static std::vector<Search> s;
  return s;
}
std::uint32_t next_generation = 1;

// The names delivered shortened, by the key of their directory's path and shortened name, for
// the current drive.
struct ShortenedNames {
  const pc::dos::Drive* drive = nullptr;
  std::unordered_map<std::string, std::string> whole;
};
ShortenedNames shortened;

std::string shortened_key(std::string_view dir, std::string_view shown) {
  std::string key(dir);
  key += '\\';
  key += shown;
  return key;
}

// Whether `component` has the form of a shortened name: long, and ending in "~" and digits.
bool may_be_shortened(std::string_view component) {
  constexpr std::size_t kShortest = kLongestName - 3 - 21;  // a character and a 20-digit tail less
  if (component.size() < kShortest || component.size() > kLongestName) return false;
  const std::size_t tilde = component.rfind('~');
  return tilde != std::string_view::npos && tilde + 1 < component.size() &&
         component.find_first_not_of("0123456789", tilde + 1) == std::string_view::npos;
}

// `dir` with each shortened name in it replaced by the name it stands for (only called once a
// name has been shortened: a path is copied here).
std::string whole_path(std::string_view dir) {
  std::string out;
  out.reserve(dir.size());
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(dir.find('\\', at), dir.size());
    const std::string_view component = dir.substr(at, end - at);
    const auto found = may_be_shortened(component) ? shortened.whole.find(shortened_key(out, component))
                                                   : shortened.whole.end();
    if (at > 0) out += '\\';
    if (found != shortened.whole.end()) {
      out += found->second;
    } else {
      out += component;
    }
    if (end == dir.size()) return out;
    at = end + 1;
  }
}

// The shortened name of a name of the search's listing that does not fit: its start and the
// lowest tail that no name of the listing, shortened or not, has. Names that share a start share
// the tails it can take, and a name once listed stays listed: each start keeps the tail to try
// next, so that a directory of many such names costs time in proportion to them.
std::string shorten(Search& s, std::string_view name) {
  if (!s.shortening) {
    s.shortening = true;
    for (const pc::dos::Entry& e : s.listing.entries)
      if (e.name_length <= kLongestName) s.shown.emplace(s.listing.name(e));
  }
  std::uint64_t first_tail = 1;  // the smallest of `digits` digits
  for (std::size_t digits = 1;; ++digits, first_tail *= 10) {
    const std::string_view start = name.substr(0, pc::dos::cut_between_characters(name, kLongestName - 1 - digits));
    std::string key = std::to_string(digits);
    key.append(":").append(start);
    std::uint64_t& tail = s.next_tail.try_emplace(std::move(key), first_tail).first->second;
    for (; tail < first_tail * 10; ++tail) {
      std::string candidate = std::string(start) + "~" + std::to_string(tail);
      if (s.shown.insert(candidate).second) {
        ++tail;
        shortened.whole.insert_or_assign(shortened_key(s.dir, candidate), std::string(name));
        return candidate;
      }
    }
  }
}

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool every_name(std::string_view pattern) { return pattern == "*.*" || pattern == "*"; }

// DOS wildcards: '*' any run of characters, '?' any one; letters match either case. "*.*" is
// every name, with or without a full stop.
bool matches(std::string_view pattern, std::string_view name) {
  if (every_name(pattern)) return true;
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Search* find_slot(const find_t* finfo) {
  const std::uint64_t r = finfo->reserved;
  const std::size_t index = static_cast<std::uint32_t>(r);
  const auto generation = static_cast<std::uint32_t>(r >> 32);
  auto& s = slots();
  if (index == 0 || index > s.size()) return nullptr;
  Search& search = s[index - 1];
  if (!search.live || search.generation != generation || search.owner != finfo) return nullptr;
  return &search;
}

// The listing stays in the slot until the slot's next search, which hands it back to the drive.
void end_search(Search& s) {
  s.live = false;
  s.pattern.clear();
}

// A listing was usually written by a read-ahead thread on another core just before the search
// takes it, so each of its cache lines misses here. Asking for the first of them as the search
// begins (the whole of a usual listing) lets the misses overlap rather than come one by one.
void fetch_ahead(const void* begin, std::size_t bytes) {
  constexpr std::size_t kLine = 64, kMost = 4096;
  const auto* p = static_cast<const char*>(begin);
  for (std::size_t at = 0; at < std::min(bytes, kMost); at += kLine) __builtin_prefetch(p + at);
}

// Delivers the next entry that the attribute mask and the pattern let through.
unsigned deliver(Search& s, find_t* finfo) {
    const auto& entries = s.listing.entries;
  while (s.next < entries.size()) {
    const pc::dos::Entry& e = entries[s.next++];
    if (!pc::dos::search_delivers(e.attrib, s.attrib)) continue;
    std::string cut;
    const std::string_view name = e.name_length <= kLongestName ? s.listing.name(e) : (cut = shorten(s, s.listing.name(e)));
    if (!s.every_name && !matches(s.pattern, name)) continue;
    std::memcpy(finfo->name, name.data(), name.size());
    finfo->name[name.size()] = '\0';
    finfo->attrib = e.attrib;
    finfo->wr_time = e.wr_time;
    finfo->wr_date = e.wr_date;
    finfo->size = e.size;
    finfo->device = e.device;
    finfo->inode = e.inode;
    finfo->links = e.links;
    return 0;
  }
  end_search(s);
  errno = ENOENT;
  return kNoMoreFiles;
}

}  // namespace

unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* finfo) {
  pc::Machine::instance().service();
  pc::dos::check_baseline();
  pc::dos::CurrentDrive& drive = pc::dos::current_drive();
  if (Search* old = find_slot(finfo)) end_search(*old);

  std::string_view p(path);
  if (p.size() >= 2 && p[1] == ':') {
    if (fold(p[0]) != 'A' + drive.number) {
      errno = ENOENT;
      return kPathNotFound;
    }
    p.remove_prefix(2);
  }
  if (!p.empty() && p[0] == '\\') p.remove_prefix(1);
  const std::size_t cut = p.rfind('\\');
  const std::string_view pattern = cut == std::string_view::npos ? p : p.substr(cut + 1);
  if (shortened.drive != drive.drive.get()) shortened = {drive.drive.get(), {}};
  // Paths are copied only where a name was shortened: a deep directory's path is long.
  std::string whole;
  std::string_view dir = cut == std::string_view::npos ? std::string_view() : p.substr(0, cut);
  if (!shortened.whole.empty() && !dir.empty()) dir = whole = whole_path(dir);

  auto& s = slots();
  std::size_t index = 0;
  while (index < s.size() && s[index].live) ++index;
  if (index == s.size()) s.emplace_back();
  Search& search = s[index];
  drive.drive->recycle(std::move(search.listing));
  search.listing = drive.drive->list(dir);
  // A search for every name is what the scan makes: its listing goes to the export, if one is made.
  if (drive.exporter && every_name(pattern)) pc::dos::export_listing(drive, dir, search.listing, attrib);
  if (!search.listing.readable) {
    errno = ENOENT;
    return kPathNotFound;
  }
  fetch_ahead(search.listing.entries.data(), search.listing.entries.size() * sizeof(pc::dos::Entry));
  fetch_ahead(search.listing.names.data(), search.listing.names.size());
  const auto& entries = search.listing.entries;
  if (std::any_of(entries.begin(), entries.end(), [](const pc::dos::Entry& e) { return e.name_length > kLongestName; })) {
    search.dir.assign(dir);
  } else {
    search.dir.clear();
  }
  search.shortening = false;
  search.shown.clear();
  search.next_tail.clear();
  search.next = 0;
  search.attrib = attrib;
  search.pattern.assign(pattern);
  search.every_name = every_name(pattern);
  search.owner = finfo;
  search.generation = next_generation++;
  search.live = true;
  finfo->reserved = (static_cast<std::uint64_t>(search.generation) << 32) | (index + 1);
  return deliver(search, finfo) == 0 ? 0 : (errno = ENOENT, kFileNotFound);
}

// Only a copy from the listing in memory: the machine gets control (Machine::service) at each
// _dos_findfirst, which is often enough for input and frames and keeps a million entries cheap.
unsigned _dos_findnext(find_t* finfo) {
  Search* s = find_slot(finfo);
  if (!s) {
    errno = ENOENT;
    return kNoMoreFiles;
  }
  return deliver(*s, finfo);
}
