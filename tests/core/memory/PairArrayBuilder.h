// Builds a CPairArray from a brace list, for the tests that compare pair arrays.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/core/memory/Memory.h"

namespace qv {

inline CPairArray Pairs(std::initializer_list<U32Pair> pairs) {
  CPairArray a;
  EXPECT_TRUE(a.Resize(pairs.size()));
  size_t i = 0;
  for (const U32Pair& p : pairs) a[i++] = p;
  return a;
}

}  // namespace qv
