// INITGRPH: opens the 640 by 350 graphics screen and records its facts for every chart.
#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "main/quarlix.h"
#include "screen/screen.h"

void initialize_graphics() {
  if (registerbgidriver(EGAVGA_driver) < 0) std::exit(1);
  if (registerbgifont(triplex_font) < 0) std::exit(1);

  color = 1;
  detectgraph(&GraphDriver, &GraphMode);
  if (GraphDriver == VGA) GraphMode = VGAMED;  // 640 by 350, as on EGA
  initgraph(&GraphDriver, &GraphMode, "");
  ErrorCode = graphresult();
  if (ErrorCode != grOk) {
    std::printf(" Graphics System Error: %s\n", grapherrormsg(ErrorCode));
    std::exit(1);
  }

  MaxX = getmaxx();
  MaxY = getmaxy();
  int xasp = 0, yasp = 0;
  getaspectratio(&xasp, &yasp);
  AspectRatio = static_cast<double>(xasp) / static_cast<double>(yasp);
  getviewsettings(&vp);

  radius = (vp.bottom - vp.top) / 2;
  piesize = (vp.bottom - vp.top) / 4;
  // The pie's vertical extent is never less than a quarter of the screen height.
  while (AspectRatio * radius < piesize) radius += 1;
}
