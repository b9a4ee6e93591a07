// The baseline: an earlier scan of the current drive (QUARLIX_BASELINE, a disk-usage export that
// Quarlix, ncdu or gdu wrote), which the program sets the drive's directories against to show what
// grew. Only the baseline's directories are kept, each with its totals counted by the current
// drive's own rules (file sizes rounded up to the drive's clusters, at least one, and one cluster
// for each subdirectory), so that a tree that has not changed matches its baseline exactly.
//
// Paths are the program's DOS paths of directories, as ztBuildPath writes them ("C:\" for the root,
// "C:\DOS\UTIL\"); the drive and the last backslash may be left out. The baseline's top directory
// stands for the drive's root, and names compare as the current drive compares them.
#pragma once

// Begins to read the baseline, when one is named, on a thread of its own, its sizes counted in
// clusters of `cluster` bytes; without one it does nothing. A baseline that cannot be opened, or
// is no export, ends the run there with one line, status 1. One found damaged while it is read
// ends the run at the next directory search, or at baseline_wait.
void baseline_open(unsigned long cluster);
// Nonzero when a baseline is named.
int baseline_given();
// Waits until the baseline is read; one that could not be read ends the run here (one line,
// status 1). The calls below wait the same way.
void baseline_wait();

// The baseline's directory at `path`, or -1 when it has none there (or no baseline is named).
long baseline_find(const char* path);
// Bytes of directory `dir`'s whole subtree, and of the directory alone (its own files and one
// cluster for each subdirectory).
double baseline_size(long dir);
double baseline_own_size(long dir);
// The `n`th subdirectory of `dir` (from 0, names in ascending byte order), or -1 past the last.
long baseline_subdir(long dir, long n);
// The directory's name ("" for the top directory).
const char* baseline_name(long dir);
// The date the baseline was made, as a DOS date word: (year - 1980) << 9 | month << 5 | day.
unsigned baseline_date();
