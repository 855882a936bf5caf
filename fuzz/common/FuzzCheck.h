// The property check of every fuzz target: a broken property aborts with the source line of the
// check, so libFuzzer (and the corpus replay) keep the input and say which property failed.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

// __builtin_FILE/__builtin_LINE rather than std::source_location: clang-14 (the fuzz preset) has
// no std::source_location with GCC 12's library.
inline void Check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property failed at %s:%d\n", file, line);
  std::abort();
}

}  // namespace qv::fuzz
