/*
 * Keeps named callbacks in an array sorted by a case-insensitive hash, so lookups are binary
 * searches. Add, Remove and Find each hash the name and ask LowerBound for its place; Remove and
 * Find then compare the full names as well. The table owns a copy of each name, freed on removal
 * or destruction.
 */
#include "engine/ui/UICommandTable.h"

#include <cstring>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (AsciiUpper(*a) != AsciiUpper(*b)) return false;
  }
  // At least one string has ended here: "ab" against "abc" compares the terminator with 'c' and
  // fails.
  return *a == *b;
}

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

uint32_t UICommandHash(const char* name) {
  uint32_t hash = 0;
  if (name == nullptr) return hash;
  // "ab" and "AB" both give 65 * 31 + 66 = 2081. The cast keeps bytes above 127 from being
  // sign-extended, and overflow wraps.
  for (; *name != '\0'; ++name) hash = hash * 31u + static_cast<uint8_t>(AsciiUpper(*name));
  return hash;
}

CUICommandTable::~CUICommandTable() {
  for (UICommand& command : commands_) MemFree(command.name);
}

size_t CUICommandTable::LowerBound(uint32_t hash) const {
  size_t low = 0, high = commands_.Count();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (commands_[middle].hash < hash) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // With hashes 10, 20, 30, looking for 20 gives 1 and for 40 gives 3, the count, so callers check
  // the index before reading.
  return low;
}

bool CUICommandTable::Add(const char* name, UICommandCallback callback, uint32_t userValue) {
  if (IsEmpty(name) || callback == nullptr) return false;
  const uint32_t hash = UICommandHash(name);
  const size_t index = LowerBound(hash);
  if (index < commands_.Count() && commands_[index].hash == hash) return false;
  const size_t length = std::strlen(name);
  auto* copy = static_cast<char*>(MemAlloc(length + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, name, length + 1);
  const UICommand command{callback, userValue, hash, copy};
  if (!commands_.Insert(index, &command, 1)) {
    MemFree(copy);
    return false;
  }
  return true;
}

void CUICommandTable::Remove(const char* name) {
  if (IsEmpty(name)) return;
  const uint32_t hash = UICommandHash(name);
  const size_t index = LowerBound(hash);
  if (index >= commands_.Count() || commands_[index].hash != hash) return;
  if (!SameName(commands_[index].name, name)) return;
  MemFree(commands_[index].name);
  commands_.RemoveRange(index, 1);
}

const UICommand* CUICommandTable::Find(const char* name) const {
  if (IsEmpty(name)) return nullptr;
  const uint32_t hash = UICommandHash(name);
  const size_t index = LowerBound(hash);
  if (index >= commands_.Count() || commands_[index].hash != hash) return nullptr;
  // The pointer is into the array, so it is good only until the next Add or Remove.
  return SameName(commands_[index].name, name) ? &commands_[index] : nullptr;
}

}  // namespace qv
