/*
 * Keeps one entry per interface name in an array sorted by name and routes each add or remove to
 * the matching entry. Adding looks the name up and creates the entry when it is absent; removing
 * deletes an entry once it has neither holders nor implementations. Lookups rely on the name
 * order, so insertions and removals must preserve it.
 */
#include "engine/core/registry/InterfaceDatabase.h"

#include "engine/core/registry/SortedInsert.h"
#include "engine/core/string/Strings.h"

namespace qv {

// Implementations and holders are not owned: deleting an entry frees just its name and arrays, and
// does not clear the holders.
CInterfaceDatabase::~CInterfaceDatabase() {
  for (uint32_t i = 0; i < entries_.Count(); ++i) delete entries_[i];
}

void CInterfaceDatabase::MergeFrom(CInterfaceDatabase* other) {
  // Merging a database into itself would never end: each implementation taken off an entry would
  // go back into that same entry.
  if (other == nullptr || other == this) return;
  for (uint32_t i = other->entries_.Count(); i > 0; --i) {
    CInterfaceEntry* from = other->entries_[i - 1];
    while (CInterfaceHolderBase* holder = from->TakeLastHolder()) AddHolder(holder);
    // The holders moved above are told of each implementation as it becomes current.
    while (IBaseInterface* implementation = from->TakeLastImplementation()) {
      AddImplementation(implementation, from->GetName());
    }
  }
}

void CInterfaceDatabase::Destroy() { delete this; }

void CInterfaceDatabase::AddHolder(CInterfaceHolderBase* holder) {
  if (holder == nullptr) return;
  CInterfaceEntry* entry = FindOrCreateEntry(holder->GetName());
  if (entry == nullptr) return;
  // A failed add can leave a newly created entry empty, which would keep IsEmpty() false.
  if (!entry->AddHolder(holder)) DeleteEntryIfEmpty(FindEntryIndex(holder->GetName()));
}

void CInterfaceDatabase::AddImplementation(IBaseInterface* implementation, const char* name) {
  if (implementation == nullptr) return;
  CInterfaceEntry* entry = FindOrCreateEntry(name);
  if (entry == nullptr) return;
  if (!entry->AddImplementation(implementation)) DeleteEntryIfEmpty(FindEntryIndex(name));
}

void CInterfaceDatabase::RemoveHolder(CInterfaceHolderBase* holder) {
  if (holder == nullptr) return;
  // The entry is found by the holder's name, which therefore must not change while the holder is
  // registered.
  const int32_t index = FindEntryIndex(holder->GetName());
  if (index < 0) return;
  entries_[static_cast<uint32_t>(index)]->RemoveHolder(holder);
  DeleteEntryIfEmpty(index);
}

void CInterfaceDatabase::RemoveImplementation(IBaseInterface* implementation, const char* name) {
  const int32_t index = FindEntryIndex(name);
  if (index < 0) return;
  entries_[static_cast<uint32_t>(index)]->RemoveImplementation(implementation);
  DeleteEntryIfEmpty(index);
}

bool CInterfaceDatabase::IsEmpty() const { return entries_.IsEmpty(); }

int32_t CInterfaceDatabase::FindEntryIndex(const char* name) const {
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(entries_.Count()) - 1;
  // With ten entries the first middle is 4: a smaller name leaves 0 to 3 and a larger one 5 to 9,
  // both short enough to scan. An empty array starts with high at -1 and skips both loops.
  while (high - low > 5) {
    const int32_t middle = low + (high - low) / 2;
    const int order = StrCompare(name, entries_[static_cast<uint32_t>(middle)]->GetName());
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  for (int32_t i = low; i <= high; ++i) {
    if (StrCompare(name, entries_[static_cast<uint32_t>(i)]->GetName()) == 0) return i;
  }
  return -1;
}

CInterfaceEntry* CInterfaceDatabase::FindEntry(const char* name) const {
  const int32_t index = FindEntryIndex(name);
  return index < 0 ? nullptr : entries_[static_cast<uint32_t>(index)];
}

CInterfaceEntry* CInterfaceDatabase::FindOrCreateEntry(const char* name) {
  if (CInterfaceEntry* entry = FindEntry(name)) return entry;
  auto* entry = new CInterfaceEntry(name);
  const uint32_t index = FindSortedInsertIndex(
      entries_, [name](CInterfaceEntry* item) { return StrCompare(name, item->GetName()); });
  if (!entries_.InsertAt(index, entry)) {
    delete entry;
    return nullptr;
  }
  return entry;
}

void CInterfaceDatabase::DeleteEntryIfEmpty(int32_t index) {
  if (index < 0) return;
  CInterfaceEntry* entry = entries_[static_cast<uint32_t>(index)];
  if (!entry->IsEmpty()) return;
  entries_.RemoveAt(static_cast<uint32_t>(index));
  delete entry;
}

uint32_t CInterfaceDatabase::RemoveAddressRange(uintptr_t begin, uintptr_t end,
                                                CInterfaceEntry::LeftoverReport report, void* user) {
  uint32_t removed = 0;
  // Going backward, a deletion shifts down just the entries already visited, so none is skipped.
  for (uint32_t i = entries_.Count(); i > 0; --i) {
    removed += entries_[i - 1]->RemoveAddressRange(begin, end, report, user);
    DeleteEntryIfEmpty(static_cast<int32_t>(i - 1));
  }
  return removed;
}

void DestroyInterfaceDatabase(CInterfaceDatabase* database) {
  if (database != nullptr) database->Destroy();
}

}  // namespace qv
