// The engine's reader on archives made by the writer: members read back, lookups, listings, the
// pooled handles, extraction, and the refusal of damaged tables.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/resource/archive/ResourceArchive.h"
#include "engine/resource/filelist/FileListNode.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/resource/archive/ArchiveBytes.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

using tools::ArchiveWriter;
using tools::MemberPacking;

// Builds small archives with ArchiveWriter, saves them in a temporary folder and checks what
// CResourceArchive answers about them. A test fills a writer, BuildAndSave turns it into a file,
// and the test opens that file and reads members through streams which it must release itself.
// Tests that need damaged or unusual records patch the built bytes or add raw members before
// saving. The handle tests rely on an archive having three pooled handles: they hold several at
// once and look at the pooled flag to see whether one is still out.
std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The whole member through OpenMember, or "<null>".
std::string ReadMember(CResourceArchive& archive, const char* path) {
  // The stream is released before the result is chosen, so a failed read gives its handle back
  // too. The two marker strings keep a member that did not open and one that did not read apart
  // from an empty member, which gives "".
  IStreamIn* stream = archive.OpenMember(path);
  if (stream == nullptr) return "<null>";
  std::string bytes(stream->Size(), '\0');
  const bool failed = stream->Read(bytes.data(), bytes.size()) != 0;
  stream->Release();
  return failed ? "<read failed>" : bytes;
}

// GoogleTest makes a new fixture for each test, so the default file name cannot clash between
// tests. A test that needs two archives at once has to pass different names.
class ArchiveReaderTest : public testing::Test {
 protected:
  // Writes bytes as an archive file and answers its path.
  std::string Save(const std::vector<uint8_t>& bytes, const std::string& name = "test.Arch04") {
    folder.WriteFile(name, AsString(bytes));
    return folder.Native(name);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // Build the failure is recorded and a path still comes back, so the caller goes on to its own
  // Open check.
  std::string BuildAndSave(ArchiveWriter& writer, std::vector<uint8_t>* bytesOut = nullptr) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Build(bytes)) << writer.Error();
    if (bytesOut != nullptr) *bytesOut = bytes;
    return Save(bytes);
  }

  // Outlives the archives and streams, which are locals of the test body and are gone before the
  // fixture is destroyed.
  TempTestFolder folder;
};

// Covers a member in the root, one too large for a single buffer, one two folders further down and
// one with no bytes, all stored plain.
TEST_F(ArchiveReaderTest, PlainTreeReadsBack) {
  struct Member {
    const char* path;
    std::vector<uint8_t> bytes;
  };
  const Member members[] = {
      {"readme.txt", TextBytes(300, 1)},
      {"data\\a.bin", NoiseBytes(70000, 2)},  // above the read-ahead buffer and a chunk
      {"data\\deep\\nested\\b.bin", TextBytes(17, 3)},
      {"data\\empty.dat", {}},
  };
  ArchiveWriter writer;
  // With the store option on, members added without a packing argument are written plain, so the
  // offset compared below is where the member's own bytes begin.
  writer.SetStore(true);
  // The flag is written as 5 but read back as a bool: any nonzero word counts as set, and flag 0,
  // left alone, reads as false.
  writer.SetFlag(2, 5);
  writer.SetValue(0, 42);
  for (const Member& m : members) ASSERT_TRUE(writer.AddMember(m.path, m.bytes));
  const std::string path = BuildAndSave(writer);

  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(path.c_str())) << archive.GetOpenError();
  EXPECT_STREQ(archive.GetPath(), path.c_str());
  EXPECT_TRUE(archive.GetFlag(2));
  EXPECT_FALSE(archive.GetFlag(0));
  EXPECT_EQ(archive.GetValue(0), 42u);
  // Folders come from the member paths alone. The folder data\deep holds no file of its own and is
  // counted all the same, because its child needs a parent.
  EXPECT_EQ(archive.GetDirectoryCount(), 4u);  // "", data, data\deep, data\deep\nested
  for (const Member& m : members) {
    SCOPED_TRACE(m.path);
    EXPECT_EQ(ReadMember(archive, m.path), AsString(m.bytes));
    uint64_t offset = 0;
    ASSERT_TRUE(archive.GetFileOffset(m.path, offset));
    // The writer's layout is the second source for the offset, so the reader is not compared with
    // itself.
    for (const auto& laid : writer.Layout().members) {
      if (laid.path == m.path) {
        EXPECT_EQ(offset, laid.dataOffset);
      }
    }
  }
  // After Close a lookup must answer false for a name that was found a moment ago, not use the
  // tables of the closed archive.
  archive.Close();
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_FALSE(archive.HasFile("readme.txt"));
}

