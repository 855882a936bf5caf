/*
 * Fills a file manager with the archives of a game start and reports whether enough was mounted to
 * go on. MountGameArchives drives the steps: it reads the command line, mounts the user folder's
 * archives, then has ReadConfigLines hand the list file's lines to MountListedArchive.
 * ListedArchiveContext carries the manager, the base folder and the success count between those
 * calls. A failing list file ends the sequence, whereas a failing archive from the user folder or
 * the command line is passed over.
 */
#include "engine/resource/mounting/GameArchives.h"

#include <algorithm>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "engine/online/content/ContentLoader.h"
#include "engine/resource/files/FileMgr.h"

namespace qv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Engine paths keep '\\'; the executable's folder comes in native form.
std::string EngineForm(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '\\';
  return folder;
}

struct CommandLineArchives {
  std::string listFile;  // empty: none named
  std::vector<std::string> archives;
};

CommandLineArchives ReadCommandLine(const ICommandLineArgs* args) {
  CommandLineArchives out;
  if (args == nullptr) return out;
  const int count = args->GetCount();
  // Steps by one argument, not by pairs. With "-archcfg -arch x", i = 0 makes "-arch" the list
  // file and i = 1 then takes that same argument as a key and keeps "x" as an archive.
  for (int i = 0; i + 1 < count; ++i) {
    const char* key = args->GetArg(i);
    const char* value = args->GetArg(i + 1);
    if (key == nullptr || value == nullptr) continue;
    if (StrICompare(key, kArchiveListSwitch) == 0) {
      out.listFile.assign(value, strnlen(value, kMaxPathSize - 1));
    } else if (StrICompare(key, kArchiveSwitch) == 0) {
      out.archives.emplace_back(value);
    }
  }
  return out;
}

// userFolder must end with a separator, as the subfolder is appended directly. Its size tells
// Mount where the mount-order name begins: for "C:\U\" that is 5, leaving
// "Custom\AdditionalContent\" and the file name.
int MountUserFolderArchives(CFileMgr& files, const std::string& userFolder) {
  if (userFolder.empty()) return 0;
  const std::string folder = userFolder + kUserArchiveFolder;
  std::vector<std::string> names;
  DirSearch search;
  DirEntry entry;
  for (bool found = FindFirstDirEntry(folder.c_str(), search, entry); found;
       found = FindNextDirEntry(search, entry)) {
    if (entry.isDirectory == 0 && HasExtension(entry.name, kArchiveExtension)) names.emplace_back(entry.name);
  }
  // Names are gathered first and mounted afterwards, so that the mount order follows this sort and
  // not the directory's order.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return StrICompare(a.c_str(), b.c_str()) < 0; });
  int mounted = 0;
  for (const std::string& name : names) {
    const std::string path = folder + '\\' + name;
    if (files.Mount(path.c_str(), userFolder.size()) != nullptr) ++mounted;
  }
  return mounted;
}

// The list file and the folder its relative lines are resolved against (empty: the working
// folder); an empty path when there is no list file to read.
ListedArchiveContext FindListFile(const GameArchiveSources& sources, const std::string& named, std::string& path) {
  ListedArchiveContext context;
  path.clear();
  // A list file named by the user rules out the defaults: if it is not a plain file, path stays
  // empty and no other list is tried.
  if (!named.empty()) {
    if (IsPlainFile(named.c_str())) path = named;
    return context;
  }
  if (IsPlainFile(kDefaultArchiveList)) {
    path = kDefaultArchiveList;
    return context;
  }
  const std::string shipped =
      EngineForm(sources.shippedDataFolder.empty() ? GetExecutableFolder() : sources.shippedDataFolder);
  if (shipped.empty()) return context;
  const std::string besideExecutable = WithSeparator(shipped) + kDefaultArchiveList;
  if (IsPlainFile(besideExecutable.c_str())) {
    path = besideExecutable;
    // Set in this branch only; the other results leave the base folder empty, and their lines then
    // go to Mount as written.
    context.baseFolder = WithSeparator(shipped);
  }
  return context;
}

}  // namespace

// The result steers ReadConfigLines: true goes on to the next line, false fails the file. An empty
// line is therefore a success that counts nothing.
bool MountListedArchive(const char* line, void* user) {
  auto* context = static_cast<ListedArchiveContext*>(user);
  if (context == nullptr || context->fileMgr == nullptr) return false;
  if (StrIsEmpty(line)) return true;
  if (StrLen(line) >= kMaxPathSize) return false;
  FileMount* mount = nullptr;
  // A line that starts with a separator is mounted as written, even when there is a base folder.
  if (!context->baseFolder.empty() && !IsSeparator(line[0])) {
    const std::string path = context->baseFolder + line;
    mount = context->fileMgr->Mount(path.c_str(), context->baseFolder.size());
  } else {
    mount = context->fileMgr->Mount(line);
  }
  if (mount == nullptr) return false;
  ++context->mounted;
  return true;
}

bool MountGameArchives(const GameArchiveSources& sources) {
  CFileMgr& files = sources.fileMgr != nullptr ? *sources.fileMgr : GetFileMgr();
  IContentLoader& loader = sources.contentLoader != nullptr ? *sources.contentLoader : GetNoPlatformContentLoader();
  IContentPackageHost* client = sources.client;

  // 1. The content scan runs on the loader's side while the archives below are mounted.
  const bool scanContent = client == nullptr || !client->IsSessionActive();
  // The decision is taken once and reused in step 6, so a result is taken exactly when a scan was
  // requested, even if the session state changes in between.
  if (scanContent) {
    const std::vector<CContentPackage*> known = client != nullptr ? client->GetKnownPackages()
                                                                  : std::vector<CContentPackage*>();
    loader.RequestScan(kContentScanKindStartup, kContentScanFlagAll, known);
  }

  // 2.
  const CommandLineArchives commandLine = ReadCommandLine(sources.commandLine);

  // 3.
  std::string userFolder = sources.userFolder;
  if (userFolder.empty()) {
    char buffer[kMaxPathSize];
    // When this fails the folder stays empty; WithSeparator leaves it so, and
    // MountUserFolderArchives then answers 0 without searching.
    if (GetUserDirectory(buffer, sizeof(buffer))) userFolder = buffer;
  }
  int mounted = MountUserFolderArchives(files, WithSeparator(userFolder));

  // 4.
  std::string listFile;
  ListedArchiveContext context = FindListFile(sources, commandLine.listFile, listFile);
  // FindListFile leaves the manager unset, and MountListedArchive refuses each line without one.
  context.fileMgr = &files;
  if (!listFile.empty() && !ReadConfigLines(listFile.c_str(), MountListedArchive, &context, true)) return false;
  mounted += context.mounted;

  // 5.
  if (IsPlainFile(kTitleUpdateArchive)) files.Mount(kTitleUpdateArchive);

  // 6.
  if (scanContent) {
    // Waits for the scan. The result is owned by this block and is freed at its end, also when
    // there is no client to apply it.
    if (ContentScanResultPtr result = loader.TakeResult(true)) {
      if (client != nullptr) client->HandleContentScanResult(*result);
    }
  }

  // 7.
  for (const std::string& archive : commandLine.archives) {
    if (files.Mount(archive.c_str()) != nullptr) ++mounted;
  }

  // 8.
  return mounted > 0;
}

}  // namespace qv
