// The commands movies call by name: records sorted by name hash (h = h * 31 + toupper(c), 32-bit),
// one per hash. Each record keeps its name too, so a call whose name only shares the hash of a
// command finds nothing rather than running that command. Main thread.
#pragma once

#include <cstdint>

#include "engine/core/memory/GrowableArray.h"
#include "engine/ui/UIMgrInterface.h"

namespace qv {

uint32_t UICommandHash(const char* name);

struct UICommand {
  UICommandCallback callback = nullptr;
  uint32_t userValue = 0;
  uint32_t hash = 0;
  char* name = nullptr;  // owned (MemAlloc)
};

class CUICommandTable {
 public:
  CUICommandTable() = default;
  ~CUICommandTable();
  CUICommandTable(const CUICommandTable&) = delete;
  CUICommandTable& operator=(const CUICommandTable&) = delete;

  // False for an empty name or callback, a name whose hash is taken, or no memory.
  bool Add(const char* name, UICommandCallback callback, uint32_t userValue);
  // Removes the command of exactly this name (ASCII case ignored), when there is one: a name that
  // only shares its hash leaves the command alone.
  void Remove(const char* name);
  // The command of exactly this name (ASCII case ignored), or null.
  const UICommand* Find(const char* name) const;
  size_t Count() const { return commands_.Count(); }

 private:
  // Index of the first record whose hash is not below `hash`.
  size_t LowerBound(uint32_t hash) const;

  CDynArray<UICommand, 32> commands_;
};

}  // namespace qv