TEST_F(ArchiveReaderTest, CompressedMembersReadBack) {
  // The noise goes in at 65536, exactly on a chunk boundary, so the 196608 bytes split into a text
  // chunk, a noise chunk that does not shrink, and another text chunk.
  std::vector<uint8_t> mixed = TextBytes(65536 * 2, 3);
  const std::vector<uint8_t> noise = NoiseBytes(65536, 9);
  mixed.insert(mixed.begin() + 65536, noise.begin(), noise.end());
  // The sizes give 1, 3, 4 and 9 chunks. The last member is 8 full chunks and 5 bytes more, so its
  // final chunk is very short.
  const std::pair<const char*, std::vector<uint8_t>> members[] = {
      {"one", TextBytes(1001, 1)},
      {"three_with_a_stored_chunk", mixed},
      {"four", TextBytes(65536 * 4, 2)},
      {"nine", TextBytes(65536 * 8 + 5, 4)},
  };
  ArchiveWriter writer;
  for (const auto& [name, bytes] : members)
    ASSERT_TRUE(writer.AddMember(name, bytes, MemberPacking::kCompressed));
  const std::string path = BuildAndSave(writer);

  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(path.c_str())) << archive.GetOpenError();
  for (const auto& [name, bytes] : members) {
    SCOPED_TRACE(name);
    IStreamIn* stream = archive.OpenMember(name);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->CanSeek());
    EXPECT_EQ(stream->Size(), bytes.size());
    std::vector<uint8_t> read(bytes.size());
    // One Read asks for the whole member and so has to cross every chunk boundary in it; 0 means
    // success.
    EXPECT_EQ(stream->Read(read.data(), read.size()), 0);
    EXPECT_EQ(read, bytes);
    stream->Release();
  }
}

TEST_F(ArchiveReaderTest, CompressedMembersOfSizeZeroDoNotOpen) {
  const std::vector<uint8_t> chunk = tools::EncodeCompressedMember(TextBytes(100, 1));
  ArchiveWriter writer;
  // The arguments after the name are the stored bytes, the unpacked size the record claims and the
  // compressed word. Here nothing is stored but 100 bytes are claimed; the next member has a real
  // chunk but claims 0. The archive opens with both, and only OpenMember turns them down.
  ASSERT_TRUE(writer.AddRawMember("no_stored_bytes", {}, 100, 1));
  ASSERT_TRUE(writer.AddRawMember("no_unpacked_bytes", chunk, 0, 1));
  ASSERT_TRUE(writer.AddMember("plain_empty", std::string(), MemberPacking::kPlain));
  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(BuildAndSave(writer).c_str())) << archive.GetOpenError();
  EXPECT_EQ(archive.OpenMember("no_stored_bytes"), nullptr);
  EXPECT_EQ(archive.OpenMember("no_unpacked_bytes"), nullptr);
  EXPECT_EQ(ReadMember(archive, "plain_empty"), "");
  // Nothing refused may keep a pooled handle.
  bool pooled = false;
  // All three handles are held together before any goes back. If they were released one by one,
  // the same handle could be handed out three times and hide one that a refused member had kept.
  CArchiveFile* handles[3] = {};
  for (CArchiveFile*& handle : handles) {
    handle = archive.AcquireFile(pooled);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(pooled);
  }
  for (CArchiveFile* handle : handles) EXPECT_TRUE(archive.ReleaseFile(handle));
}

