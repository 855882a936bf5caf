// (Placeholder: the interface's owner replaces this file.)
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

std::unique_ptr<PlatformRemoteStorage> MakeLocalRemoteStorageInterface(const LocalClientLink&) {
  return nullptr;
}

}  // namespace qv
