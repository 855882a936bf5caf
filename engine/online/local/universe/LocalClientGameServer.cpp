// (Placeholder: the interface's owner replaces this file.)
#include "engine/online/local/universe/LocalClientParts.h"

namespace qv {

std::unique_ptr<PlatformGameServer> MakeLocalGameServerInterface(const LocalClientLink&,
                                                                 const GameServerParams&) {
  return nullptr;
}

}  // namespace qv
