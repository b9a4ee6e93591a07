// The DOS services over a host folder: the directory search with its synthesized attributes and
// dates, the drive table, free space, and read-ahead giving what a one-at-a-time search gives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_clock.h"
#include "dos/drive_table.h"
#include "dos/folder_drive.h"
#include "dos/folder_read.h"
#include "dos/name_mapping.h"
#include "dos/read_ahead.h"
#include "support/child_test.h"
#include "support/folder_tree.h"

using qtest::FolderTree;
using qtest::utc;

namespace {

const int kUtc = (qtest::use_utc(), 0);

void mount_or_fail(const std::string& setting, unsigned workers = 0, std::size_t budget = 24u << 20,
                   unsigned cap = 256, unsigned max_workers = 0) {
  pc::dos::ReadAheadOptions o;
  o.workers = workers;
  o.max_workers = max_workers;
  o.budget_bytes = budget;
  o.descriptor_cap = cap;
  std::string error;
  ASSERT_TRUE(pc::dos::mount_drive(setting, error, &o)) << error;
}

std::map<std::string, find_t> search_all(const std::string& path, unsigned attrib = 0x37) {
  std::map<std::string, find_t> out;
  find_t f;
  for (unsigned done = _dos_findfirst(path.c_str(), attrib, &f); done == 0; done = _dos_findnext(&f))
    out[f.name] = f;
  return out;
}

std::set<std::string> names_of(const std::map<std::string, find_t>& m) {
  std::set<std::string> s;
  for (const auto& [n, f] : m) s.insert(n);
  return s;
}

int count_fds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n - 1;  // the listing's own descriptor
}

// Read-ahead workers alive, by their thread name (sanitizers run threads of their own).
int count_threads() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char comm[64] = "";
    if (FILE* f = std::fopen(("/proc/self/task/" + std::string(e->d_name) + "/comm").c_str(), "r")) {
      if (!std::fgets(comm, sizeof comm, f)) comm[0] = 0;
      std::fclose(f);
    }
    n += std::strncmp(comm, "read-ahead", 10) == 0;
  }
  closedir(d);
  return n;
}

