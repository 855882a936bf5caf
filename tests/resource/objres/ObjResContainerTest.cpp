// The object-resource walker: every record reaches the visitor as a window of exactly its bytes,
// and whatever a visitor reads (nothing, part, all, too much), the next record is read correctly,
// on a seekable stream and on one that reads front to back only (a compressed archive member).

#include "engine/resource/objres/ObjResContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "engine/core/stream/StreamBase.h"
#include "engine/resource/objres/ObjListFormat.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/resource/objres/ObjResTestBytes.h"
#include "tools/objres/ObjListWriter.h"
#include "tools/objres/ObjResWriter.h"
#include "tools/propdb/PropDbWriter.h"

namespace qv::test {
namespace {

using objres::ObjResRecord;

// A stream over bytes that cannot seek, like the compressed-member stream.
class ForwardOnlyStream final : public CStreamInBase {
 public:
  // Keeps a reference and no copy, so the bytes must outlive the stream.
  explicit ForwardOnlyStream(const Bytes& bytes) : bytes_(bytes) {}
  ~ForwardOnlyStream() override = default;
  // Does nothing because the test keeps this stream on the stack; there is no heap object to free.
  void Release() override {}
  // A read succeeds whole or fails whole, and after an error every later read fails too. The
  // length is compared with what is left rather than added to the position, so a huge length
  // cannot overflow. The subtraction cannot go below zero, since position_ never passes the size.
  int Read(void* buffer, size_t length) override {
    if (HasError() || length > bytes_.size() - position_) return FailRead(buffer, length);
    if (length > 0) std::memcpy(buffer, bytes_.data() + position_, length);
    position_ += length;
    return 0;
  }
  bool CanSeek() const override { return false; }
  // Marks the stream as failed as well as returning 1. A walker that seeks here without asking
  // CanSeek is therefore caught by the HasError check after the walk.
  int Seek(uint64_t) override {
    SetReadError();
    return 1;
  }
  uint64_t Tell() override { return position_; }
  uint64_t Size() override { return bytes_.size(); }

 private:
  const Bytes& bytes_;
  uint64_t position_ = 0;
};

// Neighbouring bytes differ, so a read that starts one byte off is noticed. Values wrap after 255;
// the middle record, 40 bytes from 100, runs up to 139 without wrapping.
Bytes Sequence(size_t size, uint8_t first) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

constexpr uint32_t kUnknownKey = ComputeNameHash("Nobody.Registered");

// Records handed over, with the bytes a full read of each gave; a hook decides what happens to
// the middle record.
struct SeenRecord {
  ObjResRecord record;
  // What the window reports as its size, kept apart from record.size so that the two can be
  // compared. It is taken before any hook reads from the window.
  uint64_t streamSize;
  Bytes bytes;
};

class RecordingVisitor final : public objres::IObjResVisitor {
 public:
  bool OnHeader(const objres::ObjResHeader& header) override {
    // The parameter hides the field of the same name, so this-> is needed for the value to be
    // kept.
    this->header = header;
    return true;
  }
  void OnRecord(const ObjResRecord& record, IStreamIn& bytes) override {
    SeenRecord seen{record, bytes.Size(), {}};
    // With a hook set, record 1 is left wholly to it and its bytes stay empty here. The other
    // records are read in full, which shows whether the walker put them in the right place.
    if (middleHook && record.index == 1) {
      middleHook(bytes);
    } else {
      seen.bytes.resize(record.size);
      EXPECT_EQ(bytes.Read(seen.bytes.data(), seen.bytes.size()), 0);
    }
    records.push_back(std::move(seen));
  }

