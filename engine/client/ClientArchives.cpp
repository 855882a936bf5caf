#include "engine/client/ClientArchives.h"

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kArchivesColour = 0xffffffffu;

const ICommandLineArgs* RegisteredCommandLine() {
  static TInterfaceHolder<ICommandLineArgs> holder("ICommandLineArgs.Default");
  return holder.GetInterface();
}

}  // namespace

CClientArchives::CClientArchives(const ICommandLineArgs* commandLine, CFileMgr* fileMgr,
                                 IContentLoader* contentLoader)
    : commandLine_(commandLine), fileMgr_(fileMgr), contentLoader_(contentLoader) {}

bool CClientArchives::MountGameArchives() {
  CFileMgr& files = fileMgr_ != nullptr ? *fileMgr_ : GetFileMgr();
  GameArchiveSources sources;
  sources.commandLine = commandLine_ != nullptr ? commandLine_ : RegisteredCommandLine();
  sources.contentLoader = contentLoader_;
  sources.client = this;
  sources.fileMgr = &files;
  const bool mounted = qv::MountGameArchives(sources);
  for (const MountInfo& mount : files.GetMounts()) {
    if (mount.kind == MountKind::Archive) {
      GetConsoleRepository().Print(kArchivesColour, 0, "[files] archive mounted: %s\n", mount.path.c_str());
    }
  }
  return mounted;
}

void CClientArchives::UnmountAll() { (fileMgr_ != nullptr ? *fileMgr_ : GetFileMgr()).UnmountAll(); }

}  // namespace qv
