/*
 * Opens the content packages, runs start-up mounting with them as its client side, and at
 * termination closes them before the remaining mounts go. Null constructor arguments for the
 * command line and file manager are resolved when a method runs, not at construction.
 */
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

ClientContentSources ContentSources(IContentLoader* loader, CFileMgr* fileMgr) {
  ClientContentSources sources;
  sources.loader = loader;
  sources.fileMgr = fileMgr;
  sources.closed = true;  // until start-up mounting
  return sources;
}

}  // namespace

CClientArchives::CClientArchives(const ICommandLineArgs* commandLine, CFileMgr* fileMgr,
                                 IContentLoader* contentLoader)
    : commandLine_(commandLine), fileMgr_(fileMgr), content_(ContentSources(contentLoader, fileMgr)) {}

bool CClientArchives::MountGameArchives() {
  CFileMgr& files = fileMgr_ != nullptr ? *fileMgr_ : GetFileMgr();
  // Must come before mounting: while closed, the packages ignore scan requests and frame steps.
  content_.Open();
  GameArchiveSources sources;
  sources.commandLine = commandLine_ != nullptr ? commandLine_ : RegisteredCommandLine();
  sources.contentLoader = &content_.Loader();
  sources.client = &content_;
  sources.fileMgr = &files;
  const bool mounted = qv::MountGameArchives(sources);
  // Runs whatever mounting returned, so archives mounted before a failure are still printed.
  for (const MountInfo& mount : files.GetMounts()) {
    if (mount.kind == MountKind::Archive) {
      GetConsoleRepository().Print(kArchivesColour, 0, "[files] archive mounted: %s\n", mount.path.c_str());
    }
  }
  return mounted;
}

void CClientArchives::UnmountAll() {
  // Packages hold mount pointers and hand them back one by one, so they go first.
  content_.Close();
  (fileMgr_ != nullptr ? *fileMgr_ : GetFileMgr()).UnmountAll();
}

}  // namespace qv