TEST_F(ArchiveReaderTest, LookupIgnoresCaseButNotTheSeparatorOfTheDirectoryPart) {
  ArchiveWriter writer;
  writer.SetStore(true);
  ASSERT_TRUE(writer.AddMember("Root.txt", "root"));
  ASSERT_TRUE(writer.AddMember("maps\\arena\\layout.dat", "layout"));
  std::vector<uint8_t> bytes;
  const std::string backslashed = BuildAndSave(writer, &bytes);

  // The same archive with its directory named "maps/arena": the writer never writes that, but an
  // archive may hold it.
  const std::string dirName = "maps\\arena";
  // The word at offset 8 is the size of the name block, which starts right after the 48-byte
  // header.
  const uint32_t nameSize = U32At(bytes, 8);
  const std::string names(bytes.begin() + 48, bytes.begin() + 48 + nameSize);
  // The added terminator makes the search match the end of a name, so it cannot stop at a longer
  // name that merely starts with this text.
  const size_t at = names.find(dirName + '\0');
  ASSERT_NE(at, std::string::npos);
  // The word "maps" takes indexes 0 to 3 of the name, so index 4 is its separator. One byte is
  // replaced by one byte, and no offset or size in the tables has to change.
  bytes[48 + at + 4] = '/';
  const std::string slashed = Save(bytes, "slashed.Arch04");

  struct Case {
    const char* path;
    bool inBackslashed;
    bool inSlashed;
  };
  // A path is split at its last separator of either kind, and the directory part must then match
  // the stored name in everything but case. So maps\arena/layout.dat looks for the directory
  // maps\arena and is found only in the first archive. A trailing separator leaves an empty file
  // name, which matches nothing.
  const Case cases[] = {
      {"Root.txt", true, true},
      {"ROOT.TXT", true, true},
      {"maps\\arena\\layout.dat", true, false},
      {"MAPS\\Arena\\LAYOUT.dat", true, false},
      {"maps\\arena/layout.dat", true, false},  // either separator splits off the file name
      {"maps/arena/layout.dat", false, true},
      {"maps/arena\\layout.dat", false, true},
      {"layout.dat", false, false},
      {"maps\\layout.dat", false, false},
      {"maps\\arena\\", false, false},
      {"maps\\arena\\missing.dat", false, false},
      {"nowhere\\Root.txt", false, false},
      {"\\Root.txt", true, true},  // an empty directory part is the root
      {"", false, false},
  };
  CResourceArchive a;
  CResourceArchive b;
  ASSERT_TRUE(a.Open(backslashed.c_str()));
  ASSERT_TRUE(b.Open(slashed.c_str()));
  for (const Case& c : cases) {
    EXPECT_EQ(a.HasFile(c.path), c.inBackslashed) << c.path;
    EXPECT_EQ(b.HasFile(c.path), c.inSlashed) << c.path;
  }
  EXPECT_EQ(ReadMember(b, "maps/arena/layout.dat"), "layout");
  // The directory part is longer than the 259 characters the writer accepts for a whole path.
  // Root.txt does exist in the root, so a lookup that dropped the overlong part would wrongly find
  // it.
  const std::string longDirectory = std::string(400, 'd') + "\\Root.txt";
  EXPECT_FALSE(a.HasFile(longDirectory.c_str()));
  EXPECT_FALSE(a.HasFile(nullptr));
}

// The nodes of a listing as "kind name path" lines, oldest first.
std::vector<std::string> Lines(const FileListNode* list) {
  // New nodes sit at the head of the list, so inserting each line at the front turns the walk back
  // into the order in which the nodes were added.
  std::vector<std::string> lines;
  for (const FileListNode* node = list; node != nullptr; node = node->next) {
    lines.insert(lines.begin(), std::to_string(node->kind) + " " + node->name + " " + node->path);
  }
  return lines;
}

