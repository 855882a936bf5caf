/*
 * Claiming nulls the entry's package but keeps its kind, so the destructor's delete meets a
 * harmless null and a second claim returns null.
 */
#include "engine/online/content/ContentLoader.h"

namespace qv {

ContentScanResult::~ContentScanResult() {
  for (ContentChange& change : changes) {
    if (change.kind == kContentChangeAdded) delete change.package;
  }
}

CContentPackage* ContentScanResult::ClaimPackage(size_t changeIndex) {
  if (changeIndex >= changes.size() || changes[changeIndex].kind != kContentChangeAdded) return nullptr;
  CContentPackage* package = changes[changeIndex].package;
  changes[changeIndex].package = nullptr;
  return package;
}

}  // namespace qv
