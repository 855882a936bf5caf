// The behaviour every stream kind shares, as parameterised tests over a factory per kind.
//
// A test program checks its kinds by linking qv_stream_conformance and instantiating the suites:
//
//   INSTANTIATE_TEST_SUITE_P(Chain, StreamInConformance,
//                            testing::Values(StreamInKind{"BlockChain", &MakeChainIn}),
//                            StreamKindName<StreamInKind>);
//
// Input kinds give a stream over given bytes; output kinds give a sink that tells what bytes its
// stream produced. Files a kind needs go in the test's private folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "tests/core/platform/PlatformTestSupport.h"

namespace qv::test {

struct StreamInKind {
  const char* name;
  // A stream at position 0 whose content is exactly bytes (which outlive it); null on failure.
  StreamInPtr (*make)(const std::vector<uint8_t>& bytes, const TempTestFolder& folder);
};

class StreamOutSink {
 public:
  virtual ~StreamOutSink() = default;
  virtual IStreamOut& Stream() = 0;
  // Releases the stream and answers the bytes it produced.
  virtual std::vector<uint8_t> Finish() = 0;
};

struct StreamOutKind {
  const char* name;
  // Capacity: outputs of fixed size take at least this many bytes. Null on failure.
  std::unique_ptr<StreamOutSink> (*make)(const TempTestFolder& folder, size_t capacity);
};

// Test names show the kind's name rather than the bytes of its record.
inline void PrintTo(const StreamInKind& kind, std::ostream* os) { *os << kind.name; }
inline void PrintTo(const StreamOutKind& kind, std::ostream* os) { *os << kind.name; }

template <typename Kind>
std::string StreamKindName(const testing::TestParamInfo<Kind>& info) {
  return info.param.name;
}

class StreamInConformance : public testing::TestWithParam<StreamInKind> {
 protected:
  StreamInPtr Make(const std::vector<uint8_t>& bytes);

  TempTestFolder folder_;
  // Kept for the streams' lifetime.
  std::vector<std::vector<uint8_t>> contents_;
};

class StreamOutConformance : public testing::TestWithParam<StreamOutKind> {
 protected:
  std::unique_ptr<StreamOutSink> Make(size_t capacity);

  TempTestFolder folder_;
};

}  // namespace qv::test
