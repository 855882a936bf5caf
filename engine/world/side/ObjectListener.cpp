/*
 * Narrows pending event bits to a new mask; widening it later restores none.
 */
#include "engine/world/side/ObjectListener.h"

namespace qv {

void ObjectListener::SetMask(uint32_t mask) {
  mask_ = mask;
  uint32_t left = 0;
  for (uint32_t& word : eventWords) {
    word &= mask;
    left |= word;
  }
  if (left == 0) Detach();
}

}  // namespace qv
