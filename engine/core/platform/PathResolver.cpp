// Case-insensitive resolution of engine paths on a case-sensitive file system. Each component is
// looked up in its folder's listing: an exact match wins, else the first name that matches with
// ASCII case folded (in byte order, so the choice is stable). Listings are cached per folder.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/core/platform/PlatformInternal.h"

namespace qv {
namespace {

using platform_detail::FoldAscii;
using platform_detail::IsSeparator;

struct Listing {
  bool listable = false;
  std::vector<std::pair<std::string, std::string>> entries;  // (folded name, name), sorted
};
using ListingPtr = std::shared_ptr<const Listing>;

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

ListingPtr ReadListing(const std::string& folder) {
  auto listing = std::make_shared<Listing>();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return listing;
  listing->listable = true;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing->entries.emplace_back(Folded(name), std::string(name));
  }
  closedir(dir);
  std::sort(listing->entries.begin(), listing->entries.end());
  return listing;
}

const std::string* FindInListing(const Listing& listing, const std::string& component) {
  const std::string folded = Folded(component);
  auto it = std::lower_bound(listing.entries.begin(), listing.entries.end(), folded,
                             [](const auto& entry, const std::string& key) { return entry.first < key; });
  const std::string* first = nullptr;
  for (; it != listing.entries.end() && it->first == folded; ++it) {
    if (it->second == component) return &it->second;
    if (first == nullptr) first = &it->second;
  }
  return first;
}

class ListingCache {
 public:
  ListingPtr Get(const std::string& folder) {
    uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = listings_.find(folder);
      if (it != listings_.end()) return it->second;
      generation = generation_;
    }
    // Read without the lock; a write that happened meanwhile may have made this listing stale,
    // so it is kept only when nothing was invalidated in between.
    ListingPtr listing = ReadListing(folder);
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation == generation_) {
      if (listings_.size() >= kMaxFolders) listings_.clear();
      listings_.emplace(folder, listing);
    }
    return listing;
  }

  void Forget(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    listings_.erase(folder);
    ++generation_;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    listings_.clear();
    ++generation_;
  }

 private:
  static constexpr size_t kMaxFolders = 4096;

  std::mutex mutex_;
  std::unordered_map<std::string, ListingPtr> listings_;
  uint64_t generation_ = 0;
};

// Never destroyed: exit handlers and static destructors of other files may still resolve paths.
ListingCache& Cache() {
  static ListingCache* cache = new ListingCache;
  return *cache;
}

void SplitComponents(std::string_view path, std::vector<std::string>& out) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string GetWorkingFolder() {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string out = cwd;
  std::free(cwd);
  return out;
}

std::string ToNativePath(const char* enginePath) {
  if (enginePath == nullptr || enginePath[0] == '\0') return {};
  const std::string_view path = enginePath;

  std::vector<std::string> components;
  size_t knownCount = 0;  // leading components taken from the working folder: they exist as named
  if (!IsSeparator(path[0])) {
    const std::string cwd = GetWorkingFolder();
    if (cwd.empty() || cwd[0] != '/') {
      // No usable working folder: hand the path to the system as it is.
      std::string out(path);
      for (char& c : out) {
        if (c == '\\') c = '/';
      }
      return out;
    }
    SplitComponents(cwd, components);
    knownCount = components.size();
  }

  std::vector<std::string> given;
  SplitComponents(path, given);
  for (std::string& component : given) {
    if (component == ".") continue;
    if (component == "..") {
      if (!components.empty()) components.pop_back();
      knownCount = std::min(knownCount, components.size());
      continue;
    }
    components.push_back(std::move(component));
  }

  std::string out;
  bool missing = false;  // once a component does not exist, the rest is kept as given
  for (size_t i = 0; i < components.size(); ++i) {
    if (i >= knownCount && !missing) {
      ListingPtr listing = Cache().Get(out.empty() ? std::string("/") : out);
      if (listing->listable) {
        if (const std::string* match = FindInListing(*listing, components[i])) {
          components[i] = *match;
        } else {
          missing = true;
        }
      }
    }
    out += '/';
    out += components[i];
  }
  return out.empty() ? std::string("/") : out;
}

void InvalidatePathCache() { Cache().Clear(); }

namespace platform_detail {

void InvalidateParentListing(const std::string& nativePath) {
  const size_t slash = nativePath.find_last_of('/');
  if (slash == std::string::npos) return;
  Cache().Forget(slash == 0 ? std::string("/") : nativePath.substr(0, slash));
  Cache().Forget(nativePath);
}

}  // namespace platform_detail
}  // namespace qv
