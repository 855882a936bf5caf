// (Placeholder: the interface's owner replaces this file.)
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

std::unique_ptr<PlatformServerBrowser> MakeLocalServerBrowserInterface(const LocalClientLink&) {
  return nullptr;
}

}  // namespace qv
