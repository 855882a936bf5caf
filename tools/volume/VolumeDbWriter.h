// The volume database writer: builds the "VOLM" files the engine's volume database reader takes
// (engine/world/volume/db/VolumeDbFile.h describes the byte layout). Content builds (qv-volume),
// tests and fuzz seeds use it.
//
// The writer stores what it is given, checked or not, so tests can make files the reader must
// refuse; the description builder (VolumeDbDescription.h) is what makes sound content.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/world/volume/db/VolumeDbFile.h"

namespace qv::tools {

struct VolumeDbTypeEntry {
  uint32_t id = 0;
  uint32_t flags = 0;
  std::string name;  // up to 32 bytes are stored, zero-padded
};

struct VolumeDbContent {
  uint32_t version = kVolumeDbVersionWithVolumes;
  uint32_t databaseId = 0;
  std::vector<Plane> planes;
  std::vector<uint32_t> faceVertexCounts;
  std::vector<Vec3> vertices;
  std::vector<VolumeDbTypeEntry> types;
  std::vector<VolumeDbShape> shapes;
  // Stored only in version 6 files; other versions still give their number in the header.
  std::vector<VolumeDbVolume> volumes;
  std::vector<VolumeDbSetEntry> setEntries;
  // A property database (PropDbWriter's bytes) written after the set entries, the header's flag
  // set; none when empty.
  std::vector<uint8_t> propertyDatabase;
};

std::vector<uint8_t> WriteVolumeDb(const VolumeDbContent& content);

}  // namespace qv::tools
