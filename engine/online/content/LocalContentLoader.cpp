#include "engine/online/content/LocalContentLoader.h"

#include <algorithm>

#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"

namespace qv {

namespace {

std::vector<uint8_t> IdentityOf(const char* fileName) {
  std::vector<uint8_t> identity;
  for (const char* c = fileName; *c != '\0'; ++c) {
    const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    identity.push_back(static_cast<uint8_t>(lower));
  }
  return identity;
}

// The archives of the folder, by name in StrICompare order so results do not follow the file
// system's listing order.
std::vector<std::string> ListArchives(const std::string& location) {
  std::vector<std::string> names;
  if (location.empty()) return names;
  DirSearch search;
  DirEntry entry;
  for (bool found = FindFirstDirEntry(location.c_str(), search, entry); found;
       found = FindNextDirEntry(search, entry)) {
    if (entry.isDirectory == 0 && HasExtension(entry.name, kContentPackageExtension)) names.emplace_back(entry.name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) {
              const int order = StrICompare(a.c_str(), b.c_str());
              return order != 0 ? order < 0 : a < b;  // names equal but for case: a fixed order too
            });
  return names;
}

void Scan(const std::string& location, const std::vector<CContentPackage*>& known, ContentScanResult& result) {
  result.error = 0;
  const std::vector<std::string> names = ListArchives(location);
  std::vector<std::vector<uint8_t>> identities;
  identities.reserve(names.size());
  for (const std::string& name : names) identities.push_back(IdentityOf(name.c_str()));

  // Archives whose names differ only in case are one package. A known package is found again only
  // by the archive carrying its own file name: when that file went, its mount points at nothing,
  // so it is removed (and a same-named archive in other case comes back as a new package).
  std::vector<CContentPackage*> matchOf(names.size(), nullptr);
  for (CContentPackage* package : known) {
    if (package == nullptr) continue;
    bool found = false;
    for (size_t n = 0; n < names.size() && !found; ++n) {
      if (matchOf[n] != nullptr || identities[n] != package->identity) continue;
      if (!package->fileName.empty() && package->fileName != names[n]) continue;
      matchOf[n] = package;
      found = true;
    }
    if (!found) result.changes.push_back({kContentChangeRemoved, package, 0});
  }
  std::vector<std::vector<uint8_t>> seen;
  for (size_t n = 0; n < names.size(); ++n) {
    if (matchOf[n] != nullptr) {
      result.changes.push_back({kContentChangeFoundAgain, matchOf[n], 0});
      seen.push_back(identities[n]);
    }
  }
  for (size_t n = 0; n < names.size(); ++n) {
    if (matchOf[n] != nullptr || std::find(seen.begin(), seen.end(), identities[n]) != seen.end()) continue;
    seen.push_back(identities[n]);
    auto* package = new CContentPackage;
    package->folder = location;
    package->fileName = names[n];
    package->identity = identities[n];
    package->changed = true;
    result.changes.push_back({kContentChangeAdded, package, 0});
  }
}

}  // namespace

std::string GetUserContentLocation() {
  char buffer[kMaxPathSize];
  if (!GetUserDirectory(buffer, sizeof(buffer))) return {};
  std::string location = buffer;
  if (location.empty()) return {};
  if (location.back() != '\\' && location.back() != '/') location += '\\';
  return location + kContentLocationFolder + '\\';
}

CLocalContentLoader::CLocalContentLoader(std::string location) : location_(std::move(location)) {
  if (!location_.empty() && location_.back() != '\\' && location_.back() != '/') location_ += '\\';
}

bool CLocalContentLoader::RequestScan(uint32_t kind, uint8_t flag, const std::vector<CContentPackage*>& known) {
  result_ = std::make_unique<ContentScanResult>();
  result_->kind = kind;
  result_->flag = flag;
  if (kind >= 1 && kind <= 3) Scan(location_.empty() ? GetUserContentLocation() : location_, known, *result_);
  return true;
}

ContentScanResultPtr CLocalContentLoader::TakeResult(bool) { return std::move(result_); }

IContentLoader& GetLocalContentLoader() {
  static CLocalContentLoader loader;
  return loader;
}

}  // namespace qv
