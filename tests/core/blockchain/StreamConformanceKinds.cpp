// Runs the shared output-stream conformance suite over the block-chain output stream. (The input
// kind's content is always whole data areas, so its checks live in BlockChainStreamTest.cpp.)
#include "engine/core/blockchain/BlockChain.h"
#include "tests/core/blockchain/ChainTestSupport.h"
#include "tests/core/stream/conformance/StreamConformance.h"

namespace qv::test {
namespace {

// The bytes a chain output stream produced: the chain up to the stream's final position.
class ChainSink final : public StreamOutSink {
 public:
  explicit ChainSink(int sizeClass)
      : chain_(sizeClass), stream_(CreateBlockChainOutStream(sizeClass, chain_.Slot())) {}
  bool Valid() const { return stream_ != nullptr; }
  IStreamOut& Stream() override { return *stream_; }
  std::vector<uint8_t> Finish() override {
    const uint64_t size = stream_->Tell();
    stream_.reset();
    return ReadChain(chain_, size);
  }

 private:
  Chain chain_;
  StreamOutPtr stream_;
};

template <int SizeClass>
std::unique_ptr<StreamOutSink> MakeChainOut(const TempTestFolder&, size_t) {
  auto sink = std::make_unique<ChainSink>(SizeClass);
  if (!sink->Valid()) return nullptr;
  return sink;
}

INSTANTIATE_TEST_SUITE_P(BlockChain, StreamOutConformance,
                         testing::Values(StreamOutKind{"Class0", &MakeChainOut<0>},
                                         StreamOutKind{"Class4", &MakeChainOut<4>}),
                         StreamKindName<StreamOutKind>);

}  // namespace
}  // namespace qv::test
