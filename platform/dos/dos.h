// The DOS services the program calls: the current drive, its free space, the directory search
// and the time of day. The current drive is what QUARLIX_DRIVE names (a folder, a FAT disk image,
// a disk-usage export or a pattern of exports), or the file system of the current directory
// (dos/drive_table.h).
#pragma once

#include <cstdint>

// Attribute bits of a directory entry.
inline constexpr unsigned _A_NORMAL = 0x00;
inline constexpr unsigned _A_RDONLY = 0x01;
inline constexpr unsigned _A_HIDDEN = 0x02;
inline constexpr unsigned _A_SYSTEM = 0x04;
inline constexpr unsigned _A_VOLID = 0x08;
inline constexpr unsigned _A_SUBDIR = 0x10;
inline constexpr unsigned _A_ARCH = 0x20;

// The drive's free-space record. The counts are 64-bit: no modern drive fits 16 bits.
struct dfree {
  std::uint64_t df_avail;  // clusters free to the user
  std::uint64_t df_total;  // clusters in all: used plus available
  unsigned df_bsec;        // bytes per sector
  unsigned df_sclus;       // sectors per cluster
};

// One directory entry as the search delivers it.
struct find_t {
  std::uint64_t reserved;   // the search's own state between calls (slot and generation)
  unsigned char attrib;     // attribute byte
  std::uint16_t wr_time;    // last write: hours << 11 | minutes << 5 | seconds / 2
  std::uint16_t wr_date;    // last write: (year - 1980) << 9 | month << 5 | day
  std::int64_t size;        // bytes
  char name[256];           // the whole name (a Linux file name has at most 255 bytes)
  std::uint64_t device;     // the file's identity, so that hard links can be counted once
  std::uint64_t inode;
  std::uint32_t links;      // number of hard links
};

struct time {
  unsigned char ti_min;
  unsigned char ti_hour;
  unsigned char ti_hund;
  unsigned char ti_sec;
};

// The current drive: 0 for A, 1 for B, 2 for C, ...
int getdisk();
// Free-space record of `drive` (0 the current drive, 1 A, 2 B, ...); df_sclus 0xFFFF when the
// drive is not valid.
void getdfree(unsigned char drive, dfree* dtable);

// Directory search. `path` is a DOS path with a pattern, such as "C:\DOS\*.*"; entries whose
// attributes are all in `attrib` (plus normal files) are delivered, "." and ".." included.
// Both return 0 when an entry was delivered, nonzero when there is none or the search failed.
unsigned _dos_findfirst(const char* path, unsigned attrib, find_t* finfo);
unsigned _dos_findnext(find_t* finfo);

// The time of day the machine keeps.
void gettime(struct time* timep);
