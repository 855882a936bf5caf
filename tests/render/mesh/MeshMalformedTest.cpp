// Damaged mesh files, one table per format: each is refused for the reason it was damaged for,
// with nothing leaked (LeakSanitizer checks the test at exit). Every cut of a good file is
// refused as well, also from a stream that claims more bytes than it holds (so that each
// section's own read checks meet the cut, not only the header's size check).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/mesh/MeshDataLoad.h"
#include "tests/render/mesh/MeshTestSupport.h"

namespace qv::test {
namespace {

using tools::MeshFile;

// Loads through the handlers' own reader and answers the reason (empty when the file loaded).
std::string RefusalOf(bool worldMesh, const std::vector<uint8_t>& bytes) {
  // The caller chooses the reader with worldMesh. A file that loads is destroyed at once, since
  // only the answer is wanted and a kept mesh would show as a leak.
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  const char* why = nullptr;
  CMeshData* mesh = MeshDataAccess::Load(*stream, worldMesh, &why);
  if (mesh != nullptr) {
    MeshDataAccess::Destroy(mesh);
    return std::string();
  }
  // A refusal without a text still answers something: it is then not taken for a loaded file, and
  // it matches none of the reasons the tables expect.
  return why != nullptr ? why : "(no reason)";
}

// One row of a table. The base is laid out in full before damage runs, so the header's totals are
// already filled in, and a row that changes the content leaves them stale unless it fills them
// again.
struct Case {
  std::string name;
  std::function<void(MeshFile&)> damage;
  std::string reason;    // a part of the refusal's text
  size_t padding = 0;    // bytes appended, so that larger totals still fit the stream
  std::function<tools::MeshContent()> base = SampleMesh;
};

tools::MeshNodeContent Leaf(uint32_t id) {
  tools::MeshNodeContent node;
  node.id = id;
  return node;
}

// The root's children take indices 1..255; the first child's 255 children 256..510 are read
// next; the second child's child then takes index 511, 509 after its parent.
tools::MeshContent FarFirstChild() {
  tools::MeshContent mesh = SampleMesh();
  tools::MeshNodeContent root = Leaf(0);
  root.children.assign(255, Leaf(1));
  root.children[0].children.assign(255, Leaf(2));
  // The node at index 1 has its first child at index 256, exactly 255 further on and still
  // allowed; the node at index 2 is the one that goes past the limit.
  root.children[1].children.push_back(Leaf(3));
  mesh.root = root;
  return mesh;
}

// Node 255 (the root's last child) has a child: that child's parent would read as "none".
tools::MeshContent ChildOfNode255() {
  tools::MeshContent mesh = SampleMesh();
  tools::MeshNodeContent root = Leaf(0);
  root.children.assign(255, Leaf(1));
  // The root has index 0, so its child 254 in the array is the node with index 255.
  root.children[254].children.push_back(Leaf(2));
  mesh.root = root;
  return mesh;
}

tools::MeshContent WideRoot() {
  tools::MeshContent mesh = SampleMesh();
  tools::MeshNodeContent root = Leaf(0);
  // One child more than the 255 that are allowed.
  root.children.assign(256, Leaf(1));
  mesh.root = root;
  return mesh;
}

// Writes the value lowest byte first, whatever the machine's own order: 83 becomes 53 00 00 00 in
// hex.
void PatchU32(std::vector<uint8_t>& bytes, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(MeshMalformedTest, DamagedMeshFilesAreRefusedForTheirFault) {
  const std::vector<Case> cases = {
      {"wrong magic", [](MeshFile& f) { f.header.magic[0] = 'X'; }, "not a mesh file"},
      {"world-mesh magic", [](MeshFile& f) { std::memcpy(f.header.magic, "MESH", 4); }, "not a mesh file"},
      {"wrong version", [](MeshFile& f) { f.header.version = 5; }, "version"},
      {"totals past the stream", [](MeshFile& f) { f.header.drawRecords = 100000; }, "more than the file holds"},
      {"staging past the stream", [](MeshFile& f) { f.header.stagingBytes = 0xFFFFFFFFu; },
       "more than the file holds"},
      {"nodes past the stream", [](MeshFile& f) { f.header.nodeCount = 0xFFFF; }, "more than the file holds"},
      {"node count past 16 bits", [](MeshFile& f) { f.header.nodeCount = 0x10000; }, "node count exceeds 16 bits"},
      {"table count past 16 bits", [](MeshFile& f) { f.header.tableRawBytes = 0x10000; }, "exceeds 16 bits"},
      {"list ends out of order", [](MeshFile& f) { f.header.listEnds[0] = 4; }, "out of order"},
      {"list end past the LODs", [](MeshFile& f) { f.header.listEnds[2] = 5; }, "out of order"},
      {"layouts over the total", [](MeshFile& f) { f.header.layouts = 1; }, "more layouts than"},
      {"draws over the total",
       [](MeshFile& f) {
         f.header.listACount = 0;  // no table, whose pieces would be refused first
         f.header.drawRecords = 2;
       },
       "more draw records than"},
      {"element words over the total", [](MeshFile& f) { --f.header.elementWords; }, "element words"},
      {"vertex and index bytes over the total", [](MeshFile& f) { f.header.stagingBytes -= 4; }, "staging total"},
      {"layout without elements",
       [](MeshFile& f) {
         f.chunk.layouts[1].clear();
         // The totals are counted again after the change, so that they agree with the emptied
         // layout and the element count itself is what gets refused.
         tools::FillMeshFileHeader(f);
       },
       "outside 1-16"},
      {"layout of 17 elements",
       [](MeshFile& f) {
         // resize keeps the elements already there and fills up to 17, one past the limit of 16,
         // with copies of a single word.
         f.chunk.layouts[0].resize(17, tools::MakeVertexElementWord(0, 0, 4, 1));
         tools::FillMeshFileHeader(f);
       },
       "outside 1-16"},
      {"element on stream 2", [](MeshFile& f) { f.chunk.layouts[0][0] |= 2; }, "stream above 1"},
      {"layout index past the layouts", [](MeshFile& f) { f.chunk.draws[1].layoutIndex = 2; }, "names a layout"},
      {"layout index past 8 bits", [](MeshFile& f) { f.chunk.draws[1].layoutIndex = 256; }, "exceeds 8 bits"},
      {"minimum index past 16 bits", [](MeshFile& f) { f.chunk.draws[0].minIndex = 0x10000; }, "16 bits"},
      {"mesh type above 7", [](MeshFile& f) { f.chunk.draws[0].meshType = 8; }, "mesh type"},
      {"skinning list past the raw data", [](MeshFile& f) { f.chunk.draws[0].skinningOffset = 4; },
       "skinning list"},
      {"index run past the index data", [](MeshFile& f) { f.chunk.draws[1].primitiveCount = 3; }, "index run"},
      {"index past the vertex range", [](MeshFile& f) { f.chunk.indices[0] = 24; }, "vertex range"},
      {"index below the minimum index", [](MeshFile& f) { f.chunk.indices[41] = 0; }, "vertex range"},
      {"vertices past the vertex data", [](MeshFile& f) { f.chunk.draws[0].firstVertex = 4; },
       "outside the vertex data"},
      {"second stream past the vertex data", [](MeshFile& f) { f.chunk.draws[1].firstVertex = 40; },
       "second-stream"},
      {"piece index past the pieces", [](MeshFile& f) { f.table.pieceIndices[0] = 3; }, "names a piece"},
      {"piece draws past the total", [](MeshFile& f) { f.table.pieces[2].drawCount = 4; },
       "past the draw records"},
      {"piece draws past the chunk's",
       [](MeshFile& f) {
         f.table.pieces[2].drawCount = 4;
         // With the total raised to 5, the piece's draws pass the check against the header and
         // have to be caught by the one against the chunk's own records. The 2 x 36 = 72 bytes of
         // padding keep the raised total from being refused as more than the file holds.
         f.header.drawRecords = 5;
       },
       "past the chunk's draw records", 2 * 36},
      {"piece hide bit past 8 bits", [](MeshFile& f) { f.table.pieces[0].hideBit = 256; }, "width"},
      {"piece draw count past 8 bits", [](MeshFile& f) { f.table.pieces[0].drawCount = 256; }, "width"},
      {"LOD run past the piece indices", [](MeshFile& f) { f.table.lods[0].count = 6; }, "past the piece indices"},
      {"child index past the node count", [](MeshFile& f) { f.nodes.back().childCount = 1; }, "past the node count"},
      {"fewer nodes than the count", [](MeshFile& f) { f.header.nodeCount = 7; }, "fewer nodes", 40},
      {"transform not finite", [](MeshFile& f) { f.nodes[1].position[0] = std::nanf(""); }, "not finite"},
      // Finite values whose inverse is not: the inverse bind transform of a skinned draw.
      {"scale too small to invert", [](MeshFile& f) { f.nodes[1].scale = 1e-40f; }, "inverse"},
      {"position past the inverse scale",
       [](MeshFile& f) {
         f.nodes[1].position[0] = 3e38f;
         // Both values are finite and so is the inverse scale, 1000, but 3e38 x 1000 is far beyond
         // the largest float, about 3.4e38, so the inverse's translation overflows.
         f.nodes[1].scale = 1e-3f;
       },
       "inverse"},
      {"first child over 255 after its node", [](MeshFile&) {}, "255 indices", 0, FarFirstChild},
      {"children of node 255", [](MeshFile&) {}, "node 255", 0, ChildOfNode255},
      {"256 children", [](MeshFile&) {}, "more than 255 children", 0, WideRoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshFile file = tools::LayoutMesh(c.base());
    // Damage comes between layout and writing: before the layout the header would not exist yet,
    // and the writer takes the header as it stands, wrong totals included.
    c.damage(file);
    std::vector<uint8_t> bytes = tools::WriteMeshFile(file);
    // The padding goes after the whole file, where it moves no section and only makes the stream
    // longer.
    bytes.resize(bytes.size() + c.padding, 0);
    // Looking for a part of the text ties each row to its own check, so a file refused early by
    // some other check fails the row. The second load, for the message, runs only on a failure.
    EXPECT_NE(RefusalOf(false, bytes).find(c.reason), std::string::npos) << RefusalOf(false, bytes);
  }
  // The undamaged bases load (so each refusal above is the damage's).
  for (auto base : {SampleMesh, FarFirstChild, ChildOfNode255, WideRoot}) {
    tools::MeshContent content = base();
    // Three of the bases are refused for their node tree alone, so the tree is replaced by a
    // single default node; what remains of each must load.
    content.root = tools::MeshNodeContent();
    EXPECT_EQ(RefusalOf(false, tools::WriteMesh(content)), "");
  }
  EXPECT_EQ(RefusalOf(false, tools::WriteMesh(SampleMesh())), "");
}

// One draw, or 60 or 200 draws over the same run (which the reader checks through its range table):
// either way one index past the vertex range anywhere in the run is found.
TEST(MeshMalformedTest, IndicesAreCheckedWhetherScannedOrThroughTheRangeTable) {
  // The number of draws decides how the reader checks the indices, so the counts have to lie on
  // both sides of its switch to the range table. If that switch moves, these counts must be looked
  // at again.
  for (const size_t draws : {size_t{1}, size_t{60}, size_t{200}}) {
    // The first, a middle and the last of the box's 36 indices (12 triangles of 3), so a check
    // that misses either end of the run is found out.
    for (const size_t damaged : {size_t{0}, size_t{17}, size_t{35}}) {
      SCOPED_TRACE(testing::Message() << draws << " draws, index " << damaged);
      tools::MeshContent mesh = tools::MakeBoxMesh(1, 1, 1);
      // Every draw is a copy of the first and so names the same index run; one damaged index then
      // lies in the run of each.
      mesh.draws.assign(draws, mesh.draws[0]);
      EXPECT_EQ(RefusalOf(false, tools::WriteMesh(mesh)), "");
      // The box has 24 vertices, numbered 0 to 23, so 24 is the first index out of range.
      mesh.indices[damaged] = 24;
      EXPECT_NE(RefusalOf(false, tools::WriteMesh(mesh)).find("vertex range"), std::string::npos);
      mesh.draws.back().minIndex = 1;  // index 0 is used: below the last draw's range
      // 23 is a valid index again, which leaves the raised minimum as the only reason to refuse.
      // With several draws just the last one is wrong, so the run must be checked against each
      // draw's own range.
      mesh.indices[damaged] = 23;
      EXPECT_NE(RefusalOf(false, tools::WriteMesh(mesh)).find("vertex range"), std::string::npos);
    }
  }
}

TEST(MeshMalformedTest, OddIndexBytesAreRefused) {
  tools::MeshFileSections at;
  std::vector<uint8_t> bytes = tools::WriteMesh(SampleMesh(), &at);
  // The size is patched in the written bytes at the offset the writer reported. 83 bytes would be
  // 41 indices and half of another.
  PatchU32(bytes, at.chunk + 8, 83);
  EXPECT_NE(RefusalOf(false, bytes).find("whole 16-bit"), std::string::npos);
}

// The same method as for the other format, with the world flag set for the reader. The magics are
// swapped between the two tables, so each reader is shown to refuse the other's files.
TEST(MeshMalformedTest, DamagedWorldMeshFilesAreRefusedForTheirFault) {
  const std::vector<Case> cases = {
      {"mesh magic", [](MeshFile& f) { std::memcpy(f.header.magic, "MMSH", 4); }, "not a mesh file"},
      {"wrong version", [](MeshFile& f) { f.header.version = 4; }, "version"},
      {"totals past the stream", [](MeshFile& f) { f.header.rawBytes = 0x7FFFFFFF; }, "more than the file holds"},
      {"layouts over the total", [](MeshFile& f) { f.header.layouts = 0; }, "more layouts than"},
      {"skinning list past the raw data", [](MeshFile& f) { f.chunk.draws[2].skinningOffset = 6; },
       "skinning list"},
      {"index past the vertex range", [](MeshFile& f) { f.chunk.indices[36] = 4; }, "vertex range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample is converted before it is laid out, so the header and sections are those of a
    // world mesh before the damage is done.
    MeshFile file = tools::LayoutMesh(tools::AsWorldMesh(SampleMesh()));
    c.damage(file);
    EXPECT_NE(RefusalOf(true, tools::WriteMeshFile(file)).find(c.reason), std::string::npos)
        << RefusalOf(true, tools::WriteMeshFile(file));
  }
  // The undamaged file must load, or the refusals above would prove nothing.
  EXPECT_EQ(RefusalOf(true, tools::WriteMesh(tools::AsWorldMesh(SampleMesh()))), "");
}

// A memory stream that claims `extra` more bytes than it holds.
class OverstatedStream final : public IStreamIn {
 public:
  OverstatedStream(const std::vector<uint8_t>& bytes, uint64_t extra)
      : inner_(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()))), extra_(extra) {}
  // Does nothing, because the test keeps this object on the stack and its destructor releases the
  // inner stream.
  void Release() override {}
  // Reads go to the real bytes unchanged, so a read past the cut comes up short even though Size
  // promised more.
  int Read(void* buffer, size_t length) override { return inner_->Read(buffer, length); }
  bool HasError() const override { return inner_->HasError(); }
  bool CanSeek() const override { return inner_->CanSeek(); }
  int Seek(uint64_t position) override { return inner_->Seek(position); }
  uint64_t Tell() override { return inner_->Tell(); }
  // The one answer that is altered: a cut of 100 bytes with 4096 extra claims 4196, enough to get
  // past a comparison of the header's totals with the stream size.
  uint64_t Size() override { return inner_->Size() + extra_; }
  uint32_t ReadWString16(char16_t* buffer, uint32_t capacity) override {
    return inner_->ReadWString16(buffer, capacity);
  }
  uint32_t ReadString16(char* buffer, uint32_t capacity) override { return inner_->ReadString16(buffer, capacity); }

 private:
  StreamInPtr inner_;
  uint64_t extra_;
};

TEST(MeshMalformedTest, EveryCutOfAGoodFileIsRefused) {
  for (const bool world : {false, true}) {
    const std::vector<uint8_t> whole =
        tools::WriteMesh(world ? tools::AsWorldMesh(SampleMesh()) : SampleMesh());
    for (const uint64_t claimed : {uint64_t{0}, uint64_t{4096}}) {
      // Runs from the empty file to one byte short of the whole; the full length is left out
      // because that file loads.
      for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
        // A new stream for each cut, since loading moves the read position.
        OverstatedStream stream(cut, claimed);
        const char* why = nullptr;
        CMeshData* mesh = MeshDataAccess::Load(stream, world, &why);
        EXPECT_EQ(mesh, nullptr) << (world ? "world mesh" : "mesh") << " cut at " << length << " of "
                                 << whole.size() << (claimed != 0 ? ", size overstated" : "");
        // Frees a mesh that loaded against expectation, so that the failure is not followed by a
        // leak report as well.
        MeshDataAccess::Destroy(mesh);
      }
    }
  }
}

// The other tests call the reader directly; this one goes through LoadedMesh, where a refusal
// shows only as a null mesh, without its reason.
TEST(MeshMalformedTest, RefusedFilesLoadAsNullThroughTheHandler) {
  std::vector<uint8_t> bytes = tools::WriteMesh(SampleMesh());
  bytes[0] = 'X';
  EXPECT_EQ(LoadedMesh(false, bytes).Get(), nullptr);
  bytes.resize(40);
  EXPECT_EQ(LoadedMesh(false, bytes).Get(), nullptr);
}

}  // namespace
}  // namespace qv::test
