// BIOS and console services the program calls: keyboard, speaker, timing, time-slice release.
#pragma once

// Reads one key code, waiting for one if none is typed yet. A key that sends two codes (a
// function or arrow key) gives 0 first and its scan code on the next call.
int getch();
// Nonzero when a key code is waiting.
int kbhit();

// The speaker: a tone of hz hertz until nosound().
void sound(unsigned hz);
void nosound();
// Waits ms milliseconds (virtual time on the headless machine).
void delay(unsigned ms);

// The program has nothing to do: give the time slice back to the host (sleeps until input or a
// short timeout in a window; delivers the next scripted event on the headless machine).
void release_time_slice();
