// getdisk, getdfree and gettime over the drive table and the machine.
#include <cstdint>

#include "dos/dos.h"
#include "dos/drive_table.h"
#include "machine/machine.h"

int getdisk() {
  pc::Machine::instance().service();
  return pc::dos::current_drive().number;
}

void getdfree(unsigned char drive, dfree* dtable) {
  pc::Machine::instance().service();
  pc::dos::CurrentDrive& current = pc::dos::current_drive();
  *dtable = dfree{};
  // `drive` counts from 1 with 0 for the current drive, while `number` counts from 0. With C
  // current (`number` 2), 0 and 3 are accepted; 1 gets a record that is zero except for df_sclus.
  if (drive != 0 && drive != current.number + 1) {
    dtable->df_sclus = 0xFFFF;  // no such drive
    return;
  }
  // Asked for once, so an export being written is told the same figures the caller gets.
  const pc::dos::FreeSpace f = current.drive->free_space();
  if (current.exporter) current.exporter->note_free_space(f);
  dtable->df_avail = f.avail_clusters;
  dtable->df_total = f.total_clusters;
  dtable->df_bsec = f.bytes_per_sector;
  dtable->df_sclus = f.sectors_per_cluster;
}

void gettime(struct time* timep) {
  pc::Machine& machine = pc::Machine::instance();
  machine.service();
  const pc::TimeOfDay now = machine.host().time_of_day();
  timep->ti_hour = static_cast<unsigned char>(now.hour);
  timep->ti_min = static_cast<unsigned char>(now.minute);
  timep->ti_sec = static_cast<unsigned char>(now.second);
  timep->ti_hund = static_cast<unsigned char>(now.hundredths);
}
