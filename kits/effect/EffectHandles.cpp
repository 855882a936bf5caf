/*
 * Hands out effect tags from one process-wide table under a mutex, so effects may be created and
 * released on different threads.
 */
#include "kits/effect/EffectHandles.h"

#include <bitset>
#include <mutex>

namespace effectkit {

namespace {

struct TagTable {
  std::mutex mutex;
  std::bitset<kMaxEffectTag + 1> taken;
  uint32_t next = 1;  // tags go round, so a released tag is reused as late as possible
};

TagTable& Tags() {
  static TagTable table;
  return table;
}

}  // namespace

uint32_t AcquireEffectTag() {
  TagTable& table = Tags();
  std::lock_guard<std::mutex> guard(table.mutex);
  for (uint32_t tried = 0; tried < kMaxEffectTag; ++tried) {
    const uint32_t tag = table.next;
    // Goes from 16383 back to 1, so 0 is never handed out and can mean that a full round found no
    // free tag.
    table.next = tag == kMaxEffectTag ? 1 : tag + 1;
    if (!table.taken.test(tag)) {
      table.taken.set(tag);
      return tag;
    }
  }
  return 0;
}

void ReleaseEffectTag(uint32_t tag) {
  if (tag == 0 || tag > kMaxEffectTag) return;
  TagTable& table = Tags();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.taken.reset(tag);
}

}  // namespace effectkit