TEST(DosClock, DateAndTimeWords) {
  (void)kUtc;
  struct Case {
    std::time_t t;
    unsigned date, time;
  } cases[] = {
      {utc(1994, 6, 15, 12, 34, 56), 0x1CCF, (12 << 11) | (34 << 5) | 28},
      {utc(1980, 1, 1, 0, 0, 0), 0x0021, 0},
      {utc(1980, 1, 1, 0, 0, 1), 0x0021, 0},
      {utc(1979, 12, 31, 23, 59, 59), 0x0021, 0},  // before 1980: 1 January 1980
      {utc(1970, 1, 1, 0, 0, 0), 0x0021, 0},
      {utc(2107, 12, 31, 23, 59, 59), 0xFF9F, (23 << 11) | (59 << 5) | 29},
      {utc(2108, 1, 1, 0, 0, 0), 0xFF9F, (23 << 11) | (59 << 5) | 29},  // after 2107: its last day
      {utc(2200, 3, 1), 0xFF9F, (23 << 11) | (59 << 5) | 29},
      {utc(2000, 2, 29, 23, 59, 58), (20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29},
  };
  for (const Case& c : cases) {
    const pc::dos::DosStamp s = pc::dos::dos_stamp(c.t);
    EXPECT_EQ(s.date, c.date) << c.t;
    EXPECT_EQ(s.time, c.time) << c.t;
  }
}

TEST(DosClock, FollowsTheLocalZoneAcrossItsChanges) {
  // Central European time: +1 hour in winter, +2 in summer from 31 March 2030 01:00 UTC. (The zone
  // is sampled once per year, so this test keeps to years no other test uses.)
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  const pc::dos::DosStamp winter = pc::dos::dos_stamp(utc(2030, 3, 31, 0, 59, 58));
  const pc::dos::DosStamp summer = pc::dos::dos_stamp(utc(2030, 3, 31, 1, 0, 0));
  const pc::dos::DosStamp late = pc::dos::dos_stamp(utc(2030, 12, 31, 23, 30, 0));
  qtest::use_utc();
  EXPECT_EQ(winter.date, (50 << 9) | (3 << 5) | 31);
  EXPECT_EQ(winter.time, (1 << 11) | (59 << 5) | 29);
  EXPECT_EQ(summer.date, (50 << 9) | (3 << 5) | 31);
  EXPECT_EQ(summer.time, 3 << 11);
  EXPECT_EQ(late.date, (51 << 9) | (1 << 5) | 1);  // already 1 January 2031 in Paris
  EXPECT_EQ(late.time, 30 << 5);
}

TEST(DirectorySearch, AttributesSizesAndDatesOfEveryKindOfEntry) {
  FolderTree t;
  const std::time_t when = utc(1994, 6, 15, 12, 34, 56);
  t.file("plain", 1234, when);
  t.file("readonly", 7, when, 0444);
  t.file(".dotfile", 1, when);
  t.file(".dotro", 1, when, 0444);
  t.dir("sub");
  t.dir("rodir");
  t.dir(".hiddendir");
  t.symlink_to("plain", "link");
  t.fifo("pipe");
  t.sparse_file("huge", 5LL << 32);  // 20 GiB long, nothing written: it occupies nothing
  t.stamp("huge", when);
  chmod(t.path("rodir").c_str(), 0555);
  mount_or_fail("D:" + t.root());
  EXPECT_EQ(getdisk(), 3);

  const auto all = search_all("D:\\*.*");
  struct Want {
    const char* name;
    unsigned attrib;
    long long size;
  } wants[] = {
      {".", 0x10, 0},        {"..", 0x10, 0},          {"plain", 0x20, 1234},  {"readonly", 0x21, 7},
      {".dotfile", 0x22, 1}, {".dotro", 0x23, 1},      {"sub", 0x10, 0},       {"rodir", 0x11, 0},
      {".hiddendir", 0x12, 0}, {"huge", 0x20, 0},
  };
  // The link and the pipe hold no data of their own and are not listed.
  ASSERT_EQ(all.size(), std::size(wants));
  for (const Want& w : wants) {
    auto it = all.find(w.name);
    ASSERT_NE(it, all.end()) << w.name;
    EXPECT_EQ(it->second.attrib, w.attrib) << w.name;
    EXPECT_EQ(it->second.size, w.size) << w.name;
  }
  // "." and ".." are the directory bit alone, also in a read-only or a hidden directory.
  for (const char* dir : {"D:\\rodir\\*.*", "D:\\.hiddendir\\*.*"}) {
    const auto inside = search_all(dir);
    ASSERT_EQ(names_of(inside), (std::set<std::string>{".", ".."})) << dir;
    EXPECT_EQ(inside.at(".").attrib, 0x10) << dir;
    EXPECT_EQ(inside.at("..").attrib, 0x10) << dir;
  }
  EXPECT_EQ(all.at("plain").wr_date, 0x1CCF);
  EXPECT_EQ(all.at("plain").wr_time, (12 << 11) | (34 << 5) | 28);
  EXPECT_EQ(all.at("plain").links, 1u);
  EXPECT_NE(all.at("plain").inode, 0u);
}

TEST(DirectorySearch, MasksPathsAndPatterns) {
  FolderTree t;
  t.file("a.txt", 1);
  t.file("B.TXT", 1);
  t.file("c.dat", 1);
  t.file(".h", 1);
  t.dir("d");
  t.file("d/inner", 1);
  mount_or_fail(t.root());  // letter C by default
  using S = std::set<std::string>;
  struct Case {
    const char* path;
    unsigned attrib;
    S names;
  } cases[] = {
      {"C:\\*.*", 0x37, {".", "..", "a.txt", "B.TXT", "c.dat", ".h", "d"}},
      {"C:\\*.*", 0x00, {"a.txt", "B.TXT", "c.dat"}},  // no hidden, system or directory entries
      {"C:\\*.*", 0x02, {"a.txt", "B.TXT", "c.dat", ".h"}},
      {"\\*.*", 0x10, {".", "..", "a.txt", "B.TXT", "c.dat", "d"}},
      {"C:\\*.txt", 0x37, {"a.txt", "B.TXT"}},
      {"c:\\?.TXT", 0x37, {"a.txt", "B.TXT"}},
      {"C:\\d\\*.*", 0x37, {".", "..", "inner"}},
      {"C:\\nothere\\*.*", 0x37, {}},
      {"C:\\a.txt\\*.*", 0x37, {}},  // a file is not a directory
      {"D:\\*.*", 0x37, {}},         // no such drive
  };
  for (const Case& c : cases) EXPECT_EQ(names_of(search_all(c.path, c.attrib)), c.names) << c.path;
  find_t f;
  EXPECT_NE(_dos_findfirst("C:\\nothere\\*.*", 0x37, &f), 0u);
  EXPECT_NE(_dos_findnext(&f), 0u);
}

TEST(DirectorySearch, WholeNamesOfAnyByteAndLength) {
  FolderTree t;
  const std::string longest(255, 'n');
  const std::string invalid = "bad\xff\xfe name";
  const std::string slashed = "back\\slash";
  t.dir(longest);
  t.file(longest + "/" + longest, 3);
  t.dir(invalid);
  t.file(invalid + "/x", 1);
  t.dir(slashed);
  t.file(slashed + "/inside", 1);
  mount_or_fail(t.root());
  // A backslash is shown as U+F05C and searched back through it; as a path it names nothing.
  const std::string shown = "back\xEF\x81\x9Cslash";
  EXPECT_EQ(names_of(search_all("C:\\*.*")), (std::set<std::string>{".", "..", longest, invalid, shown}));
  EXPECT_EQ(names_of(search_all("C:\\" + longest + "\\*.*")), (std::set<std::string>{".", "..", longest}));
  EXPECT_EQ(names_of(search_all("C:\\" + invalid + "\\*.*")), (std::set<std::string>{".", "..", "x"}));
  EXPECT_EQ(names_of(search_all("C:\\" + shown + "\\*.*")), (std::set<std::string>{".", "..", "inside"}));
  EXPECT_TRUE(search_all("C:\\" + slashed + "\\*.*").empty());
  // The same through the Drive interface.
  std::set<std::string> listed;
  const pc::dos::Listing listing = pc::dos::current_drive().drive->list(shown);
  for (const auto& e : listing.entries) listed.insert(std::string(listing.name(e)));
  EXPECT_EQ(listed, (std::set<std::string>{".", "..", "inside"}));
  EXPECT_FALSE(pc::dos::current_drive().drive->list({"nothere"}).readable);
}

// A directory record pads its name to a multiple of 8 bytes: names of every length over three
// paddings, each ending at a different place in the record's last word.
TEST(DirectorySearch, NamesOfEveryLengthEndWhereTheyEnd) {
  FolderTree t;
  std::set<std::string> names{".", ".."};
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string name = std::string(length - 1, 'm') + static_cast<char>('a' + length);
    t.file(name, 1);
    names.insert(name);
  }
  mount_or_fail(t.root());
  std::set<std::string> listed;
  const pc::dos::Listing listing = pc::dos::current_drive().drive->list("");
  for (const auto& e : listing.entries) listed.insert(std::string(listing.name(e)));
  EXPECT_EQ(listed, names);
}

