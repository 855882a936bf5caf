// Archive mounting at start-up: MountGameArchives builds the file manager's mount list once,
// during the engine client's initialisation, from the archives the player dropped into the user
// folder, the archive list file, a title-update archive and the archives named on the command line,
// with downloadable content found by the content loader applied in the middle.
//
// Contract (MountGameArchives, in this order)
// 1. Unless the client reports an active online session, ask the content loader to scan (kind 2,
//    flag 255, the client's known packages); the scan runs while the steps below proceed.
// 2. Walk the command line from the first to the last but one argument: "-archcfg" (ignoring case)
//    makes the next argument the list file (a later one wins), "-arch" keeps the next argument for
//    step 7 (in order). Every argument is examined as a key, also one just taken as a value.
// 3. Every "*.Arch04" file of the user folder's "Custom\AdditionalContent" is mounted, by name in
//    StrICompare order (the directory's own order is not stable on every file system); each
//    success counts.
// 4. The list file, when it is a plain file, is read with ReadConfigLines (stop on failure): each
//    line goes to MountListedArchive, whose success counts and whose failure fails the file.
//    Without "-archcfg" the list file is "default.archcfg" from the working folder, or else the
//    one shipped beside the executable (the rule of LocateShippedDataFile); a list file found
//    there resolves its relative lines against that folder, so the shipped list works from any
//    working folder. Otherwise relative lines are relative to the working folder, as the user
//    gave them. A missing list file is not an error.
// 5. When step 4 did not fail: the title update "UPDATE:\TU.arch04" is mounted if it exists (a
//    device of the console platforms: never a file here); it does not count.
// 6. Unless step 1 was skipped, the scan result is taken (waiting for it) and handed to the
//    client, then freed.
// 7. The "-arch" archives are mounted; each success counts.
// 8. The answer: step 4 did not fail and the count is above 0. When step 4 fails, steps 5 to 7
//    are not run and the answer is false; what was mounted before stays mounted.
// Archives from the user folder and the command line that cannot be mounted are skipped silently.
// Each archive's mount-order name is the part below its source: the user folder, the list file's
// base folder, or the working folder (FileMgr.h).
//
// Threads: the main thread, during client initialisation.
#pragma once

#include <string>
#include <vector>

namespace qv {

class CContentPackage;
class CFileMgr;
class ICommandLineArgs;
class IContentLoader;
struct ContentScanResult;

// The engine client's side of downloadable content.
class IContentPackageHost {
 public:
  virtual ~IContentPackageHost() = default;
  // While true no content scan is started.
  virtual bool IsSessionActive() = 0;
  // The packages the client already lists, for the scan to compare.
  virtual std::vector<CContentPackage*> GetKnownPackages() = 0;
  // Applies a scan result (mounting the packages it reports); the caller frees the result after.
  virtual void HandleContentScanResult(ContentScanResult& result) = 0;
};

struct GameArchiveSources {
  // Null: no arguments.
  const ICommandLineArgs* commandLine = nullptr;
  // Null: the loader of a machine without an online platform.
  IContentLoader* contentLoader = nullptr;
  // Null: no session, no known packages, results only freed.
  IContentPackageHost* client = nullptr;
  // Null: GetFileMgr().
  CFileMgr* fileMgr = nullptr;
  // Empty: the user folder of the platform layer (GetUserDirectory).
  std::string userFolder;
  // Empty: the executable's folder.
  std::string shippedDataFolder;
};

inline constexpr char kArchiveListSwitch[] = "-archcfg";
inline constexpr char kArchiveSwitch[] = "-arch";
inline constexpr char kDefaultArchiveList[] = "default.archcfg";
inline constexpr char kUserArchiveFolder[] = "Custom\\AdditionalContent";
inline constexpr char kArchiveExtension[] = "Arch04";
inline constexpr char kTitleUpdateArchive[] = "UPDATE:\\TU.arch04";

bool MountGameArchives(const GameArchiveSources& sources);

// The state one list file's lines share (step 4).
struct ListedArchiveContext {
  CFileMgr* fileMgr = nullptr;
  // The folder relative lines are resolved against, with its trailing separator; empty: the
  // working folder.
  std::string baseFolder;
  int mounted = 0;
};

// One line of the list file: an empty line is accepted; otherwise the line (shorter than a path
// buffer) is mounted. False when it cannot be.
bool MountListedArchive(const char* line, void* context);

}  // namespace qv
