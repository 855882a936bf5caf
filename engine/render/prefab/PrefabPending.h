// What a prefab keeps between load and finalise: the head of its second block, with views of the
// staging data's neighbours (raw data, strings and their offsets, the instances' string indices)
// and the load's scratch (part records, chain marks). The prefab pool. Private to the prefab
// folder.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/render/prefab/Prefab.h"

namespace qv {

class CFixedPool;

// A part record or further group as the file gives it, checked.
struct PrefabFileGroup {
  uint32_t partValue = 0;
  uint32_t firstPart = 0;
  uint32_t partCount = 0;
  uint32_t next = 0xFFFFFFFFu;  // an index among the further groups, or 0xFFFFFFFF
  float distance = 0.0f;
  float fadeStart = 0.0f;
  uint16_t firstChild = 0;
  uint16_t childCount = 0;
  uint8_t runs[3] = {0, 0, 0};
};

struct CPrefabData::Pending {
  const uint8_t* raw = nullptr;
  uint32_t rawBytes = 0;
  uint32_t* materialNames = nullptr;  // m offsets into the raw data
  const char* strings = nullptr;
  uint32_t stringBytes = 0;
  uint32_t* stringOffsets = nullptr;  // s offsets into the string block
  uint32_t stringCount = 0;
  ResourceHandleRef* lookups = nullptr;  // s, one per string at finalise
  uint32_t* instanceStrings = nullptr;   // i string indices
  uint32_t* instanceValues = nullptr;    // i values for the named-instance table
  PrefabFileGroup* parts = nullptr;      // p
  uint32_t* partIds = nullptr;           // p
  uint32_t partCount = 0;
  uint8_t* marks = nullptr;  // g, for the chain check
  uint32_t furtherCount = 0;
};

// Prefab objects, 8 per pool chunk, and the count of those taken.
CFixedPool& PrefabPool();
std::atomic<uint32_t>& LivePrefabs();

// The group of a checked file record, its next index shifted by n.
PrefabLodGroup MakePrefabGroup(const PrefabFileGroup& record, uint32_t n);

// A file distance as stored: squared when above 0 (at most kPrefabUnlimited), else unlimited.
float PrefabSquaredDistance(float distance);

}  // namespace qv