TEST(DirectorySearch, EntryGoneBeforeItsMetadataIsReadIsLeftOut) {
  FolderTree t;
  t.file("stays", 1);
  t.file("goes", 1);
  const int fd = open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
  pc::dos::folder::DirentBuffer buffer;
  pc::dos::folder::Names names;
  pc::dos::folder::read_names(fd, buffer, names, false);
  ASSERT_EQ(names.offsets.size(), 4u);
  unlink(t.path("goes").c_str());  // between the listing and the metadata
  pc::dos::folder::FileSystem fs;
  pc::dos::Entry self;
  pc::dos::folder::examine_self(fd, self, &fs);
  std::vector<pc::dos::Entry> meta(4);
  std::vector<pc::dos::folder::Found> found(4);
  pc::dos::folder::examine_names(fd, fs, names, 0, 4, self, self, meta, found);
  pc::dos::folder::DirectoryRead r;
  pc::dos::folder::assemble(names, meta, found, r);
  close(fd);
  std::set<std::string> listed;
  for (const auto& e : r.listing.entries) listed.insert(std::string(r.listing.name(e)));
  EXPECT_EQ(listed, (std::set<std::string>{".", "..", "stays"}));
}

TEST(DirectorySearch, AnotherFileSystemIsListedButSearchedAsEmpty) {
  FolderTree t;
  t.dir("mnt");
  t.file("mnt/under", 1);  // hidden by the mount
  if (mount("quarlix-test", t.path("mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  FILE* f = std::fopen(t.path("mnt/on-tmpfs").c_str(), "w");
  std::fclose(f);
  mount_or_fail(t.root(), 4);
  const auto root = search_all("C:\\*.*");
  const auto inside = search_all("C:\\mnt\\*.*");
  pc::dos::unmount_drive();
  umount(t.path("mnt").c_str());
  ASSERT_TRUE(root.count("mnt"));
  EXPECT_EQ(root.at("mnt").attrib, 0x10);
  EXPECT_TRUE(inside.empty());
}

TEST(DriveTable, DriveThatCannotBeOpenedNamesItAndTheReason) {
  FolderTree t;
  t.file("notadrive.txt", 10);
  const std::string missing = t.path("missing");
  struct Case {
    std::string setting, words;
  } cases[] = {
      {missing, "\"" + missing + "\": No such file or directory"},
      {"E:" + missing, "drive E: cannot open"},
      {"/dev/null", "neither a folder nor a disk image"},
      {t.path("notadrive.txt"), "cannot open \"" + t.path("notadrive.txt") + "\": "},  // not a disk image
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(pc::dos::mount_drive(c.setting, error));
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The first DOS call of a program whose drive cannot be opened: the test program again, in a child
// with QUARLIX_DRIVE naming a folder that is not there.
TEST(DriveTable, FirstDosCallEndsTheProgramWhenTheDriveCannotBeOpened) {
  qtest::ChildResult child;
  if (qtest::in_child({.env = {{"QUARLIX_VIDEO", "headless"},
                               {"QUARLIX_DRIVE", "/nonexistent-quarlix-drive"}},
                       .row = 0,
                       .unprivileged = false},
                      &child)) {
    getdisk();
    std::exit(0);  // not reached
  }
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "quarlix: drive C: cannot open \"/nonexistent-quarlix-drive\": No such file or directory\n");
}

// The time of day is the machine's: on the headless machine it starts at 10:00:00.00.
TEST(TimeOfDay, IsTheMachinesClock) {
  qtest::ChildResult child;
  if (qtest::in_child({.env = {{"QUARLIX_VIDEO", "headless"}}, .row = 0, .unprivileged = false},
                      &child)) {
    struct time now = {};
    gettime(&now);
    std::exit(now.ti_hour == 10 && now.ti_min == 0 && now.ti_sec == 0 && now.ti_hund == 0 ? 0 : 1);
  }
  EXPECT_EQ(child.status, 0) << "gettime did not give 10:00:00.00";
}

TEST(DriveTable, DefaultIsTheCurrentDirectorysFileSystemAsC) {
  std::string error;
  ASSERT_TRUE(pc::dos::mount_drive("", error)) << error;
  EXPECT_EQ(getdisk(), 2);
  struct stat here, root;
  stat(".", &here);
  stat(pc::dos::current_drive().folder.c_str(), &root);
  EXPECT_EQ(here.st_dev, root.st_dev);
  const std::string up = pc::dos::current_drive().folder + "/..";
  struct stat above;
  stat(up.c_str(), &above);
  EXPECT_TRUE(pc::dos::current_drive().folder == "/" || above.st_dev != root.st_dev);
}

// df's figures for the folder, in bytes: used and available.
bool df_bytes(const std::string& folder, unsigned long long& used, unsigned long long& avail) {
  FILE* p = popen(("df -B1 --output=used,avail '" + folder + "' | tail -1").c_str(), "r");
  if (!p) return false;
  const int n = std::fscanf(p, "%llu %llu", &used, &avail);
  pclose(p);
  return n == 2;
}

TEST(FreeSpace, AgreesWithDf) {
  FolderTree t;
  mount_or_fail(t.root());
  unsigned long long used0, avail0, used1, avail1;
  if (!df_bytes(t.root(), used0, avail0)) GTEST_SKIP() << "df is not available";
  dfree d;
  getdfree(0, &d);
  ASSERT_TRUE(df_bytes(t.root(), used1, avail1));
  struct statvfs v;
  statvfs(t.root().c_str(), &v);
  EXPECT_EQ(static_cast<unsigned long>(d.df_bsec) * d.df_sclus, v.f_frsize);
  const unsigned long long cluster = v.f_frsize;
  // Others may write to the disk meanwhile: the figures must lie within df's two readings.
  const unsigned long long slack = 64ull << 20;
  const unsigned long long avail = d.df_avail * cluster, used = (d.df_total - d.df_avail) * cluster;
  EXPECT_GE(avail + slack, std::min(avail0, avail1));
  EXPECT_LE(avail, std::max(avail0, avail1) + slack);
  EXPECT_GE(used + slack, std::min(used0, used1));
  EXPECT_LE(used, std::max(used0, used1) + slack);

  dfree other;
  getdfree(9, &other);  // a drive that is not there
  EXPECT_EQ(other.df_sclus, 0xFFFFu);
}

// The whole tree as the search shows it: every directory's entries in the order delivered,
// visited depth first in the given sibling order.
std::vector<std::string> walk(bool reverse_order) {
  std::vector<std::string> out;
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string dir = pending.back();
    pending.pop_back();
    std::vector<std::string> subdirs;
    find_t f;
    out.push_back("[" + dir + "]");
    for (unsigned done = _dos_findfirst(("C:\\" + dir + "*.*").c_str(), 0x37, &f); done == 0;
         done = _dos_findnext(&f)) {
      char line[400];
      std::snprintf(line, sizeof line, "%s %02x %u %u %lld %llu %u", f.name, f.attrib, f.wr_date, f.wr_time,
                    static_cast<long long>(f.size), static_cast<unsigned long long>(f.inode), f.links);
      out.push_back(line);
      const std::string n = f.name;
      if ((f.attrib & 0x10) && n != "." && n != "..") subdirs.push_back(dir + n + "\\");
    }
    std::sort(subdirs.begin(), subdirs.end());
    if (!reverse_order) std::reverse(subdirs.begin(), subdirs.end());
    pending.insert(pending.end(), subdirs.begin(), subdirs.end());
  }
  return out;
}

// Made in "top", so that the drive root's parent (its ".." entry) is the fixture's own folder, which
// nothing else writes to.
void make_random_tree(const FolderTree& t, unsigned seed, int dirs, int files) {
  std::mt19937 rng(seed);
  t.dir("top");
  std::vector<std::string> all{"top"};
  for (int i = 0; i < dirs; ++i) {
    const std::string parent = all[rng() % all.size()];
    const std::string rel = parent + "/" + "d" + std::to_string(rng() % 1000) + "_" + std::to_string(i);
    t.dir(rel);
    all.push_back(rel);
  }
  for (int i = 0; i < files; ++i) {
    const std::string parent = all[rng() % all.size()];
    t.file(parent + "/f" + std::to_string(i), rng() % 100000,
           utc(1985 + static_cast<int>(rng() % 40), 1 + rng() % 12, 1 + rng() % 28));
  }
}

TEST(ReadAhead, GivesExactlyWhatOneAtATimeGives) {
  FolderTree t;
  make_random_tree(t, 7, 400, 3000);
  t.dir("top/big");  // enough entries to be examined by several threads at once
  for (int i = 0; i < 3000; ++i) t.file("top/big/" + std::to_string(i), i);
  pc::dos::unmount_drive();
  const int fds = count_fds();
  const int threads = count_threads();

  mount_or_fail(t.path("top"), 0);
  const auto serial = walk(false);
  const auto serial_reverse = walk(true);
  ASSERT_GT(serial.size(), 6400u);

  struct Setting {
    unsigned workers;
    std::size_t budget;
    unsigned cap;
    bool reverse;
  } settings[] = {
      {8, 24u << 20, 256, false},  // ample room
      {8, 4096, 256, false},       // a budget smaller than one listing: read-ahead waits on the walk
      {3, 1u << 20, 1, false},     // one held descriptor: subdirectories open from the root down
      {8, 1u << 20, 256, true},    // the walk goes against the order read ahead
  };
  for (const Setting& s : settings) {
    mount_or_fail(t.path("top"), s.workers, s.budget, s.cap);
    EXPECT_EQ(walk(s.reverse), s.reverse ? serial_reverse : serial) << s.workers << " " << s.budget << " " << s.cap;
    auto* folder = dynamic_cast<pc::dos::FolderDrive*>(pc::dos::current_drive().drive.get());
    ASSERT_NE(folder, nullptr);
    pc::dos::ReadAhead* ra = &folder->read_ahead();
    // Once the whole tree has been read the workers end by themselves and hold nothing.
    for (int i = 0; i < 500 && ra->running_workers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ra->running_workers(), 0u);
    EXPECT_EQ(ra->held_descriptors(), 0u);
  }
  pc::dos::unmount_drive();
  EXPECT_EQ(count_fds(), fds);
  EXPECT_EQ(count_threads(), threads);
}

TEST(ReadAhead, ReleasesThreadsAndDescriptorsWhenLeftMidway) {
  FolderTree t;
  make_random_tree(t, 11, 200, 500);
  pc::dos::unmount_drive();
  const int fds = count_fds();
  const int threads = count_threads();
  mount_or_fail(t.path("top"), 6, 8192);
  find_t f;
  ASSERT_EQ(_dos_findfirst("C:\\*.*", 0x37, &f), 0u);
  EXPECT_GT(count_threads(), threads);  // reading ahead when the drive goes
  pc::dos::unmount_drive();
  EXPECT_EQ(count_fds(), fds);
  EXPECT_EQ(count_threads(), threads);
}

// S is U+F05C, the backslash's stand-in, and E is U+F05D, the escape, both as UTF-8.
#define S "\xEF\x81\x9C"
#define E "\xEF\x81\x9D"
TEST(NameMapping, BackslashesBecomeAStandInAndEveryNameComesBack) {
  const struct {
    std::string stored, program;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"", ""},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},          // other UTF-8, with its 0xC3 lead bytes
      {"\xEF\x81\x9B", "\xEF\x81\x9B"},                    // U+F05B: same lead bytes, not ours
      {"a\\b", "a" S "b"},
      {"\\", S},
      {"x\\*.*", "x" S "*.*"},
      {"\\\\", S S},
      {"a" S "b", "a" E S "b"},                            // a stored stand-in is escaped
      {E, E E},
      {E S "\\", E E E S S},
      {"\xEF", "\xEF"},                                    // a lone lead byte stays as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::dos::program_name(c.stored), c.program) << c.stored;
    EXPECT_EQ(pc::dos::stored_name(c.program), c.stored) << c.stored;
    EXPECT_EQ(pc::dos::program_name(c.stored).find('\\'), std::string::npos) << c.stored;
  }
  // Program names that no stored name maps to: a backslash, or an escape of anything else.
  for (const std::string program : {"a\\b", E, E "x", "a" E S S E}) {
    EXPECT_EQ(pc::dos::stored_name(program), std::nullopt) << program;
  }
}
#undef S
#undef E

// The whole tree at `top` as a search without read-ahead shows it; leaves no drive mounted.
std::vector<std::string> serial_walk(const FolderTree& t) {
  pc::dos::unmount_drive();
  mount_or_fail(t.path("top"), 0);
  auto out = walk(false);
  pc::dos::unmount_drive();
  return out;
}

pc::dos::ReadAhead& current_read_ahead() {
  auto* folder = dynamic_cast<pc::dos::FolderDrive*>(pc::dos::current_drive().drive.get());
  if (!folder) throw std::logic_error("the current drive is not a folder");
  return folder->read_ahead();
}

// A device that waits: while `slow` is set, every directory read sleeps first, as a read from a
// cold disk would.
pc::dos::ReadAheadOptions slow_device(unsigned workers, unsigned max_workers, const std::atomic<bool>& slow) {
  pc::dos::ReadAheadOptions o;
  o.workers = workers;
  o.max_workers = max_workers;
  o.before_read = [&slow] {
    if (slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  return o;
}

// The pool grows by its base size while sampled reads block, up to its bound, and shrinks back to
// its base once reads stop blocking; the results are those of a search without read-ahead.
TEST(ReadAhead, PoolGrowsWhileReadsWaitAndShrinksBackWhenTheyDoNot) {
  FolderTree t;
  make_random_tree(t, 17, 2000, 500);
  const auto serial = serial_walk(t);

  std::atomic<bool> slow{true};
  std::atomic<int> reads{0};
  pc::dos::ReadAheadOptions o = slow_device(2, 6, slow);
  // Slow for the first 700 directories (a decision takes 16 samples of one read in 8: growing by
  // two twice takes some 256 reads), fast for the 1300 after (shrinking back, as many).
  o.before_read = [&slow, &reads, inner = o.before_read] {
    if (reads.fetch_add(1) == 700) slow.store(false);
    inner();
  };
  std::string error;
  ASSERT_TRUE(pc::dos::mount_drive(t.path("top"), error, &o)) << error;
  pc::dos::ReadAhead& ra = current_read_ahead();
  EXPECT_EQ(walk(false), serial);
  EXPECT_EQ(ra.peak_pool_size(), 6u);
  EXPECT_EQ(ra.pool_size(), 2u);
  pc::dos::unmount_drive();
}

// A pool that grew, left midway by unmounting or stopped midway and then searched to the end,
// lets every thread and descriptor go; a stopped one goes on giving what a search without
// read-ahead gives.
TEST(ReadAhead, GrownPoolReleasesEverythingWhenLeftOrStoppedMidway) {
  FolderTree t;
  make_random_tree(t, 13, 2000, 200);
  const auto serial = serial_walk(t);
  const int fds = count_fds();
  const int threads = count_threads();

  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "unmounted");
    std::atomic<bool> slow{true};
    const pc::dos::ReadAheadOptions o = slow_device(2, 6, slow);
    std::string error;
    ASSERT_TRUE(pc::dos::mount_drive(t.path("top"), error, &o)) << error;
    pc::dos::ReadAhead& ra = current_read_ahead();
    find_t f;
    ASSERT_EQ(_dos_findfirst("C:\\*.*", 0x37, &f), 0u);
    for (int i = 0; i < 2000 && ra.peak_pool_size() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ra.peak_pool_size(), 6u);
    EXPECT_GT(count_threads(), threads);  // still reading ahead
    if (stop) {
      pc::dos::stop_current_drive();
      pc::dos::stop_current_drive();  // again: nothing left to stop
      EXPECT_EQ(count_threads(), threads);
      EXPECT_EQ(count_fds(), fds + 2);  // the drive's root, for free space and for listing
      slow.store(false);
      EXPECT_EQ(walk(false), serial);
      EXPECT_EQ(count_threads(), threads);
    }
    pc::dos::unmount_drive();
    EXPECT_EQ(count_fds(), fds);
    EXPECT_EQ(count_threads(), threads);
  }
}

// Allocations made on threads other than the test's own fail from the `fail_from`-th on (or only
// that one) while armed: the read-ahead's workers are the only such threads that allocate.
struct WorkerAllocationFaults {
  std::atomic<bool> armed{false};
  std::atomic<long> counted{0};
  long fail_from = 0;
  bool only_one = false;
  std::thread::id test_thread = std::this_thread::get_id();

  bool fails() {
    if (!armed.load(std::memory_order_relaxed) || std::this_thread::get_id() == test_thread) return false;
    const long n = counted.fetch_add(1);
    return only_one ? n == fail_from : n >= fail_from;
  }
};
WorkerAllocationFaults worker_faults;

// One walk of t with three workers reading ahead of a slow caller, while the workers' allocations
// fail from the k-th on (or only the k-th): exactly the listings of `serial`, and every thread and
// descriptor the drive had given back once it is unmounted. False once the workers made fewer than
// k allocations (every one has been tried).
bool walk_failing_worker_allocations(const FolderTree& t, const std::vector<std::string>& serial, long k,
                                     bool only_one, int fds, int threads) {
  SCOPED_TRACE((only_one ? "only allocation " : "from allocation ") + std::to_string(k));
  // The test's thread lists slowly, so that the workers read ahead of it.
  pc::dos::ReadAheadOptions o;
  o.workers = 3;
  o.before_read = [] {
    if (std::this_thread::get_id() == worker_faults.test_thread)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::string error;
  EXPECT_TRUE(pc::dos::mount_drive(t.path("top"), error, &o)) << error;
  worker_faults.counted = 0;
  worker_faults.fail_from = k;
  worker_faults.only_one = only_one;
  worker_faults.armed = true;
  const auto got = walk(false);
  pc::dos::unmount_drive();
  worker_faults.armed = false;
  EXPECT_EQ(got, serial);
  // A joined thread can linger in /proc for a moment after its join returns.
  for (int i = 0; i < 200 && count_threads() != threads; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(count_threads(), threads);
  EXPECT_EQ(count_fds(), fds);
  return worker_faults.counted.load() > k;
}

// Every allocation a worker makes fails in turn, alone or with all after it: the worker ends, no
// exception leaves it, the pool goes on with fewer workers (down to none, the caller reading
// alone), and the search gives exactly what it gives without read-ahead.
TEST(ReadAhead, WorkerOutOfMemoryEndsOnlyThatWorker) {
  FolderTree t;
  make_random_tree(t, 19, 40, 120);
  const auto serial = serial_walk(t);
  const int fds = count_fds();
  const int threads = count_threads();
  for (const bool only_one : {true, false}) {
    for (long k = 0; k <= 3000; ++k) {
      if (!walk_failing_worker_allocations(t, serial, k, only_one, fds, threads) || HasFailure()) break;
    }
  }
}

// A large directory's entries are examined by several threads while its names are still being
// read. Memory running out part way, in the reading or in the examining, leaves no thread still
// examining when the directory is given back (it holds the descriptor they use), and the search
// gives exactly what it gives without read-ahead.
TEST(ReadAhead, LargeDirectoryOutOfMemoryPartWay) {
  FolderTree t;
  make_random_tree(t, 31, 4, 8);
  t.dir("top/big");
  const std::string long_name(60, 'n');  // a few hundred names to each read of the directory
  for (int i = 0; i < 4000; ++i) t.file("top/big/" + long_name + std::to_string(i), i);
  const auto serial = serial_walk(t);
  ASSERT_GT(serial.size(), 4000u);
  const int fds = count_fds();
  const int threads = count_threads();
  for (const bool only_one : {true, false}) {
    // The first few allocations, then ever wider apart, as far as the workers make them.
    for (long k = 0; k <= 100000; k += 1 + k / 4) {
      if (!walk_failing_worker_allocations(t, serial, k, only_one, fds, threads) || HasFailure()) break;
    }
  }
}

// When no thread can be started (a process limit of the user), the search reads alone and gives
// what it gives without read-ahead.
TEST(ReadAhead, NoThreadCanStart) {
  qtest::ChildResult child;
  if (qtest::in_child({.env = {}, .row = 0, .unprivileged = true}, &child)) {
    FolderTree t;
    make_random_tree(t, 23, 200, 400);
    mount_or_fail(t.path("top"), 0);
    const auto serial = walk(false);
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &limit), 0);
    const rlimit none = {0, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0) << std::strerror(errno);
    mount_or_fail(t.path("top"), 4, 24u << 20, 256, 16);
    EXPECT_EQ(walk(false), serial);
    EXPECT_EQ(current_read_ahead().running_workers(), 0u);
    EXPECT_EQ(current_read_ahead().peak_pool_size(), 0u);
    pc::dos::unmount_drive();
    setrlimit(RLIMIT_NPROC, &limit);  // the leak checker needs a thread at exit
    return;
  }
  EXPECT_EQ(child.status, 0) << child.out << child.err;
}

// With few descriptors to spare (the limit a little above what the process holds), the pool keeps
// within them, and a lack of them is never taken for an unreadable directory.
TEST(ReadAhead, FewDescriptorsGiveTheSameListings) {
  qtest::ChildResult child;
  if (qtest::in_child({}, &child)) {
    FolderTree t;
    make_random_tree(t, 29, 300, 300);
    const auto serial = serial_walk(t);
    for (const int spare : {12, 6, 4}) {
      SCOPED_TRACE(spare);
      const rlimit few = {static_cast<rlim_t>(count_fds() + spare), static_cast<rlim_t>(count_fds() + spare)};
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0) << std::strerror(errno);
      mount_or_fail(t.path("top"), 8, 24u << 20, 256, 32);
      EXPECT_EQ(walk(false), serial);
      pc::dos::unmount_drive();
    }
    return;
  }
  EXPECT_EQ(child.status, 0) << child.out << child.err;
}

