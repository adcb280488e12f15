/*
 * Reports the version compiled into the library itself, whatever header a host was built with.
 */
#include "OrvixGUI.h"

namespace Orvix {

const char* LibraryVersion() noexcept { return ORVIXGUI_VERSION_STRING; }

}  // namespace Orvix