  objres::ObjResHeader header{};
  std::vector<SeenRecord> records;
  std::function<void(IStreamIn&)> middleHook;
};

TEST(ObjResContainerTest, EveryReaderOfARecordLeavesTheNextRecordIntact) {
  const Bytes first = Sequence(10, 1);
  const Bytes middle = Sequence(40, 100);
  const Bytes last = Sequence(12, 200);
  tools::ObjResWriter writer;
  writer.SetValue(0xC0FFEE);
  writer.AddRecord("ObjRes.ObjProps", first);
  writer.AddRecordWithKey(kUnknownKey, middle);
  writer.AddRecord("ObjRes.ObjList", last);
  const Bytes file = writer.Build();

  struct Case {
    const char* name;
    std::function<void(IStreamIn&)> middle;  // what the middle record's reader does
  };
  // These run on the middle record, so a window that let its reader disturb the outer stream would
  // spoil the last record. The window's own position starts at 0.
  const Case cases[] = {
      {"reads it all", [&](IStreamIn& s) { Bytes b(40); EXPECT_EQ(s.Read(b.data(), b.size()), 0); EXPECT_EQ(b, middle); }},
      {"skips it (no reader for its type)", [](IStreamIn&) {}},
      {"reads one byte", [](IStreamIn& s) { uint8_t b = 0; EXPECT_EQ(s.Read(&b, 1), 0); EXPECT_EQ(b, 100); }},
      {"reads past its end",
       [](IStreamIn& s) {
         Bytes b(30);
         EXPECT_EQ(s.Read(b.data(), b.size()), 0);
         EXPECT_EQ(s.Read(b.data(), b.size()), 1);  // only 10 left
         // The first read left 100 to 129 in the buffer. Zeros now mean that the failed read
         // cleared it and did not deliver the 10 bytes that were left.
         EXPECT_EQ(b, Bytes(30, 0));
         EXPECT_TRUE(s.HasError());
         EXPECT_EQ(s.Read(b.data(), 1), 1);  // sticky
       }},
      {"counted string longer than the record",
       [](IStreamIn& s) {
         char text[8];
         // The first two bytes, 100 and 101, are taken as the count, 25956. Only 38 bytes of the
         // record remain after them, so the read has to fail inside the window instead of running
         // on into the next record.
         ReadString16(s, text, sizeof(text));  // 100 + 101 * 256 characters asked for
         EXPECT_TRUE(s.HasError());
       }},
      {"seeks where it may",
       [](IStreamIn& s) {
         // On a window that cannot seek, this case reads nothing and amounts to skipping the
         // record.
         if (!s.CanSeek()) return;
         uint8_t b = 0;
         EXPECT_EQ(s.Seek(39), 0);
         EXPECT_EQ(s.Read(&b, 1), 0);
         EXPECT_EQ(b, 139);
         // Offsets count from the start of the record, so 39 above gives 100 + 39 = 139. The file
         // does go on past offset 41, with the last record, but the 40-byte window must not reach
         // it.
         EXPECT_EQ(s.Seek(41), 1);  // past the window
       }},
  };
  for (bool seekable : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (seekable ? ", seekable" : ", forward only"));
      StreamInPtr memory = MemoryStream(file);
      ForwardOnlyStream forward(file);
      IStreamIn& stream = seekable ? static_cast<IStreamIn&>(*memory) : forward;
      RecordingVisitor visitor;
      visitor.middleHook = c.middle;
      const char* error = nullptr;
      ASSERT_TRUE(objres::WalkObjRes(stream, visitor, &error)) << error;
      EXPECT_EQ(visitor.header.version, 6u);
      EXPECT_EQ(visitor.header.value, 0xC0FFEEu);
      EXPECT_EQ(visitor.header.recordCount, 3u);
      ASSERT_EQ(visitor.records.size(), 3u);
      const uint32_t keys[] = {objres::kObjPropsTypeKey, kUnknownKey, objres::kObjListTypeKey};
      const std::vector<uint64_t> heads = writer.RecordOffsets();
      for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(visitor.records[i].record.index, i);
        EXPECT_EQ(visitor.records[i].record.typeKey, keys[i]);
        // The offset names the record's first data byte, after its 8-byte head of type key and
        // size.
        EXPECT_EQ(visitor.records[i].record.offset, heads[i] + 8);
        EXPECT_EQ(visitor.records[i].streamSize, visitor.records[i].record.size);
      }
      EXPECT_EQ(visitor.records[0].bytes, first);
      EXPECT_EQ(visitor.records[2].bytes, last);
      // The walk ends at the file's end whatever the middle reader left: 16 for the header, then
      // 18, 48 and 20 for the records, 102 in all. An error raised inside a window must not reach
      // the outer stream.
      EXPECT_EQ(stream.Tell(), file.size());
      EXPECT_FALSE(stream.HasError());
    }
  }
}

