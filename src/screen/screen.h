// Screen setup: graphics start-up, the title screen and usage text, the one saved rectangle.
#pragma once

#include <cstddef>

void initialize_graphics();
void paint_title();
void error_msg();
void donut_cut(int l, int t, int r, int b);
void donut_paste(int l, int t);

// The allocation donut_cut takes its block from (std::malloc); the block is released with
// std::free. Tests point it at a failing allocator to reach the out-of-memory exit.
extern void* (*donut_allocate)(std::size_t size);
