// CConsoleStringRef: the value type of String console variables, an immutable text shared by
// reference count. Copies share one block; assignment replaces the block, never its text, so a
// text obtained with Get() stays valid as long as any copy that holds it lives.
//
// Threads: the count is atomic, so copies of one value may live and die on different threads.
// One CConsoleStringRef object itself is not guarded: do not assign it on one thread while
// another reads or copies it (String variables guard theirs, see ConsoleVars.h).
#pragma once

#include <cstddef>

#include "modules/console/ConsoleApi.h"

namespace qv {

class QV_CONSOLE_API CConsoleStringRef {
 public:
  CConsoleStringRef() = default;
  // A null text is the empty string. When memory runs out the value is the empty string.
  explicit CConsoleStringRef(const char* text);
  CConsoleStringRef(const CConsoleStringRef& other);
  CConsoleStringRef(CConsoleStringRef&& other) noexcept;
  CConsoleStringRef& operator=(const CConsoleStringRef& other);
  CConsoleStringRef& operator=(CConsoleStringRef&& other) noexcept;
  ~CConsoleStringRef();

  // Null-terminated text; "" for the empty value. Valid until this object changes or dies
  // (and longer while a copy of the same value lives).
  const char* Get() const;
  size_t Length() const;

  struct Block;

 private:
  Block* block_ = nullptr;
};

}  // namespace qv
