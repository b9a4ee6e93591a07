// Interaction: the mouse loop, the continue prompt, the tooltip and notes, the buttons.
#pragma once

#include "treelist/ztflib.h"

// MOUSHOUS
void mouse_house();
void anykey();
void show_ellipse(Tlist* curr);
void note(const char* note1, const char* note2);
void hide_ellipse();

// BUTTON
void button(int left, int top, int width, int height, const char* val);
void button_panel();
void draw_pie();