// The loader's path: the database and the list read through their record windows.
TEST(ObjResContainerTest, SubResourcesLoadFromTheirRecords) {
  tools::PropDbWriter props;
  ASSERT_TRUE(props.AddRecord("ObjectDB", "Crate", tools::MakePropRecordValue({3, 0, 0, 0, 0})));
  tools::ObjListWriter list;
  list.AddEntry({"Crate", "crate_1", 0, 0, {1, 2, 3}, {}, 0});
  tools::ObjResWriter writer;
  writer.AddRecord("ObjRes.ObjProps", props.Build());
  writer.AddRecordWithKey(kUnknownKey, Sequence(5, 0));
  writer.AddRecord("ObjRes.ObjList", list.Build());
  const Bytes file = writer.Build();

  class Loader final : public objres::IObjResVisitor {
   public:
    // Both loaders read within this call, straight from the window. The results are plain pointers
    // that the test owns and frees at the end.
    void OnRecord(const ObjResRecord& record, IStreamIn& bytes) override {
      if (record.typeKey == objres::kObjPropsTypeKey) database = CreateDatabase(bytes);
      if (record.typeKey == objres::kObjListTypeKey) objectList = objres::LoadObjList(bytes);
    }
    CDatabase* database = nullptr;
    objres::CObjList* objectList = nullptr;
  } loader;
  StreamInPtr stream = MemoryStream(file);
  ASSERT_TRUE(objres::WalkObjRes(*stream, loader));
  ASSERT_NE(loader.database, nullptr);
  ASSERT_NE(loader.objectList, nullptr);
  // Binding waits until the walk is over, when both the database and the list exist.
  ASSERT_TRUE(objres::BindPropertyRecords(*loader.objectList,
                                          FindDatabaseCategory(loader.database, kObjectDbCategoryHash)));
  const uint8_t* record = objres::PropertyRecordOf(*loader.objectList, loader.objectList->entries[0]);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(DatabaseRecordKey(record), ComputeNameHash("Crate"));
  // The list goes first because its bound records lie inside the database.
  objres::DestroyObjList(loader.objectList);
  DestroyDatabase(loader.database);
}

TEST(ObjResContainerTest, DamagedContainersAreRefusedWithTheRuleTheyBreak) {
  tools::ObjResWriter writer;
  // The file is 16 + (8 + 7) + (8 + 3) = 42 bytes long, with the second record's head at 31. The
  // damage below relies on these sizes.
  writer.AddRecordWithKey(kUnknownKey, Sequence(7, 0));
  writer.AddRecordWithKey(kUnknownKey, Sequence(3, 0));
  const Bytes base = writer.Build();
  const uint64_t lastHead = writer.RecordOffsets().at(1);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;  // a piece of the refusal; null: the whole container is walked
    size_t visited;      // records handed over before the walk ended
  };
  const Case cases[] = {
      {"unchanged", [](Bytes&) {}, nullptr, 2},
      {"empty", [](Bytes& b) { b.clear(); }, "shorter than", 0},
      {"cut header", [](Bytes& b) { b.resize(15); }, "shorter than", 0},
      {"magic", [](Bytes& b) { b[0] = 'o'; }, "wrong magic", 0},
      {"version", [](Bytes& b) { PutU32At(b, 4, 5); }, "version", 0},
      {"record count larger than the file", [](Bytes& b) { PutU32At(b, 12, 0xFFFFFFFFu); }, "record count", 0},
      // 26 bytes after the header hold at most three 8-byte heads.
      {"one record head too many", [](Bytes& b) { PutU32At(b, 12, 4); }, "record count", 0},
      {"as many empty records as fit",
       [](Bytes& b) {
         // Leaves exactly 24 bytes after the header, filled by three heads at 16, 24 and 32 whose
         // sizes are set to 0. This is the accepted edge of the count rule, where the case above
         // is the refused one.
         b.resize(16 + 3 * 8);
         PutU32At(b, 12, 3);
         for (uint64_t head = 16; head < b.size(); head += 8) PutU32At(b, head + 4, 0);
       },
       nullptr, 3},
      {"first record past the end", [](Bytes& b) { PutU32At(b, 20, 0x7FFFFFFFu); }, "past the end", 0},
      {"last record one byte too long", [&](Bytes& b) { PutU32At(b, lastHead + 4, 4); }, "past the end", 1},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }, "past the end", 1},
      {"count one short: trailing bytes stay unread", [](Bytes& b) { PutU32At(b, 12, 1); }, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = base;
    c.damage(bytes);
    StreamInPtr stream = MemoryStream(bytes);
    RecordingVisitor visitor;
    // Leaves record 1 unread, so a last record that is too long has to be refused by the walker
    // itself and not by a failing read in the visitor.
    visitor.middleHook = [](IStreamIn&) {};
    const char* error = nullptr;
    const bool walked = objres::WalkObjRes(*stream, visitor, &error);
    // Records are handed over as the walk goes, so one before the damage has already been seen
    // when the walk fails. A visitor must be ready to drop what it built if the result is false.
    EXPECT_EQ(visitor.records.size(), c.visited);
    if (c.reason == nullptr) {
      EXPECT_TRUE(walked) << error;
    } else {
      EXPECT_FALSE(walked);
      ASSERT_NE(error, nullptr);
      EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace qv::test