TEST_F(ArchiveReaderTest, ListingTwiceAddsFilesOnceAndDirectoriesAgain) {
  ArchiveWriter writer;
  writer.SetStore(true);
  ASSERT_TRUE(writer.AddMember("top.txt", "t"));
  ASSERT_TRUE(writer.AddMember("maps\\b.dat", "b"));
  ASSERT_TRUE(writer.AddMember("maps\\A.dat", "a"));
  ASSERT_TRUE(writer.AddMember("maps\\arena\\x", "x"));
  ASSERT_TRUE(writer.AddDirectory("maps\\Zone"));
  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(BuildAndSave(writer).c_str()));

  FileListNode* list = nullptr;
  // The same list goes into all three calls, which add to what is already there. The second call
  // finds both files present and adds only the two folders again, giving 2 + 2 + 2 lines. An
  // unknown directory adds nothing and still answers true.
  ASSERT_TRUE(archive.ListDirectory("MAPS", &list));
  ASSERT_TRUE(archive.ListDirectory("maps", &list));
  ASSERT_TRUE(archive.ListDirectory("unknown", &list));
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{"0 A.dat maps\\A.dat", "0 b.dat maps\\b.dat", "1 arena maps\\arena",
                                      "1 Zone maps\\Zone", "1 arena maps\\arena", "1 Zone maps\\Zone"}));
  FreeFileList(list);

  // Starts a new list, so the root's nodes are not added to the one just freed.
  list = nullptr;
  ASSERT_TRUE(archive.ListDirectory("", &list));
  // The root's empty name is joined to a file with a backslash, which gives \top.txt; lookups
  // accept that form because an empty directory part means the root. Folders are listed by their
  // own path, without it.
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"0 top.txt \\top.txt", "1 maps maps"}));
  FreeFileList(list);
}

TEST_F(ArchiveReaderTest, FourthReaderGetsItsOwnHandleClosedWithItsStream) {
  std::vector<std::vector<uint8_t>> contents;
  ArchiveWriter writer;
  writer.SetStore(true);
  for (uint32_t i = 0; i < 4; ++i) {
    // Each member has its own seed, so bytes read through the wrong handle or from the wrong
    // position would differ.
    contents.push_back(NoiseBytes(9000, i));
    ASSERT_TRUE(writer.AddMember("m" + std::to_string(i), contents.back()));
  }
  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(BuildAndSave(writer).c_str()));

  IStreamIn* streams[4] = {};
  for (uint32_t i = 0; i < 4; ++i) {
    streams[i] = archive.OpenMember(("m" + std::to_string(i)).c_str());
    ASSERT_NE(streams[i], nullptr);
  }
  // Starts as true so that the check below passes only if AcquireFile itself sets it to false.
  bool pooled = true;
  CArchiveFile* extra = archive.AcquireFile(pooled);
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(pooled) << "three streams hold the three pooled handles";
  // False means the pool does not take this handle back, so the caller owns it and has to delete
  // it. After a true answer, as further down, the handle must not be deleted.
  EXPECT_FALSE(archive.ReleaseFile(extra));
  delete extra;

  // Interleaved reads: each stream keeps its own position on its own handle.
  std::vector<std::vector<uint8_t>> read(4, std::vector<uint8_t>(9000));
  for (size_t offset = 0; offset < 9000; offset += 1000) {
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(streams[i]->Read(read[i].data() + offset, 1000), 0);
  }
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read[i], contents[i]) << i;

  // The temporary handle goes with its stream (a leak would show under the sanitizer); a released
  // pooled stream frees its handle for the next reader.
  streams[3]->Release();
  // This stream has a pooled handle, unlike the fourth one. Releasing only the fourth would leave
  // the pool fully taken, and the next AcquireFile would not answer with a pooled handle.
  streams[0]->Release();
  extra = archive.AcquireFile(pooled);
  EXPECT_TRUE(pooled);
  EXPECT_TRUE(archive.ReleaseFile(extra));
  streams[1]->Release();
  streams[2]->Release();
}

