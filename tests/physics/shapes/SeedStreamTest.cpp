// The writer's sample streams (the fuzz seeds): each loads or is refused as it says, and a
// stream that loads is read to its last byte as the shape its type id names.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/physics/shapes/ShapeTestSupport.h"
#include "tools/physics/ShapeStreamSeeds.h"

namespace qv {
namespace {

TEST(SeedStreamTest, EverySampleRoundTripsThroughTheReaders) {
  std::set<uint32_t> typesLoaded;
  for (const tools::ShapeStreamSeed& seed : tools::ShapeStreamSeeds()) {
    SCOPED_TRACE(seed.name);
    StreamInPtr stream = test::StreamOver(seed.bytes);
    if (seed.shapeSet) {
      CShapeSet set;
      EXPECT_EQ(set.Load(*stream), seed.loads);
      if (seed.loads) {
        EXPECT_EQ(stream->Tell(), seed.bytes.size());
      }
      continue;
    }
    ShapeRef shape(CreateShapeFromStream(*stream));
    EXPECT_EQ(static_cast<bool>(shape), seed.loads) << LastShapeError();
    if (!shape) continue;
    uint32_t type = 0;
    std::memcpy(&type, seed.bytes.data(), 4);
    EXPECT_EQ(shape->GetType(), type);
    EXPECT_EQ(stream->Tell(), seed.bytes.size());
    typesLoaded.insert(type);
  }
  EXPECT_EQ(typesLoaded, (std::set<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
}

}  // namespace
}  // namespace qv
