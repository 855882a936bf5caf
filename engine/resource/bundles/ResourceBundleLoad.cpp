// A bundle's load: the file read on the loader thread, the members started on the main thread.

#include <algorithm>
#include <string>
#include <utility>

#include "engine/resource/bundlefile/BundleFile.h"
#include "engine/resource/bundlefile/BundleFolders.h"
#include "engine/resource/bundles/BundleLoader.h"
#include "engine/resource/bundles/ResourceBundle.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/files/FileMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

struct SortedName {
  const char* name;
  const CResourceArchive* archive;  // null: in no archive (sorted last)
  uint64_t offset;
};

void LogRefusal(const char* bundle, const std::string& error) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "bundles: \"%s\" is refused: %s\n", bundle, error.c_str());
}

}  // namespace

bool CResourceBundle::Load(IStreamIn& stream) {
  uint8_t generation = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (openCount_ == 0) return false;  // closed before its turn came: stays unloaded
    // A request the loader had already taken when the bundle was closed and opened again is
    // served as well as the new open's: only the first of them loads, or the second would
    // replace what the first installed (its embedded locks and started members) without giving
    // it back, and put a loaded bundle back to loading.
    if (installed_) return true;
    generation = generation_;
    state_ = kLoading;
  }

  Contents loaded;
  BundleContents file;
  std::string error;
  bool ok = ReadBundleContents(stream, file, error);
  CFileMgr& files = GetFileMgr();
  if (ok) {
    CBundleFolderExpander expander(files);
    for (const std::string& folder : file.folders) {
      if (!expander.Expand(folder.c_str(), loaded.folderMembers, error)) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    LogRefusal(name_.c_str(), error);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (generation_ == generation && state_ == kLoading) state_ = kFailed;
    return false;
  }

  // Names point into the block and the folder strings, which move into the bundle unchanged.
  loaded.nameBlock = file.nameBlock;  // the walk over the embedded records still reads names from file
  std::vector<SortedName> names;
  names.reserve(loaded.folderMembers.size() + file.memberOffsets.size());
  for (const std::string& member : loaded.folderMembers) names.push_back({member.c_str(), nullptr, 0});
  for (uint32_t offset : file.memberOffsets) names.push_back({loaded.nameBlock.data() + offset, nullptr, 0});
  // Members start in archive order and by data offset inside one archive, so the loader thread
  // reads each archive front to back.
  for (SortedName& entry : names) {
    CResourceArchive* archive = nullptr;
    uint64_t offset = 0;
    if (files.FindInArchives(entry.name, &archive, &offset)) {
      entry.archive = archive;
      entry.offset = offset;
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const SortedName& a, const SortedName& b) {
    if ((a.archive == nullptr) != (b.archive == nullptr)) return b.archive == nullptr;
    if (a.archive != b.archive) return std::less<const CResourceArchive*>()(a.archive, b.archive);
    return a.offset < b.offset;
  });
  loaded.members.reserve(names.size());
  for (const SortedName& entry : names) loaded.members.push_back(Member{entry.name, nullptr, nullptr});
  loaded.label = file.Label() != nullptr ? loaded.nameBlock.data() + file.header.labelOffset : "";
  loaded.embedded.reserve(file.header.embeddedCount);

  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (generation_ != generation) return false;
    if (installed_) return true;
    contents_ = std::move(loaded);
    installed_ = true;
    firstMember_ = 0;
    firstEmbedded_ = 0;
  }

  // Embedded resources load from the bundle at once, unless they are loaded or requested
  // elsewhere already (they keep that data; the bundle still holds a lock on them).
  bool abandoned = false;
  const BundleWalk walk = ReadBundleEmbedded(
      stream, file,
      [&](const char* name, uint32_t, IStreamIn& data) {
        ResourceHandleRef lookup;
        if (!GetResourceHandle(name, lookup)) return true;  // a name no handle can have: skipped
        if (lookup->Lock()) GetResourceMgr().LoadResource(lookup.Get(), data);
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (generation_ != generation) {
          lookup->Unlock();
          abandoned = true;
          return false;
        }
        contents_.embedded.push_back(lookup.Detach());
        return true;
      },
      error);
  if (abandoned) return false;

  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (generation_ != generation) return false;
  if (walk == BundleWalk::kRefused) {
    // What was installed stays until the bundle unloads; the bundle itself fails.
    LogRefusal(name_.c_str(), error);
    if (state_ == kLoading) state_ = kFailed;
    return false;
  }
  GetResourceMgr().QueueBundleCompletion(this);
  return true;
}

void CResourceBundle::Complete() {
  uint8_t generation = 0;
  // Own copies: a listener reached from a member's start may close this bundle, which frees the
  // names the members point into.
  std::vector<std::pair<size_t, std::string>> unresolved;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (state_ != kLoading) return;
    generation = generation_;
    for (size_t i = 0; i < contents_.members.size(); ++i) {
      if (contents_.members[i].item == nullptr) unresolved.emplace_back(i, contents_.members[i].name);
    }
  }
  // Members are started without the lock: their loaders may open nested bundles, whose opens
  // reach the bundle manager and its listeners.
  struct Started {
    size_t index;
    IResourceLoader* loader;
    void* item;
  };
  std::vector<Started> started;
  {
    BundleLoaderParentScope parent(*this);
    for (const auto& [index, name] : unresolved) {
      // Members without a loader, or whose loader gives no item, stay empty.
      IResourceLoader* loader = GetResourceLoaderRegistry().Find(LoaderExtensionOf(name.c_str()));
      void* item = loader != nullptr ? loader->Load(name.c_str()) : nullptr;
      if (item != nullptr) started.push_back(Started{index, loader, item});
    }
  }
  bool installed = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (generation_ == generation && state_ == kLoading) {
      for (const Started& entry : started) {
        contents_.members[entry.index].loader = entry.loader;
        contents_.members[entry.index].item = entry.item;
      }
      firstMember_ = 0;
      while (firstMember_ < contents_.members.size() && contents_.members[firstMember_].item == nullptr) ++firstMember_;
      state_ = kLoaded;
      installed = true;
    }
  }
  if (!installed) {
    // Closed by a listener meanwhile: what was started goes back.
    for (const Started& entry : started) entry.loader->Release(entry.item);
    return;
  }
  GetResourceBundleMgr().OnBundleLoaded(this);
}

}  // namespace qv
