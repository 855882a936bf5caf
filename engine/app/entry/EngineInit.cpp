/*
 * Starts the engine client: folder overrides from the command line are applied first, then the
 * list of configuration files is built and handed to the client's Init. Only a zero result counts
 * as success; otherwise EngineMain skips the main loop and goes straight to shutdown.
 */
#include "engine/app/entry/EntryInternal.h"
#include "engine/app/entry/ProgramEntry.h"
#include "engine/app/errors/EngineErrors.h"
#include "engine/core/platform/Platform.h"

namespace qv {

namespace {
// The fallback applies only when the switch is absent; a switch without a value yields an empty
// name.
std::string SwitchOr(const char* name, const char* fallback) {
  const char* value = GetCommandLineValue(name);
  return value ? value : fallback;
}
}  // namespace

ConfigFileList BuildConfigFileList(const EntryServices& services) {
  ConfigFileList list;
  list.files.push_back(SwitchOr("projectconfig", "projectconsole.cfg"));
  std::string settings = SwitchOr("settingsconfig", "settings.cfg");
  // Only the settings name is resolved to a path; the other three are passed as given.
  if (services.resolveSettingsPath) settings = services.resolveSettingsPath(settings);
  list.files.push_back(std::move(settings));
  list.files.push_back(SwitchOr("userconfig", "autoexec.cfg"));
  list.files.push_back(SwitchOr("useradditiveconfig", ""));
  return list;
}

bool EngineInit(AppState& state) {
  TraceEntryStep(state, "EngineInit");
  if (const char* folder = GetCommandLineValue("workingdir")) ApplyWorkingDirectory(folder);
  if (const char* userFolder = GetCommandLineValue("userdirectory")) SetUserDirectoryOverride(userFolder);

  const ConfigFileList files = BuildConfigFileList(*state.services);
  TraceEntryStep(state, "ClientInit");
  const int result = state.client->Init(files);
  if (result == 0) return true;
  if (result == kClientResultGameResources) {
    ShowErrorMessage(kEntryErrorCaption, kGameResourcesErrorText);
  } else if (!HasPendingError()) {
    ShowErrorMessage(kEntryErrorCaption, kUnknownClientErrorText);
  }
  // With a pending error the failure stays silent here: the text is shown at shutdown.
  return false;
}

}  // namespace qv
