// The browser backend: the program in a web page, built with Emscripten.
//
// The frame goes to the page's <canvas id="screen"> (640x350, scaled by the page to 4:3 with
// crisp pixels) with the driver's cursor composited into it, as the window shows it; the page's
// own pointer is hidden over the canvas. Mouse and keys come from the page's events, the time of
// day from the browser's clock, the speaker's tones from Web Audio once the user has clicked or
// typed (browsers start audio only then).
//
// The program's blocking loop runs on the page's only thread: every wait for input and every
// delay returns control to the browser until an event arrives or the time is up (the waiting
// imports are suspended with Asyncify), and a long piece of work lets the browser paint about
// ten times a second. The canvas is repainted at most once per animation frame, and only when
// the picture changed, so a chart left alone costs next to nothing.
//
// The pointer is absolute: the driver's pointer is where the page's pointer is over the canvas.
// When the program moves the driver's pointer itself, the page cannot move the user's pointer;
// the driver's cursor is drawn at the new place and goes back under the user's pointer at its next
// motion, as in the window.
#pragma once

#include <memory>

#include "machine/machine.h"

namespace pc {
std::unique_ptr<Host> make_web_host(const Settings& settings);
}  // namespace pc
