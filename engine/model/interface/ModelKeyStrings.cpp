/*
 * Turns one key string into separate game commands, rebuilding each from its tokens before handing
 * it over.
 */
#include "engine/model/interface/ModelKeyStrings.h"

#include <string>

#include "engine/core/console/ConsoleTokenizer.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/world/classes/ObjectClasses.h"

namespace qv {

void ForwardModelKeyString(CModelInstance* instance, const char* keyString) {
  if (instance == nullptr || instance->gameInstance == nullptr || keyString == nullptr) return;
  ConsoleLineReader reader(keyString);
  for (bool more = true; more;) {
    more = SplitConsoleCommand(reader);
    // Tokens are examined even when the split reports no more, so the last command is still
    // forwarded; continue retests more, which lets an empty tail end the loop.
    if (reader.argc < 1) continue;
    std::string arguments;
    for (int i = 0; i < reader.argc; ++i) {
      if (i != 0) arguments += ' ';
      arguments += reader.argv[i];
    }
    instance->gameInstance->OnKeyCommand(arguments.c_str(), 0);
  }
}

}  // namespace qv
