// Volume databases for the resource tests: files made with the tools' writer, loaded through a
// memory stream, and a fixture that leaves the process-wide managers as it found them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/world/volume/VolumeBrushMgr.h"
#include "engine/world/volume/db/VolumeDb.h"
#include "tools/volume/VolumeDbDescription.h"
#include "tools/volume/VolumeDbWriter.h"

namespace qv::test {

struct VolumeDbDeleter {
  void operator()(CVolumeDB* database) const { delete database; }
};
using VolumeDbPtr = std::unique_ptr<CVolumeDB, VolumeDbDeleter>;

inline tools::VolumeDbContent ContentOf(const std::string& description) {
  tools::VolumeDbContent content;
  std::string error;
  EXPECT_TRUE(tools::BuildVolumeDbContent(description, content, error)) << error;
  return content;
}

inline VolumeDbPtr LoadBytes(const std::vector<uint8_t>& bytes) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return VolumeDbPtr(CVolumeDB::Load(*stream));
}

inline VolumeDbPtr LoadContent(const tools::VolumeDbContent& content) {
  return LoadBytes(tools::WriteVolumeDb(content));
}

inline VolumeDbPtr LoadDescription(const std::string& description) { return LoadContent(ContentOf(description)); }

inline VolumeDbPtr Published(const std::string& description, const char* objResName) {
  VolumeDbPtr database = LoadDescription(description);
  database->Finalize(objResName);
  return database;
}

// {key, database, volume count} of a set index: what finalisation adds and unpublishing removes.
inline std::vector<std::vector<uint32_t>> SetIndexOf(const CZTVolumeBrushMgr& mgr) {
  std::vector<std::vector<uint32_t>> entries;
  for (const SetIndexEntry& entry : mgr.GetSetIndex()) entries.push_back({entry.key, entry.database, entry.volumeCount});
  return entries;
}

// The managers and tables are process-wide: each test starts from a known link counter and
// clears the types, brushes and run-time entries it made.
class VolumeDbFixture : public ::testing::Test {
 protected:
  void SetUp() override { GetServerVolumeBrushMgr().SetLinkCounter(0); }
  void TearDown() override {
    GetServerVolumeBrushMgr().Clear();
    GetClientVolumeBrushMgr().Clear();
  }
};

}  // namespace qv::test
