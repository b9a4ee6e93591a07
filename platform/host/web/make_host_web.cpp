// In the browser the page is the only display: every setting of the video gets the web host.
#include "host/web/web_host.h"

namespace pc {

std::unique_ptr<Host> make_host(const Settings& settings) { return make_web_host(settings); }

}  // namespace pc
