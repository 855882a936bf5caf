// Runs the conformance suite over every stream kind of the engine core's stream folder.

#include <atomic>
#include <string>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "tests/core/stream/conformance/StreamConformance.h"

namespace qv::test {
namespace {

// All stems share one counter, so the names may run in0.bin, archive1.bin, out2.bin. No name comes
// twice within a process, which lets one test make several streams in its folder.
std::string NextName(const char* stem) {
  static std::atomic<int> counter{0};
  return std::string(stem) + std::to_string(counter++) + ".bin";
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The stream gets the address of the bytes, which have to stay in place while it is in use; the
// fixture's stored copy sees to that. For an empty vector the address may be null, with size 0.
StreamInPtr MakeMemoryIn(const std::vector<uint8_t>& bytes, const TempTestFolder&) {
  return StreamInPtr(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

StreamInPtr MakeFileIn(const std::vector<uint8_t>& bytes, const TempTestFolder& folder) {
  const std::string name = NextName("in");
  folder.WriteFile(name, AsText(bytes));
  return StreamInPtr(OpenFileStreamIn(folder.Engine(name).c_str()));
}

// The window sits between bytes of other members, which it must never show.
StreamInPtr MakeSubRangeIn(const std::vector<uint8_t>& bytes, const TempTestFolder& folder) {
  // With 100 bytes of content the file is 37 + 100 + 23 = 160 bytes long and the window covers
  // offsets 37 to 136. A read that strays to either side picks up 0xee.
  constexpr size_t kBefore = 37;
  const std::string name = NextName("archive");
  folder.WriteFile(name, std::string(kBefore, '\xee') + AsText(bytes) + std::string(23, '\xee'));
  auto* file = new CArchiveFile;
  // CArchiveFile answers true for success, unlike the streams, whose Seek answers 0. The file is
  // placed at the window's start before the stream is made over it.
  if (!file->Open(folder.Engine(name).c_str()) || !file->Seek(kBefore)) {
    delete file;
    return nullptr;
  }
  IStreamIn* stream = CreateSubRangeStream(file, kBefore, bytes.size(), nullptr);
  // Once a stream exists it holds the file, so the file is deleted here only when none was made.
  if (stream == nullptr) delete file;
  return StreamInPtr(stream);
}

INSTANTIATE_TEST_SUITE_P(Core, StreamInConformance,
                         testing::Values(StreamInKind{"Memory", &MakeMemoryIn},
                                         StreamInKind{"File", &MakeFileIn},
                                         StreamInKind{"SubRange", &MakeSubRangeIn}),
                         StreamKindName<StreamInKind>);

// The order of the members matters: stream_ is created over buffer_'s storage, so buffer_ must be
// declared first. It is then also destroyed last, after the stream.
class MemorySink final : public StreamOutSink {
 public:
  explicit MemorySink(size_t capacity)
      : buffer_(capacity), stream_(CreateMemoryOutStream(buffer_.data(), capacity)) {}
  bool Valid() const { return stream_ != nullptr; }
  IStreamOut& Stream() override { return *stream_; }
  std::vector<uint8_t> Finish() override {
    // Tell has to be read before the stream is released. The resize cuts the buffer from its full
    // capacity to the bytes written. Stream() must not be called after this, as stream_ is null.
    buffer_.resize(stream_->Tell());
    stream_.reset();
    return buffer_;
  }

 private:
  std::vector<uint8_t> buffer_;
  StreamOutPtr stream_;
};

class FileSink final : public StreamOutSink {
 public:
  // Keeps only a reference to the folder, which therefore has to outlive the sink; the test
  // fixture owns it.
  FileSink(const TempTestFolder& folder, IStreamOut* (*open)(const char*))
      : folder_(folder), name_(NextName("out")) {
    stream_.reset(open(folder.Engine(name_).c_str()));
  }
  bool Valid() const { return stream_ != nullptr; }
  IStreamOut& Stream() override { return *stream_; }
  std::vector<uint8_t> Finish() override {
    // Releasing comes before reading: a buffered kind still holds bytes until then, and an atomic
    // kind has not yet put its file under the final name.
    stream_.reset();
    const std::string text = folder_.ReadFile(name_);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

 private:
  const TempTestFolder& folder_;
  std::string name_;
  StreamOutPtr stream_;
};

// Valid is not part of StreamOutSink, so it is asked here while the concrete type is known. The
// tests then get null instead of a sink whose Stream would dereference a null pointer.
template <typename Sink>
std::unique_ptr<StreamOutSink> Checked(std::unique_ptr<Sink> sink) {
  if (!sink->Valid()) return nullptr;
  return sink;
}

std::unique_ptr<StreamOutSink> MakeMemoryOut(const TempTestFolder&, size_t capacity) {
  return Checked(std::make_unique<MemorySink>(capacity));
}

// The factory is a plain function pointer and can carry no state, so the open function is a
// template argument. The capacity goes unused because a file grows as needed.
template <IStreamOut* (*Open)(const char*)>
std::unique_ptr<StreamOutSink> MakeFileOut(const TempTestFolder& folder, size_t) {
  return Checked(std::make_unique<FileSink>(folder, Open));
}

IStreamOut* OpenPlain(const char* path) { return OpenFileOutStream(path, false); }
// NextName gives a fresh name, so there is nothing to append to and Tell starts at 0 as the suite
// expects.
IStreamOut* OpenAppend(const char* path) { return OpenFileOutStream(path, true); }
IStreamOut* OpenBuffered(const char* path) { return CreateFileOutStream(path, 4096); }
// Sixteen bytes are fewer than most pieces the suite writes, so small and large writes mix around
// a buffer that fills quickly.
IStreamOut* OpenSmallBuffered(const char* path) { return CreateFileOutStream(path, 16); }
IStreamOut* OpenUnbuffered(const char* path) { return CreateFileOutStream(path, 0); }
IStreamOut* OpenBufferedAtomic(const char* path) { return CreateFileOutStreamAtomic(path, 4096); }

INSTANTIATE_TEST_SUITE_P(Core, StreamOutConformance,
                         testing::Values(StreamOutKind{"Memory", &MakeMemoryOut},
                                         StreamOutKind{"File", &MakeFileOut<OpenPlain>},
                                         StreamOutKind{"FileAppend", &MakeFileOut<OpenAppend>},
                                         StreamOutKind{"FileAtomic", &MakeFileOut<OpenFileOutStreamAtomic>},
                                         StreamOutKind{"Buffered", &MakeFileOut<OpenBuffered>},
                                         StreamOutKind{"BufferedSmall", &MakeFileOut<OpenSmallBuffered>},
                                         StreamOutKind{"BufferedNone", &MakeFileOut<OpenUnbuffered>},
                                         StreamOutKind{"BufferedAtomic", &MakeFileOut<OpenBufferedAtomic>}),
                         StreamKindName<StreamOutKind>);

}  // namespace
}  // namespace qv::test
