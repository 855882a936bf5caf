// The engine client of this executable.
#include <memory>

#include "engine/app/entry/ProgramEntry.h"
#include "engine/client/EngineClient.h"

namespace qv {

std::unique_ptr<IClientRuntime> CreateEngineClient() { return std::make_unique<CZTClient>(); }

}  // namespace qv
