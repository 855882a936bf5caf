// The volume database reader against files the writer makes: what is written reads back field by
// field, and every damaged header, count, index and cut-short file is refused with its reason.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/world/volume/db/VolumeDbFile.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tools/volume/VolumeDbDescription.h"
#include "tools/volume/VolumeDbWriter.h"

namespace qv::test {
namespace {

using tools::VolumeDbContent;

// Two types, a box and a three-faced convex shape (faces of 6 and 3 vertices), volumes in the
// database's own set and in set 40, and VolumeDB records.
constexpr const char* kDescription =
    "database 9\n"
    "type Water\n"
    "type Ladder 2\n"
    "box unit -1 -2 -3 1 2 3\n"
    "convex tri\n"
    "plane 1 0 0 0\n"
    "face 0 0 0 0 1 0 0 0 1\n"
    "plane 0 1 0 0\n"
    "face 0 0 0 1 0 0 0 0 1\n"
    "plane 0 0 1 0\n"
    "face 0 0 0 1 0 0 0 1 0\n"
    "record Deep 3 1.5\n"
    "record Shallow 1\n"
    "volume Water unit 1 2 3 rot=0,0.6,0,0.8 scale=2 link=7 record=Deep\n"
    "set 40\n"
    "volume Ladder tri -4 5 -6 link=12\n"
    "volume Water tri 0 0 0 record=Shallow\n";

// Builds the undamaged content that the tests start from and then alter. A failed build is
// reported with EXPECT because ASSERT returns from the function without a value, which gtest
// allows only where the return type is void. After such a failure the caller still runs on
// whatever was filled in.
VolumeDbContent BaseContent() {
  VolumeDbContent content;
  std::string error;
  EXPECT_TRUE(tools::BuildVolumeDbContent(kDescription, content, error)) << error;
  return content;
}

// Reads the bytes through a stream that lives only for this call. A test that needs the stream's
// position afterwards, or the property database behind the sections, has to open its own stream.
bool Read(const std::vector<uint8_t>& bytes, VolumeDbFile& file, std::string& error) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return ReadVolumeDbFile(*stream, file, error);
}

// Overwrites one 32-bit header word in place, lowest byte first. Word 3 is bytes 12 to 15, so the
// value 71 becomes 47 00 00 00 in hex. There is no range check: the vector must already hold the
// written header, and the word must be below 16.
void SetHeaderWord(std::vector<uint8_t>& bytes, int word, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[4 * word + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Compares exactly, without a tolerance: the floats pass through the file unchanged, so a
// difference in the last bit is already an error.
void ExpectSame(const Vec3& a, const Vec3& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

TEST(VolumeDbFileTest, WrittenDatabaseReadsBackFieldByFieldAndStopsAtThePropertyDatabase) {
  const VolumeDbContent content = BaseContent();
  const std::vector<uint8_t> bytes = tools::WriteVolumeDb(content);
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  VolumeDbFile file;
  std::string error;
  ASSERT_TRUE(ReadVolumeDbFile(*stream, file, error)) << error;

  // The counts follow from the description. The box has 6 planes and the convex shape 3, which
  // gives 9 planes and 9 face counts, and the vertices are 6 * 6 + 3 * 3 = 45. The record sizes
  // 72, 48, 40 and 12 belong to types, volumes, shapes and set entries.
  const VolumeDbHeader expectedHeader{kVolumeDbMagic, 6, 0, 72, 2, 48, 3, 40, 2, 2, 12, 9, 9, 45, 9, 1};
  EXPECT_EQ(file.header, expectedHeader);
  ASSERT_EQ(file.planes.size(), content.planes.size());
  for (size_t i = 0; i < file.planes.size(); ++i) {
    ExpectSame(file.planes[i].normal, content.planes[i].normal);
    EXPECT_EQ(file.planes[i].d, content.planes[i].d);
  }
  // Face counts run on from shape to shape: six box faces of 6 vertices, then the three convex
  // faces of 3.
  EXPECT_EQ(file.faceVertexCounts, (std::vector<uint32_t>{6, 6, 6, 6, 6, 6, 3, 3, 3}));
  ASSERT_EQ(file.vertices.size(), content.vertices.size());
  for (size_t i = 0; i < file.vertices.size(); ++i) ExpectSame(file.vertices[i], content.vertices[i]);
  ASSERT_EQ(file.types.size(), 2u);
  EXPECT_EQ(file.types[1].id, ComputeNameHash("Ladder"));
  EXPECT_EQ(file.types[1].flags, 2u);
  EXPECT_STREQ(file.types[1].name, "Ladder");
  ASSERT_EQ(file.shapes.size(), 2u);
  ExpectSame(file.shapes[0].boundsMin, {-1, -2, -3});
  ExpectSame(file.shapes[0].boundsMax, {1, 2, 3});
  // The description gives no bounds for the convex shape. Its vertices reach 1 on each axis, hence
  // this corner.
  ExpectSame(file.shapes[1].boundsMax, {1, 1, 1});
  // The second shape starts where the box ends in each shared array: after 6 planes, 6 face counts
  // and 6 * 6 = 36 vertices.
  EXPECT_EQ(file.shapes[1].firstPlane, 6u);
  EXPECT_EQ(file.shapes[1].planeCount, 3u);
  EXPECT_EQ(file.shapes[1].firstFaceCount, 6u);
  EXPECT_EQ(file.shapes[1].firstVertex, 36u);
  ASSERT_EQ(file.volumes.size(), 3u);
  const VolumeDbVolume& first = file.volumes[0];
  EXPECT_EQ(first.shapeIndex, 0u);
  EXPECT_EQ(first.typeIndex, 0u);
  EXPECT_EQ(first.recordIndex, 1u);  // Deep's hash sorts after Shallow's
  EXPECT_EQ(first.linkNumber, 7u);
  ExpectSame(first.position, {1, 2, 3});
  EXPECT_EQ(first.rotation.y, 0.6f);
  EXPECT_EQ(first.rotation.w, 0.8f);
  EXPECT_EQ(first.scale, 2.0f);
  EXPECT_EQ(file.volumes[1].typeIndex, 1u);
  EXPECT_EQ(file.volumes[1].shapeIndex, 1u);
  EXPECT_EQ(file.volumes[2].recordIndex, 0u);
  // The three volumes carry link 7, link 12 and no link, so the highest is 12.
  EXPECT_EQ(file.highestLinkNumber, 12u);
  // Each set entry names a run in the one volume array. Set 9 takes volume 0, and set 40 takes the
  // two volumes from index 1.
  ASSERT_EQ(file.setEntries.size(), 2u);
  EXPECT_EQ(file.setEntries[0].databaseId, 9u);
  EXPECT_EQ(file.setEntries[0].volumeCount, 1u);
  EXPECT_EQ(file.setEntries[0].firstVolume, 0u);
  EXPECT_EQ(file.setEntries[1].databaseId, 40u);
  EXPECT_EQ(file.setEntries[1].volumeCount, 2u);
  EXPECT_EQ(file.setEntries[1].firstVolume, 1u);

  // The reader must leave the stream on the first byte of the property database, since
  // CreateDatabase goes on from there with the same stream. A reader that stopped early or late
  // would make this step fail.
  ASSERT_TRUE(file.hasPropertyDatabase);
  const char* reason = "";
  CDatabase* database = CreateDatabase(*stream, &reason);
  ASSERT_NE(database, nullptr) << reason;
  const CDatabaseCategory* records = FindDatabaseCategory(database, ComputeNameHash("VolumeDB"));
  ASSERT_NE(records, nullptr);
  // Ties the two halves of the file together: the record index stored in the volume has to pick
  // Deep out of the records in the property database.
  EXPECT_EQ(DatabaseRecordKey(Array24::At(records, first.recordIndex)), ComputeNameHash("Deep"));
  DestroyDatabase(database);
  // Nothing is left over once both readers have run.
  EXPECT_EQ(stream->Tell(), stream->Size());
}

TEST(VolumeDbFileTest, ReadsFromTheStreamsPositionAndBoundsCountsByWhatIsLeft) {
  const std::vector<uint8_t> file = tools::WriteVolumeDb(BaseContent());
  // Seven filler bytes go in front, so a reader that sought from the stream's start instead of its
  // current position would take them for the header.
  std::vector<uint8_t> bytes(7, 0xAB);
  bytes.insert(bytes.end(), file.begin(), file.end());
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_EQ(stream->Seek(7), 0);
  VolumeDbFile read;
  std::string error;
  EXPECT_TRUE(ReadVolumeDbFile(*stream, read, error)) << error;
  // The prefix does not count as room: the file less its property database (88 bytes) and the
  // last byte of its set entries is refused.
  bytes.resize(bytes.size() - 88 - 1);
  // Without the property database the sections take 1176 bytes. Now 1182 bytes are in the stream
  // but only 1175 lie after the prefix. A check against the stream's whole size would pass this
  // file, while one against what is left refuses it.
  stream.reset(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_EQ(stream->Seek(7), 0);
  EXPECT_FALSE(ReadVolumeDbFile(*stream, read, error));
  EXPECT_NE(error.find("need"), std::string::npos) << error;
}

TEST(VolumeDbFileTest, LaterVersionsHaveNoVolumesAndTheirSetEntriesMustClaimNone) {
  VolumeDbContent content = BaseContent();
  content.version = 7;
  content.propertyDatabase.clear();
  // The header still counts three volumes; none are stored, so the set entries follow the shapes.
  for (VolumeDbSetEntry& entry : content.setEntries) entry = {entry.databaseId, 0, 0};
  VolumeDbFile file;
  std::string error;
  ASSERT_TRUE(Read(tools::WriteVolumeDb(content), file, error)) << error;
  // The header is kept as it was stored, so from version 7 on its volume count can differ from the
  // size of the volume array.
  EXPECT_EQ(file.header.volumeCount, 3u);
  EXPECT_TRUE(file.volumes.empty());
  EXPECT_EQ(file.highestLinkNumber, 0u);
  ASSERT_EQ(file.setEntries.size(), 2u);
  EXPECT_EQ(file.setEntries[1].databaseId, 40u);
  EXPECT_FALSE(file.hasPropertyDatabase);

  // Only the count changes here. With no volumes stored, an entry claiming two would point at
  // nothing, so the reader has to refuse it.
  content.setEntries[1].volumeCount = 2;
  EXPECT_FALSE(Read(tools::WriteVolumeDb(content), file, error));
  EXPECT_EQ(error, "set entry 1: it claims 2 volumes, but version 7 files have none");
}

// One row of the table below. Damage to the content passes through the writer and gives a
// well-formed file with wrong values, whereas damage to the bytes can make the header disagree
// with the data behind it.
struct RefusalCase {
  const char* name;
  // Called on the content before it is written (bytes null), then on the written bytes.
  std::function<void(VolumeDbContent&, std::vector<uint8_t>*)> damage;
  const char* reason;  // a part of the reason; null: the file is accepted
};

TEST(VolumeDbFileTest, DamagedFilesAreRefusedWithTheirReason) {
  // Wraps a change to the content so that it acts on the first call and does nothing on the
  // second, when the bytes are passed.
  const auto content = [](auto change) {
    return [change](VolumeDbContent& c, std::vector<uint8_t>* bytes) {
      if (bytes == nullptr) change(c);
    };
  };
  // The counterpart for header words: it waits for the second call, because the bytes do not exist
  // before that.
  const auto header = [](int word, uint32_t value) {
    return [word, value](VolumeDbContent&, std::vector<uint8_t>* bytes) {
      if (bytes != nullptr) SetHeaderWord(*bytes, word, value);
    };
  };
  // Resizing keeps the two real types in front, so the volumes' type indices stay valid and the
  // type count is what gets tested. The fillers share id 1, and the accepted case of 63 shows that
  // the reader does not refuse repeated ids.
  const auto types = [content](size_t count) {
    return content([count](VolumeDbContent& c) {
      c.types.resize(count, tools::VolumeDbTypeEntry{1, 3, "Filler"});
    });
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Two rows need wide arithmetic or a second check. The huge face count sums to 3 + 3 +
  // 4294967295 = 4294967301. In 32 bits that would wrap to 5, and 36 + 5 would fit in the 45
  // vertices. The row with 1 << 24 planes sits exactly on the count limit and passes it, so it
  // must be refused because the stream is too short for them.
  const RefusalCase cases[] = {
      {"magic", header(0, 0x4D4C4F57), "the magic is not \"VOLM\""},
      {"version 5", header(1, 5), "version 5 is below 6"},
      {"type record size", header(3, 71), "type record size 71 is not 72"},
      {"volume record size", header(5, 44), "volume record size 44 is not 48"},
      {"shape record size", header(7, 0), "shape record size 0 is not 40"},
      {"set-entry record size", header(10, 16), "set-entry record size 16 is not 12"},
      {"63 types", types(63), nullptr},
      {"64 types", types(64), "type count 64 is not below 64"},
      {"shape count", header(8, 65536), "shape count 65536 is above 65535"},
      {"volume count", header(6, 65536), "volume count 65536 is above 65535"},
      {"set-entry count", header(9, 65536), "set-entry count 65536 is above 65535"},
      {"plane count", header(12, (1u << 24) + 1), "plane count 16777217 is above 16777216"},
      {"vertex count", header(13, 0xFFFFFFFF), "vertex count 4294967295 is above 16777216"},
      {"face-count count", header(14, 0x80000000), "face-count count 2147483648 is above 16777216"},
      {"counts beyond the stream", header(12, 1u << 24), "need"},
      {"shape planes", content([](VolumeDbContent& c) { c.shapes[1].firstPlane = 7; }),
       "shape 1: planes 7 + 3 run past the 9 planes"},
      {"shape faces", content([](VolumeDbContent& c) { c.shapes[1].firstFaceCount = 7; }),
       "shape 1: face counts 7 + 3 run past the 9 face counts"},
      {"shape vertices", content([](VolumeDbContent& c) { c.shapes[1].firstVertex = 37; }),
       "shape 1: vertices 37 + 9 run past the 45 vertices"},
      {"a huge face count", content([](VolumeDbContent& c) { c.faceVertexCounts[8] = 0xFFFFFFFF; }),
       "shape 1: vertices 36 + 4294967301 run past"},
      {"volume shape", content([](VolumeDbContent& c) { c.volumes[2].shapeIndex = 2; }),
       "volume 2: shape index 2 is past the 2 shapes"},
      {"volume type", content([](VolumeDbContent& c) { c.volumes[0].typeIndex = 2; }),
       "volume 0: type index 2 is past the 2 types"},
      {"record index is left to the caller",
       content([](VolumeDbContent& c) { c.volumes[0].recordIndex = 99; }), nullptr},
      {"set entry volumes", content([](VolumeDbContent& c) { c.setEntries[1].firstVolume = 2; }),
       "set entry 1: volumes 2 + 2 run past the 3 volumes"},
      {"set entry wrapping", content([](VolumeDbContent& c) { c.setEntries[0].volumeCount = 0xFFFFFFFF; }),
       "set entry 0: volumes 0 + 4294967295 run past"},
      {"plane", content([nan](VolumeDbContent& c) { c.planes[4].d = nan; }), "a plane is not finite"},
      {"vertex", content([](VolumeDbContent& c) { c.vertices[3].y = INFINITY; }), "a vertex is not finite"},
      {"bounds", content([nan](VolumeDbContent& c) { c.shapes[0].boundsMax.z = nan; }),
       "shape 0: its bounds are not finite"},
      {"placement", content([nan](VolumeDbContent& c) { c.volumes[1].scale = nan; }),
       "volume 1: its placement is not finite"},
      // A volume scaled by 0 or less has no inside: no query could ever find it.
      {"scale 0", content([](VolumeDbContent& c) { c.volumes[1].scale = 0.0f; }), "volume 1: its scale 0 is not above 0"},
      {"negative scale", content([](VolumeDbContent& c) { c.volumes[2].scale = -2.0f; }),
       "volume 2: its scale -2 is not above 0"},
      {"smallest scale", content([](VolumeDbContent& c) { c.volumes[2].scale = 1e-30f; }), nullptr},
  };
  for (const RefusalCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case starts from fresh content, so one case's damage cannot reach the next.
    VolumeDbContent changed = BaseContent();
    test.damage(changed, nullptr);
    std::vector<uint8_t> bytes = tools::WriteVolumeDb(changed);
    test.damage(changed, &bytes);
    VolumeDbFile file;
    std::string error;
    const bool accepted = Read(bytes, file, error);
    // Rows without a reason mark the accepted side of a limit, and the refusal checks below do not
    // apply to them.
    if (test.reason == nullptr) {
      EXPECT_TRUE(accepted) << error;
      continue;
    }
    EXPECT_FALSE(accepted);
    EXPECT_NE(error.find(test.reason), std::string::npos) << error;
    // A refused file leaves these arrays empty even when the fault lies in a later section such as
    // the volumes or set entries, so a caller does not find half a database.
    EXPECT_TRUE(file.planes.empty() && file.types.empty() && file.shapes.empty());
  }
}

TEST(VolumeDbFileTest, FilesCutShortAtEverySectionAreRefused) {
  VolumeDbContent content = BaseContent();
  // With the property database gone, the set entries are the last section and the final boundary
  // equals the file's size.
  content.propertyDatabase.clear();
  const std::vector<uint8_t> bytes = tools::WriteVolumeDb(content);
  // Header, planes, face counts, vertices, types, shapes, volumes, set entries.
  size_t boundary = 0;
  std::vector<size_t> ends;
  // The sizes are count times record size, and the running sums are 64, 208, 244, 784, 928, 1008,
  // 1152 and 1176. The u suffixes give every element the same type, which the braced list needs.
  for (size_t bytesOfSection : {64u, 9 * 16u, 9 * 4u, 45 * 12u, 2 * 72u, 2 * 40u, 3 * 48u, 2 * 12u}) {
    boundary += bytesOfSection;
    ends.push_back(boundary);
  }
  // Guards the table above: if a record size or the base content changes, the test stops here
  // instead of cutting at places that are no longer section ends.
  ASSERT_EQ(ends.back(), bytes.size());
  for (size_t end : ends) {
    // Cuts one byte inside the section's end and exactly on it. The last boundary is the complete
    // file, which is valid and therefore skipped.
    for (size_t cut : {end - 1, end}) {
      if (cut == bytes.size()) continue;
      SCOPED_TRACE(cut);
      VolumeDbFile file;
      std::string error;
      EXPECT_FALSE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                        file, error));
      // A result of 0 from rfind with start 0 means that the message begins with this text. Only
      // the cut at 63 falls inside the header. At 64 the header is complete, and its counts ask
      // for 1112 bytes that are not there.
      EXPECT_EQ(
          error.rfind(cut < 64 ? "the stream ends inside the 64-byte header" : "the header's counts need", 0),
          0u)
          << error;
    }
  }
}

}  // namespace
}  // namespace qv::test