// Walking down a chain of long names, resolving each request looks one by one at the bytes of the
// name it adds (and a little more), not at the whole path, which grows with every level.
TEST(ReadAhead, DeepPathsCostTheirNewNamesOnly) {
  FolderTree t;
  t.dir("top");
  constexpr int kLevels = 300, kWidth = 100;
  int fd = open(t.path("top").c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kLevels; ++i) {
    const std::string name(kWidth, static_cast<char>('a' + i % 26));
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  close(fd);
  pc::dos::unmount_drive();
  mount_or_fail(t.path("top"), 0);
  const auto listed = walk(false);
  // Each of the 301 directories: its header, ".", ".." and its subdirectory, but the last.
  EXPECT_EQ(listed.size(), 4u * (kLevels + 1) - 1);
  const std::uint64_t steps = current_read_ahead().resolve_byte_steps();
  // Each request adds one name of kWidth bytes and its backslash; a resolve that compared the
  // whole path byte by byte would take about kLevels * kLevels * kWidth / 2 steps.
  EXPECT_LE(steps, std::uint64_t{kLevels} * (kWidth + 2));
  EXPECT_GE(steps, std::uint64_t{kLevels - 1} * kWidth);
  pc::dos::unmount_drive();
}

}  // namespace

// The heap of this test program, so that a test can make a worker's allocations fail. (GCC takes
// the free in a replaced operator delete for a mismatch.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  if (worker_faults.fails()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
