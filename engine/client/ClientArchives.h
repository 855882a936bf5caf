// The engine client's game archives: MountGameArchives at start-up (engine/resource/mounting), with
// one console line per mounted archive in search order, and UnmountAll at termination.
//
// Until the client keeps content packages, the client's side of downloadable content is a stand-in
// here: no online session is ever active, no package is known, and a scan result is left to be
// freed with the packages it found.
//
// Threads: main thread only, like the client.
#pragma once

#include <vector>

#include "engine/client/ClientServices.h"
#include "engine/resource/mounting/GameArchives.h"

namespace qv {

class CFileMgr;
class ICommandLineArgs;
class IContentLoader;

class CClientArchives final : public IClientArchives, private IContentPackageHost {
 public:
  // Null commandLine: "ICommandLineArgs.Default"; null fileMgr: GetFileMgr(); null loader: the
  // loader of a machine without an online platform.
  explicit CClientArchives(const ICommandLineArgs* commandLine = nullptr, CFileMgr* fileMgr = nullptr,
                           IContentLoader* contentLoader = nullptr);

  bool MountGameArchives() override;
  void UnmountAll() override;

 private:
  bool IsSessionActive() override { return false; }
  std::vector<CContentPackage*> GetKnownPackages() override { return {}; }
  void HandleContentScanResult(ContentScanResult&) override {}

  const ICommandLineArgs* commandLine_;
  CFileMgr* fileMgr_;
  IContentLoader* contentLoader_;
};

}  // namespace qv
