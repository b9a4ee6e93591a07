// Screen setup: graphics start-up, the title screen and usage text, the one saved rectangle.
#pragma once

void initialize_graphics();
void paint_title();
void error_msg();
void donut_cut(int l, int t, int r, int b);
void donut_paste(int l, int t);
