// Bundles written by the writer and read back through the engine's reader, from every kind of
// stream a bundle is loaded from: memory, a loose file, and archive members stored plainly and
// compressed (which cannot seek, so the walk skips unread bytes by reading them).

#include <algorithm>
#include <functional>

#include "tests/resource/bundlefile/BundleTestSupport.h"
#include "tests/resource/files/FilesTestSupport.h"

namespace qv::test {
namespace {

using Embedded = std::vector<std::pair<std::string, std::string>>;

struct RoundTripCase {
  const char* what;
  std::string label;
  std::vector<std::string> folders;
  std::vector<std::string> members;
  Embedded embedded;
  std::vector<size_t> reads;  // per record, as ReadWholeBundle takes them
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

const std::vector<RoundTripCase>& Cases() {
  static const std::vector<RoundTripCase> cases = {
      {"empty bundle", "", {}, {}, {}, {}},
      {"everything, read fully",
       "Levels\\Arena",
       {"maps\\arena", "sounds/arena", ""},
       {"models\\hero.mdl", "textures\\sky.tex", "models\\hero.mdl", "Levels\\Arena"},
       {{"fx\\spark.fx", Pattern(700)}, {"text\\title.txt", "Arena"}, {"empty.bin", ""}},
       {}},
      {"records read partly, not at all and past their end",
       "partial",
       {},
       {"a.bin"},
       {{"a.bin", Pattern(300)},
        {"b.txt", "Arena"},
        {"c.bin", ""},
        {"d.bin", Pattern(20)},
        {"e.txt", "last"}},
       {10, 6, 0, 0, kReadAll}},
  };
  return cases;
}

Bytes Write(const RoundTripCase& c) {
  tools::BundleWriter writer;
  EXPECT_TRUE(writer.SetLabel(c.label));
  for (const std::string& folder : c.folders) EXPECT_TRUE(writer.AddFolder(folder)) << writer.Error();
  for (const std::string& member : c.members) EXPECT_TRUE(writer.AddMember(member)) << writer.Error();
  for (const auto& [name, bytes] : c.embedded) EXPECT_TRUE(writer.AddEmbedded(name, bytes)) << writer.Error();
  return BuildBundle(writer);
}

void ExpectReadsBack(const RoundTripCase& c, const ReadBundle& read) {
  ASSERT_TRUE(read.accepted) << read.error;
  EXPECT_EQ(read.walk, BundleWalk::kDone) << read.error;
  EXPECT_EQ(read.label, c.label);
  std::vector<std::string> folders = c.folders;
  for (std::string& folder : folders) std::replace(folder.begin(), folder.end(), '/', '\\');
  EXPECT_EQ(read.folders, folders);
  EXPECT_EQ(read.members, c.members);
  std::vector<ReadEmbedded> expected;
  for (size_t i = 0; i < c.embedded.size(); ++i) {
    const auto& [name, bytes] = c.embedded[i];
    const size_t want = i < c.reads.size() && c.reads[i] != kReadAll ? c.reads[i] : bytes.size();
    const bool pastEnd = want > bytes.size();
    // A read past the record fails and gives zeros only.
    expected.push_back(ReadEmbedded{name, static_cast<uint32_t>(bytes.size()),
                                    pastEnd ? std::string(want, '\0') : bytes.substr(0, want), pastEnd});
  }
  EXPECT_EQ(read.embedded, expected);
}

class BundleRoundTripTest : public FilesTest {
 protected:
  // Runs every case through a stream made by open (which gets the bundle's bytes).
  void RunCases(const char* kind, const std::function<IStreamIn*(size_t, const Bytes&)>& open) {
    for (size_t i = 0; i < Cases().size(); ++i) {
      const RoundTripCase& c = Cases()[i];
      SCOPED_TRACE(std::string(kind) + ": " + c.what);
      const Bytes bytes = Write(c);
      StreamInPtr stream(open(i, bytes));
      ASSERT_NE(stream, nullptr);
      ExpectReadsBack(c, ReadWholeBundle(*stream, c.reads));
    }
  }
};

TEST_F(BundleRoundTripTest, EveryStreamKindReadsWhatTheWriterWrote) {
  RunCases("memory", [](size_t, const Bytes& bytes) {
    return CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
  });

  // A bundle that does not start at position 0 of its stream.
  std::vector<Bytes> keep;
  RunCases("memory after a prefix", [&](size_t, const Bytes& bytes) {
    Bytes& prefixed = keep.emplace_back(Bytes{'p', 'r', 'e'});
    prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
    IStreamIn* stream = CreateMemoryStreamIn(prefixed.data(), static_cast<uint32_t>(prefixed.size()));
    stream->Seek(3);
    return stream;
  });

  RunCases("loose file", [&](size_t i, const Bytes& bytes) {
    const std::string name = "loose/case" + std::to_string(i) + ".bndl";
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    return OpenFileStreamIn(folder.Engine(name).c_str());
  });

  // Both archives hold every case; the one mounted last is searched first.
  for (const tools::MemberPacking packing :
       {tools::MemberPacking::kPlain, tools::MemberPacking::kCompressed}) {
    const bool compressed = packing == tools::MemberPacking::kCompressed;
    tools::ArchiveWriter writer;
    for (size_t i = 0; i < Cases().size(); ++i) {
      ASSERT_TRUE(
          writer.AddMember("bundles\\case" + std::to_string(i) + ".bndl", Write(Cases()[i]), packing));
    }
    const std::string archive = compressed ? "compressed.arch04" : "plain.arch04";
    ASSERT_TRUE(writer.Write(folder.Native(archive))) << writer.Error();
    ASSERT_NE(MountHere(archive), nullptr);
    RunCases(compressed ? "compressed archive member" : "plain archive member", [&](size_t i, const Bytes&) {
      IStreamIn* stream = files.OpenFile(("bundles\\case" + std::to_string(i) + ".bndl").c_str());
      EXPECT_TRUE(stream == nullptr || stream->CanSeek() == !compressed);
      return stream;
    });
  }
}

// A handler may seek inside its record's window where the bundle stream can seek, never outside
// it; where it cannot, the seek fails for that record alone.
TEST_F(BundleRoundTripTest, ARecordStreamSeeksOnlyInsideItsWindow) {
  tools::BundleWriter writer;
  ASSERT_TRUE(writer.AddEmbedded("first.bin", "0123456789"));
  ASSERT_TRUE(writer.AddEmbedded("second.bin", "next"));
  const Bytes bytes = BuildBundle(writer);

  tools::ArchiveWriter archive;
  ASSERT_TRUE(archive.AddMember("b.bndl", bytes, tools::MemberPacking::kCompressed));
  ASSERT_TRUE(archive.Write(folder.Native("b.arch04"))) << archive.Error();
  ASSERT_NE(MountHere("b.arch04"), nullptr);

  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "memory" : "compressed archive member");
    StreamInPtr stream(seekable ? CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()))
                                : files.OpenFile("b.bndl"));
    ASSERT_NE(stream, nullptr);
    BundleContents contents;
    std::string error;
    ASSERT_TRUE(ReadBundleContents(*stream, contents, error)) << error;
    std::vector<std::string> seen;
    const BundleWalk walk = ReadBundleEmbedded(
        *stream, contents,
        [&](const char* name, uint32_t size, IStreamIn& data) {
          char text[16] = {};
          if (std::string(name) == "first.bin") {
            EXPECT_EQ(data.CanSeek(), seekable);
            EXPECT_EQ(data.Seek(size + 1), 1);  // past the window: refused, and the error sticks
            EXPECT_EQ(data.Read(text, 1), 1);
            return true;
          }
          EXPECT_EQ(data.Read(text, 2), 0);
          EXPECT_EQ(data.Seek(1) == 0, seekable);
          if (seekable) {
            EXPECT_EQ(data.Read(text, 3), 0);
            EXPECT_EQ(data.Seek(size), 0);
            EXPECT_EQ(data.Read(text + 3, 1), 1);
          }
          seen.push_back(text);
          return true;
        },
        error);
    EXPECT_EQ(walk, BundleWalk::kDone) << error;
    EXPECT_EQ(seen, std::vector<std::string>{seekable ? "ext" : "ne"});
  }
}

// A visitor that answers false stops the walk after its record, with the stream at that record's
// end.
TEST_F(BundleRoundTripTest, AVisitorStopsTheWalk) {
  tools::BundleWriter writer;
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) ASSERT_TRUE(writer.AddEmbedded(name, Pattern(40)));
  const Bytes bytes = BuildBundle(writer);
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  BundleContents contents;
  std::string error;
  ASSERT_TRUE(ReadBundleContents(*stream, contents, error)) << error;
  std::vector<std::string> seen;
  const BundleWalk walk = ReadBundleEmbedded(
      *stream, contents,
      [&](const char* name, uint32_t, IStreamIn&) {
        seen.push_back(name);
        return seen.size() < 2;
      },
      error);
  EXPECT_EQ(walk, BundleWalk::kStopped);
  EXPECT_EQ(error, "");
  EXPECT_EQ(seen, (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_EQ(stream->Tell(), writer.Layout().embedded[2].recordOffset);
}

}  // namespace
}  // namespace qv::test
