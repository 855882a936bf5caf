// The executable's entry: the program entry with the engine client and the registered renderer.
#include "engine/app/RendererVideo.h"
#include "engine/app/entry/ProgramEntry.h"

int main(int argc, char** argv) {
  qv::EntryServices services;
  services.createClient = &qv::CreateEngineClient;
  services.video = qv::GetRendererVideo();
  services.resolveSettingsPath = &qv::ResolveSettingsPathThroughFileMgr;
  return qv::AppMain(argc, argv, services);
}