// A member stream holds its handle, not the archive: closing, reopening on another file or
// destroying the archive under an open stream leaves the stream reading its own member's bytes.
TEST_F(ArchiveReaderTest, StreamsOutliveTheirArchive) {
  const std::vector<uint8_t> plain = NoiseBytes(9000, 5);
  const std::vector<uint8_t> packed = TextBytes(200000, 6);  // several chunks, one job after another
  ArchiveWriter first;
  ASSERT_TRUE(first.AddMember("plain.bin", plain, MemberPacking::kPlain));
  ASSERT_TRUE(first.AddMember("packed.txt", packed, MemberPacking::kCompressed));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(first.Build(bytes));
  const std::string firstPath = Save(bytes, "first.Arch04");
  ArchiveWriter second;
  second.SetStore(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(second.AddMember("m" + std::to_string(i), NoiseBytes(9000, 10 + i)));
  ASSERT_TRUE(second.Build(bytes));
  const std::string secondPath = Save(bytes, "second.Arch04");

  enum class Then { kClose, kReopenOnAnother, kDestroy };
  const struct {
    const char* member;
    const std::vector<uint8_t>* contents;
    Then then;
  } cases[] = {
      {"plain.bin", &plain, Then::kClose},   {"plain.bin", &plain, Then::kReopenOnAnother},
      {"plain.bin", &plain, Then::kDestroy}, {"packed.txt", &packed, Then::kClose},
      {"packed.txt", &packed, Then::kReopenOnAnother}, {"packed.txt", &packed, Then::kDestroy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " then " + std::to_string(static_cast<int>(c.then)));
    // Held by pointer so that the destroy case can end the archive's life while the stream is
    // still in use.
    auto archive = std::make_unique<CResourceArchive>();
    ASSERT_TRUE(archive->Open(firstPath.c_str()));
    IStreamIn* stream = archive->OpenMember(c.member);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> read(c.contents->size());
    // For the packed member this is 100000 bytes, which ends inside the second of its four chunks,
    // so later chunks are still to be unpacked once the archive is gone.
    const size_t half = read.size() / 2;
    ASSERT_EQ(stream->Read(read.data(), half), 0);

    switch (c.then) {
      case Then::kClose:
        archive->Close();
        break;
      case Then::kReopenOnAnother:
        // Opens the second file with no Close before it, while a stream on the first file still
        // holds a handle.
        ASSERT_TRUE(archive->Open(secondPath.c_str()));
        // The reopened archive's handles are its own: all three free, and its members read.
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(ReadMember(*archive, ("m" + std::to_string(i)).c_str()), AsString(NoiseBytes(9000, 10 + i)));
        }
        break;
      case Then::kDestroy:
        archive.reset();
        break;
    }
    // The second half is read after the archive has changed, and must continue exactly where the
    // first half stopped.
    EXPECT_EQ(stream->Read(read.data() + half, read.size() - half), 0);
    EXPECT_TRUE(read == *c.contents) << "the stream's bytes changed";
    stream->Release();
    // Only the reopened archive is open here; a destroyed one is null, so that test has to come
    // first. Releasing the old stream must not disturb the pool that now belongs to the second
    // file.
    if (archive != nullptr && archive->IsOpen()) {
      bool pooled = false;
      for (int i = 0; i < 3; ++i) {
        CArchiveFile* handle = archive->AcquireFile(pooled);
        EXPECT_TRUE(pooled) << i;
        EXPECT_TRUE(archive->ReleaseFile(handle));
      }
    }
  }
}

TEST_F(ArchiveReaderTest, ExtractToTempCopiesTheMemberIntoTheEngineTempFolder) {
  const std::vector<uint8_t> bytes = NoiseBytes(40000, 4);  // not a whole number of copy pieces
  ArchiveWriter writer;
  writer.SetStore(true);
  ASSERT_TRUE(writer.AddMember("movies\\intro.ogv", bytes));
  CResourceArchive archive;
  ASSERT_TRUE(archive.Open(BuildAndSave(writer).c_str()));

  char extracted[kMaxPathSize] = {};
  ASSERT_TRUE(archive.ExtractToTemp("movies\\intro.ogv", extracted, sizeof(extracted)));
  char tempFolder[kMaxPathSize + 1] = {};
  ASSERT_TRUE(GetTempFolder(tempFolder, sizeof(tempFolder)));
  const std::string path = extracted;
  // Searching backwards from position 0 can match only at the start, so this tests that the path
  // begins with the temp folder.
  ASSERT_EQ(path.rfind(tempFolder, 0), 0u) << path;
  EXPECT_EQ(path.substr(std::string(tempFolder).size(), 3), "arc");
  // The extracted path is in the engine's form and has to be converted before the standard library
  // can open it.
  const std::string native = ToNativePath(extracted);
  std::ifstream in(native, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            AsString(bytes));

  EXPECT_FALSE(archive.ExtractToTemp("movies\\missing.ogv", extracted, sizeof(extracted)));
  // Four bytes cannot hold the folder and file name, so the call must fail instead of handing back
  // a cut path.
  char tiny[4] = {};
  EXPECT_FALSE(archive.ExtractToTemp("movies\\intro.ogv", tiny, sizeof(tiny)));
}

}  // namespace
}  // namespace qv::test
