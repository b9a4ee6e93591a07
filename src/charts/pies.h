// PIES: the three fixed charts.
#pragma once

void space_chart();
void attrib_chart();
void old_files_chart();
