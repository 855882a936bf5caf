// The depth-bias presets: 8 entries of {depth bias, slope-scaled bias}, all 0 at start. The
// renderer interface sets entries 1 to 7 (SetDepthBiasPreset); the batch queue applies an entry by
// the preset index of a scene object's flags.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

namespace qv {

struct DepthBiasEntry {
  float depthBias = 0.0f;
  float slopeScaledBias = 0.0f;
};

inline constexpr uint32_t kDepthBiasPresetCount = 8;

// The table's kDepthBiasPresetCount entries.
DepthBiasEntry* GetDepthBiasTable();

}  // namespace qv
