/*
 * Tracks which implementation is current for one interface name and pushes it into the registered
 * holders, so they need no lookup of their own. The newest registration becomes current; when it
 * is removed, the first remaining one in class-name order takes over, and the holders are cleared
 * when none is left. Neither kind of object is owned here, so each must be removed before it is
 * destroyed.
 */
#include <cstring>

#include "engine/core/registry/InterfaceDatabase.h"
#include "engine/core/registry/SortedInsert.h"
#include "engine/core/string/Strings.h"

namespace qv {

CInterfaceEntry::CInterfaceEntry(const char* name) : name_(StrDupEngine(name)) {}

CInterfaceEntry::~CInterfaceEntry() { StrFreeEngine(name_); }

bool CInterfaceEntry::AddHolder(CInterfaceHolderBase* holder) {
  // SetCurrent tells holders just about changes, so one that arrives later gets the current
  // implementation here.
  if (current_ != nullptr) holder->Set(current_);
  return holders_.Append(holder);
}

bool CInterfaceEntry::AddImplementation(IBaseInterface* implementation) {
  const char* className = implementation->GetClassName();
  const uint32_t index = FindSortedInsertIndex(implementations_, [className](IBaseInterface* item) {
    return StrCompare(className, item->GetClassName());
  });
  if (!implementations_.InsertAt(index, implementation)) return false;
  SetCurrent(implementation);
  return true;
}

void CInterfaceEntry::SetCurrent(IBaseInterface* implementation) {
  if (implementation == nullptr || implementation == current_) return;
  current_ = implementation;
  for (uint32_t i = holders_.Count(); i > 0; --i) holders_[i - 1]->Set(implementation);
}

void CInterfaceEntry::RemoveImplementation(IBaseInterface* implementation) {
  const int32_t index = implementations_.IndexOf(implementation);
  if (index < 0) return;
  implementations_.RemoveAt(static_cast<uint32_t>(index));
  if (implementation != current_) return;
  if (!implementations_.IsEmpty()) {
    // Adding classes B, A and C in that order gives the list A, B, C with C current; removing C
    // then makes A current, although B is older.
    SetCurrent(implementations_[0]);
    return;
  }
  for (uint32_t i = holders_.Count(); i > 0; --i) holders_[i - 1]->Clear();
  current_ = nullptr;
}

bool CInterfaceEntry::RemoveHolder(CInterfaceHolderBase* holder) {
  const int32_t index = holders_.IndexOf(holder);
  if (index < 0) return false;
  holders_.RemoveSwap(static_cast<uint32_t>(index));
  return true;
}

CInterfaceHolderBase* CInterfaceEntry::TakeLastHolder() {
  if (holders_.IsEmpty()) return nullptr;
  CInterfaceHolderBase* holder = holders_[holders_.Count() - 1];
  holders_.RemoveAt(holders_.Count() - 1);
  return holder;
}

IBaseInterface* CInterfaceEntry::TakeLastImplementation() {
  if (implementations_.IsEmpty()) return nullptr;
  IBaseInterface* implementation = implementations_[implementations_.Count() - 1];
  implementations_.RemoveAt(implementations_.Count() - 1);
  // Until the list is drained, current_ may point at an item already taken, so callers keep taking
  // until null comes back.
  if (implementations_.IsEmpty()) current_ = nullptr;
  return implementation;
}

namespace {

bool InRange(uintptr_t address, uintptr_t begin, uintptr_t end) { return address >= begin && address < end; }

// An object of the module itself, or a live object elsewhere (on the heap) whose class code is
// the module's. Only objects outside the range are read: the range may no longer be mapped.
bool BelongsToRange(const void* object, uintptr_t begin, uintptr_t end) {
  if (InRange(reinterpret_cast<uintptr_t>(object), begin, end)) return true;
  uintptr_t operations = 0;
  // Reads the object's first pointer-sized bytes as the address of its operations table, without a
  // virtual call whose code may be gone.
  std::memcpy(&operations, object, sizeof operations);
  return InRange(operations, begin, end);
}

}  // namespace

uint32_t CInterfaceEntry::RemoveAddressRange(uintptr_t begin, uintptr_t end, LeftoverReport report,
                                             void* user) {
  uint32_t removed = 0;
  // Holders first: replacing the current implementation below calls every remaining holder.
  for (uint32_t i = holders_.Count(); i > 0; --i) {
    CInterfaceHolderBase* holder = holders_[i - 1];
    if (!BelongsToRange(holder, begin, end)) continue;
    // An item swapped into the hole comes from the end, which this backward walk has already
    // checked and kept.
    holders_.RemoveSwap(i - 1);
    ++removed;
    if (report != nullptr) report(user, name_, holder, true);
  }
  // The replacement waits until the whole range is gone; choosing earlier could hand the holders
  // an implementation that is about to be removed too.
  bool currentRemoved = false;
  for (uint32_t i = implementations_.Count(); i > 0; --i) {
    IBaseInterface* implementation = implementations_[i - 1];
    if (!BelongsToRange(implementation, begin, end)) continue;
    implementations_.RemoveAt(i - 1);
    currentRemoved = currentRemoved || implementation == current_;
    ++removed;
    if (report != nullptr) report(user, name_, implementation, false);
  }
  if (currentRemoved) {
    current_ = nullptr;
    if (!implementations_.IsEmpty()) {
      SetCurrent(implementations_[0]);
    } else {
      for (uint32_t i = holders_.Count(); i > 0; --i) holders_[i - 1]->Clear();
    }
  }
  return removed;
}

}  // namespace qv
