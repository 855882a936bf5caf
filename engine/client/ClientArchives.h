// The engine client's game archives: MountGameArchives at start-up (engine/resource/mounting), with
// one console line per mounted archive in search order, and UnmountAll at termination. The
// client's content packages (ClientContent.h) live here too: start-up mounting hands them its
// content scan, and UnmountAll unmounts them before the rest.
//
// Threads: main thread only, like the client.
#pragma once

#include "engine/client/ClientContent.h"
#include "engine/client/ClientServices.h"

namespace qv {

class CFileMgr;
class ICommandLineArgs;
class IContentLoader;

class CClientArchives final : public IClientArchives {
 public:
  // Null commandLine: "ICommandLineArgs.Default"; null fileMgr: GetFileMgr(); null loader: the
  // loader of the user folder's content location (LocalContentLoader.h).
  explicit CClientArchives(const ICommandLineArgs* commandLine = nullptr, CFileMgr* fileMgr = nullptr,
                           IContentLoader* contentLoader = nullptr);

  bool MountGameArchives() override;
  void UnmountAll() override;
  CClientContent* GetContentPackages() override { return &content_; }

 private:
  const ICommandLineArgs* commandLine_;
  CFileMgr* fileMgr_;
  CClientContent content_;
};

}  // namespace qv
