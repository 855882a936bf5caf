/*
 * Holds the one shared table, built on the first call.
 */
#include "engine/render/renderer/DepthBiasTable.h"

namespace qv {

DepthBiasEntry* GetDepthBiasTable() {
  static DepthBiasEntry table[kDepthBiasPresetCount];
  return table;
}

}  // namespace qv
