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
            [](const std::string& a, const std::string& b) { return StrICompare(a.c_str(), b.c_str()) < 0; });
  return names;
}

void Scan(const std::string& location, std::vector<CContentPackage*> known, ContentScanResult& result) {
  result.error = 0;
  const std::vector<std::string> names = ListArchives(location);
  std::vector<std::vector<uint8_t>> identities;
  identities.reserve(names.size());
  for (const std::string& name : names) identities.push_back(IdentityOf(name.c_str()));

  // Known packages missing from the folder.
  for (size_t i = 0; i < known.size();) {
    CContentPackage* package = known[i];
    if (package != nullptr && std::find(identities.begin(), identities.end(), package->identity) != identities.end()) {
      ++i;
      continue;
    }
    if (package != nullptr) result.changes.push_back({kContentChangeRemoved, package, 0});
    known[i] = known.back();
    known.pop_back();
  }
  // Each archive: a known package found again, or a new one.
  for (size_t n = 0; n < names.size(); ++n) {
    auto match = std::find_if(known.begin(), known.end(),
                              [&](const CContentPackage* package) { return package->identity == identities[n]; });
    if (match != known.end()) {
      result.changes.push_back({kContentChangeFoundAgain, *match, 0});
      known.erase(match);
      continue;
    }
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
