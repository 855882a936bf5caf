// The compressed-entry stream over members built chunk by chunk: round trips, and members that
// break the chunk format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/resource/decompress/DecompressStream.h"
#include "engine/resource/decompress/FileDecompressor.h"
#include "tests/resource/decompress/support/MemberBytes.h"

namespace qv::test {
namespace {

// Unpacked length of a full chunk. Four of these make one 256 KB half of the stream's buffers, so
// the chunk counts below are chosen around multiples of four.
constexpr uint32_t kFull = 65536;

struct ChunkPlan {
  bool compressed;
  uint32_t size;
};

// A member of the chunks planned (content differs per chunk) and its unpacked bytes.
struct PlannedMember {
  std::vector<uint8_t> stored;
  std::vector<uint8_t> unpacked;
};

// Raises the seed before each chunk, so the chunks get seeds 101, 102 and so on. Two chunks of the
// same kind and size therefore still differ, and one that is repeated or swapped shows up in the
// comparison with `unpacked`.
PlannedMember Plan(const std::vector<ChunkPlan>& chunks) {
  MemberBuilder builder;
  PlannedMember member;
  uint32_t seed = 100;
  for (const ChunkPlan& chunk : chunks) {
    const std::vector<uint8_t> data =
        chunk.compressed ? CompressibleBytes(chunk.size, ++seed) : NoiseBytes(chunk.size, ++seed);
    chunk.compressed ? builder.Compressed(data) : builder.Stored(data);
    member.unpacked.insert(member.unpacked.end(), data.begin(), data.end());
  }
  member.stored = builder.Bytes();
  return member;
}

// Both sizes come from the caller, not from the file, so a test can declare lengths that the
// member does not keep to. A null result means that the file did not open or that the stream was
// refused.
StreamInPtr OpenStream(const MemberFile& file, uint64_t storedSize, uint64_t size, IArchiveFileOwner* owner) {
  CArchiveFile* handle = file.Open();
  if (handle == nullptr) return nullptr;
  IStreamIn* stream = CreateDecompressStream(handle, storedSize, size, owner);
  // A refused creation leaves the handle with the caller, so it is freed here. Once a stream
  // exists the handle is no longer this function's to delete.
  if (stream == nullptr) delete handle;
  return StreamInPtr(stream);
}

struct RoundTripCase {
  const char* name;
  std::vector<ChunkPlan> chunks;
};

TEST(DecompressStream, MembersReadBackByteForByte) {
  const std::vector<RoundTripCase> cases = {
      {"one short compressed chunk", {{true, 1000}}},
      {"one full stored chunk", {{false, kFull}}},
      {"three, mixed, stored short last", {{true, kFull}, {false, kFull}, {false, 4097}}},
      {"four: exactly one half", {{false, kFull}, {true, kFull}, {true, kFull}, {false, kFull}}},
      {"eight: exactly both halves",
       {{true, kFull},
        {true, kFull},
        {false, kFull},
        {true, kFull},
        {true, kFull},
        {false, kFull},
        {true, kFull},
        {true, kFull}}},
      {"nine, mixed, compressed short last",
       {{true, kFull},
        {false, kFull},
        {true, kFull},
        {true, kFull},
        {false, kFull},
        {true, kFull},
        {true, kFull},
        {false, kFull},
        {true, 777}}},
  };
  // Odd pieces that straddle the 256 KB halves, and the whole member in one read.
  const std::vector<std::vector<size_t>> patterns = {{4093}, {1, 65537, 262143, 7, 300001}, {SIZE_MAX}};

  // Each member is written once and read through a new stream for every pattern, so no read
  // position carries over from one pattern to the next.
  for (const RoundTripCase& c : cases) {
    const PlannedMember member = Plan(c.chunks);
    const MemberFile file(member.stored);
    for (const std::vector<size_t>& pieces : patterns) {
      SCOPED_TRACE(testing::Message() << c.name << ", first piece " << pieces[0]);
      // Declared before the stream so that it is destroyed after it. If an ASSERT leaves the loop
      // early, the stream can still give its handle back to a living owner.
      RecordingOwner owner;
      StreamInPtr stream = OpenStream(file, member.stored.size(), member.unpacked.size(), &owner);
      ASSERT_NE(stream, nullptr);
      EXPECT_FALSE(stream->CanSeek());
      EXPECT_EQ(stream->Size(), member.unpacked.size());
      std::vector<uint8_t> got;
      ASSERT_TRUE(ReadAll(*stream, pieces, got));
      EXPECT_TRUE(got == member.unpacked);
      EXPECT_EQ(stream->Tell(), member.unpacked.size());
      EXPECT_FALSE(stream->HasError());

      // Past the size: a failed, zero-filled read.
      uint8_t extra = 0xab;
      // `extra` starts as 0xab, so the zero checked next can only have been written by the failing
      // read.
      EXPECT_EQ(stream->Read(&extra, 1), 1);
      EXPECT_EQ(extra, 0);
      EXPECT_TRUE(stream->HasError());

      // The stream has to be gone before the count is checked: by then its handle must have come
      // back to the owner, once and not twice.
      stream.reset();
      EXPECT_EQ(owner.Returned().size(), 1u);
    }
  }
}

TEST(DecompressStream, SeekFailsAndTellCountsTheBytesRead) {
  const PlannedMember member = Plan({{true, kFull}, {true, 5000}});
  const MemberFile file(member.stored);
  StreamInPtr stream = OpenStream(file, member.stored.size(), member.unpacked.size(), nullptr);
  ASSERT_NE(stream, nullptr);
  uint8_t got[100];
  ASSERT_EQ(stream->Read(got, sizeof(got)), 0);
  EXPECT_EQ(std::memcmp(got, member.unpacked.data(), sizeof(got)), 0);
  EXPECT_EQ(stream->Tell(), 100u);
  // What a read after the seek gave would not be the bytes asked for.
  EXPECT_EQ(stream->Seek(0), 1);
  // The refused seek puts the stream into its error state for good: the next read fails too,
  // although 65436 bytes of the first chunk are still unread.
  EXPECT_TRUE(stream->HasError());
  EXPECT_EQ(stream->Read(got, 1), 1);
}

TEST(DecompressStream, CreationRefusesMissingArguments) {
  const PlannedMember member = Plan({{true, 1000}});
  const MemberFile file(member.stored);
  EXPECT_EQ(CreateDecompressStream(nullptr, member.stored.size(), 1000, nullptr), nullptr);
  std::unique_ptr<CArchiveFile> handle(file.Open());
  ASSERT_NE(handle, nullptr);
  // On refusal the caller keeps the handle (the unique_ptr frees it exactly once).
  EXPECT_EQ(CreateDecompressStream(handle.get(), 0, 1000, nullptr), nullptr);
  // Each refused call has just one bad argument (the handle, the stored size or the unpacked
  // size), so each check is tested by itself.
  EXPECT_EQ(CreateDecompressStream(handle.get(), member.stored.size(), 0, nullptr), nullptr);
  // A refused creation must not keep a reference to the decompressor, as that would leave its
  // threads running.
  EXPECT_FALSE(IsFileDecompressorRunning());
}

// Released in the middle, with a job filling the other half: Release waits for it before the
// buffers go to the next stream, which reads its own member correctly.
TEST(DecompressStream, ReleaseWhileAJobRunsLeavesTheBuffersToTheNextStream) {
  // Eight full chunks fill both halves exactly, so there is work for the second half while the
  // first is being read.
  const PlannedMember first = Plan({{true, kFull},
                                    {true, kFull},
                                    {true, kFull},
                                    {true, kFull},
                                    {true, kFull},
                                    {true, kFull},
                                    {true, kFull},
                                    {true, kFull}});
  // Mostly noise where the first member has text, so bytes left in the buffers from the first
  // stream cannot pass for this member's.
  const PlannedMember second =
      Plan({{false, kFull}, {false, kFull}, {false, kFull}, {false, kFull}, {false, kFull}, {true, 999}});
  const MemberFile firstFile(first.stored);
  const MemberFile secondFile(second.stored);
  // How far the job has got when the stream is released depends on timing, so the sequence is run
  // several times.
  for (int round = 0; round < 3; ++round) {
    StreamInPtr stream = OpenStream(firstFile, first.stored.size(), first.unpacked.size(), nullptr);
    ASSERT_NE(stream, nullptr);
    uint8_t got[10];
    ASSERT_EQ(stream->Read(got, sizeof(got)), 0);
    // Releases the first stream before the second is created. The assignment below alone would
    // create the new stream first and only then release the old one, so the buffers would not pass
    // from one to the other.
    stream.reset();

    stream = OpenStream(secondFile, second.stored.size(), second.unpacked.size(), nullptr);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> all;
    // The member has 5 * 65536 + 999 = 328679 bytes. The third read covers 200000 to 300000 and so
    // crosses the end of the first half at 262144; the fourth is clipped to 28679.
    const size_t pieces[] = {100000};
    ASSERT_TRUE(ReadAll(*stream, pieces, all));
    EXPECT_TRUE(all == second.unpacked);
  }
}

// ---- Members that break the format ----

struct BadMember {
  const char* name;
  std::vector<uint8_t> stored;
  uint64_t size;                   // the unpacked size the archive declares
  std::vector<uint8_t> goodStart;  // the bytes a read may hand out before the fault shows
  size_t fileBytes = SIZE_MAX;     // of the member that the file holds
};

// Copies the parts before it returns, so a span may point into a temporary builder that lives only
// until the end of the calling expression.
std::vector<uint8_t> Concat(std::initializer_list<std::span<const uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (std::span<const uint8_t> part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Builds members with one fault each, leaving the rest well formed so that no other check can
// cause the failure. An empty `goodStart` means that even the first read must fail, also where a
// good chunk comes first: a fault anywhere in a half spoils the whole half.
std::vector<BadMember> BadMembers() {
  const std::vector<uint8_t> a = CompressibleBytes(kFull, 1);
  const std::vector<uint8_t> b = CompressibleBytes(kFull, 2);
  const std::vector<uint8_t> small = CompressibleBytes(1000, 3);
  // Eight bytes longer than a full chunk, so chunks claiming 65537 or 65540 packed bytes really
  // have them. They must be refused for their length, not because the stored bytes run out.
  const std::vector<uint8_t> noise = NoiseBytes(kFull + 8, 4);
  const std::vector<uint8_t> packedSmall = Deflate(small);
  std::vector<uint8_t> badCheck = packedSmall;
  // The check value is the last four bytes of a zlib stream. With one bit of it flipped the data
  // still inflates to the right 1000 bytes, so only comparing the checksum finds the fault.
  badCheck.back() ^= 0x01;  // the stream's Adler-32
  // The low four bits of a zlib stream's first byte name the method and must be 8; here they are
  // 15.
  const std::vector<uint8_t> notZlib(200, 0xff);
  const std::span<const uint8_t> aSpan(a);

  std::vector<BadMember> cases;
  cases.push_back({"packed above 65536",
                   MemberBuilder().Compressed(a).Raw(kFull + 1, kFull, noise).Bytes(),
                   2 * kFull,
                   {}});
  cases.push_back({"unpacked above 65536",
                   MemberBuilder().Raw(packedSmall.size(), kFull + 1, packedSmall).Bytes(),
                   kFull + 1,
                   {}});
  // The chunk claims 5000 packed bytes, but the member ends after the 8-byte header and 100 bytes
  // of payload.
  cases.push_back({"packed past the member's stored bytes",
                   MemberBuilder().Raw(5000, 6000, std::span(noise).first(100)).Bytes(),
                   6000,
                   {}});
  // The first chunk already gives all 1000 bytes declared. The five bytes after it are too few for
  // another 8-byte header and must still fail the read.
  cases.push_back({"stored bytes end inside a chunk header",
                   Concat({MemberBuilder().Compressed(small).Bytes(), std::span(noise).first(5)}),
                   1000,
                   {}});
  cases.push_back(
      {"corrupt zlib check value", MemberBuilder().Raw(badCheck.size(), 1000, badCheck).Bytes(), 1000, {}});
  cases.push_back({"not zlib at all", MemberBuilder().Raw(200, 1000, notZlib).Bytes(), 1000, {}});
  // The stream holds 1000 bytes, so lengths of 1001 here and 999 in the next case miss it by one
  // on either side.
  cases.push_back({"chunk inflating short of its length",
                   MemberBuilder().Raw(packedSmall.size(), 1001, packedSmall).Bytes(),
                   1001,
                   {}});
  cases.push_back({"chunk inflating past its length",
                   MemberBuilder().Raw(packedSmall.size(), 999, packedSmall).Bytes(),
                   999,
                   {}});
  cases.push_back({"stored chunk of 65536 bytes claiming fewer",
                   MemberBuilder().Raw(kFull, 1000, std::span(noise).first(kFull)).Bytes(),
                   1000,
                   {}});
  // Both chunks inflate and their sum matches the declared 2000. The only fault is that a chunk
  // other than the last is shorter than 65536.
  cases.push_back(
      {"short chunk before the last", MemberBuilder().Compressed(small).Compressed(small).Bytes(), 2000, {}});
  {
    // The fault in the second half: the first half reads as it should.
    MemberBuilder builder;
    // These four chunks fill the first half with 262144 good bytes. Six reads of 40000 succeed;
    // the seventh, from 240000 to 264144, reaches into the bad half and must fail as a whole, its
    // good beginning included.
    for (int i = 0; i < 4; ++i) builder.Compressed(a);
    builder.Compressed(small).Compressed(small);
    cases.push_back({"short chunk before the last, second half", builder.Bytes(), 4 * kFull + 2000,
                     Concat({aSpan, aSpan, aSpan, aSpan})});
  }
  {
    const std::vector<uint8_t> whole = MemberBuilder().Compressed(a).Compressed(b).Compressed(small).Bytes();
    // The stream is still told the full stored length, while the file stops halfway through it.
    cases.push_back({"file ends inside the member", whole, 2 * kFull + 1000, {}, whole.size() / 2});
  }
  // The chunks are valid and sum to 66536 bytes. The size declared is one more here and one less
  // in the next case.
  cases.push_back({"chunks give fewer bytes than the size",
                   MemberBuilder().Compressed(a).Compressed(small).Bytes(),
                   kFull + 1001,
                   {}});
  cases.push_back({"chunks give more bytes than the size",
                   MemberBuilder().Compressed(a).Compressed(small).Bytes(),
                   kFull + 999,
                   {}});
  {
    MemberBuilder builder;
    // Four chunks already give the declared size, and their bytes are right. The read must fail
    // all the same, so the leftover fifth chunk has to be noticed before the first half is handed
    // out.
    for (int i = 0; i < 5; ++i) builder.Compressed(a);
    cases.push_back({"a chunk after the size is reached", builder.Bytes(), 4 * kFull, {}});
  }
  // The third chunk is refused on its lengths alone, possibly while workers are still inflating
  // the first two.
  cases.push_back({"refused chunk while another one inflates",
                   MemberBuilder().Compressed(a).Compressed(b).Raw(kFull + 4, kFull, noise).Bytes(),
                   3 * kFull,
                   {}});
  return cases;
}

TEST(DecompressStream, MalformedMembersFailTheReadWithoutWrongBytes) {
  for (const BadMember& c : BadMembers()) {
    SCOPED_TRACE(c.name);
    const MemberFile file(c.stored, c.fileBytes);
    StreamInPtr stream = OpenStream(file, c.stored.size(), c.size, nullptr);
    ASSERT_NE(stream, nullptr);

    uint64_t position = 0;
    bool failed = false;
    std::vector<uint8_t> piece;
    while (position < c.size && !failed) {
      // The 0xab filling tells bytes the read zeroed from bytes it never touched.
      piece.assign(std::min<uint64_t>(40000, c.size - position), 0xab);
      if (stream->Read(piece.data(), piece.size()) != 0) {
        failed = true;
        EXPECT_TRUE(std::all_of(piece.begin(), piece.end(), [](uint8_t v) { return v == 0; }));
        break;
      }
      // Stops the test before the comparison below could run past the end of `goodStart`. Where
      // that is empty, any successful read ends up here.
      ASSERT_LE(position + piece.size(), c.goodStart.size()) << "a read succeeded past the good bytes";
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), c.goodStart.begin() + position));
      position += piece.size();
    }
    // Catches a stream that delivered every declared byte without reporting the fault.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(stream->HasError());
    uint8_t after = 0xab;
    // The error lasts: a later read fails as well and zeroes its buffer instead of going on behind
    // the bad chunk.
    EXPECT_EQ(stream->Read(&after, 1), 1);
    EXPECT_EQ(after, 0);
  }
}

}  // namespace
}  // namespace qv::test
