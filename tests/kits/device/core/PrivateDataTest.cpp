// The private data a resource keeps: copies keyed by Guid.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kits/device/core/PrivateData.h"

namespace devicekit {
namespace {

const Guid kMarker{0x0A6B4738, 0x61B6, 0x48D8, {0x9C, 0xBC, 0x35, 0xD1, 0x63, 0x11, 0xF7, 0x60}};
// Differs from kMarker in the last byte only.
const Guid kOther{0x0A6B4738, 0x61B6, 0x48D8, {0x9C, 0xBC, 0x35, 0xD1, 0x63, 0x11, 0xF7, 0x61}};

enum class Op { Set, Get, Free };

struct Step {
  const char* what;
  Op op;
  const Guid* key;
  std::vector<uint8_t> bytes;  // Set: the value
  uint32_t room;               // Get: the room offered
  HResult expected;
  uint32_t sizeOut;          // Get: the size answered
  std::vector<uint8_t> out;  // Get: the bytes copied out (the rest of the room stays 0xEE)
};

// One store taken through a sequence; each step's result and output against the table.
TEST(PrivateData, SequenceOfOperations) {
  const Step steps[] = {
      {"get before any set", Op::Get, &kMarker, {}, 4, kErrNotFound, 4, {}},
      {"set 4 bytes", Op::Set, &kMarker, {1, 0, 0, 0}, 0, kOk, 0, {}},
      {"get them", Op::Get, &kMarker, {}, 4, kOk, 4, {1, 0, 0, 0}},
      {"other key is separate", Op::Get, &kOther, {}, 4, kErrNotFound, 4, {}},
      {"set other", Op::Set, &kOther, {7, 7}, 0, kOk, 0, {}},
      {"replace with 6 bytes", Op::Set, &kMarker, {1, 2, 3, 4, 5, 6}, 0, kOk, 0, {}},
      {"too little room: size, nothing copied", Op::Get, &kMarker, {}, 4, kErrInvalidCall, 6, {}},
      {"more room than needed", Op::Get, &kMarker, {}, 8, kOk, 6, {1, 2, 3, 4, 5, 6}},
      {"free", Op::Free, &kMarker, {}, 0, kOk, 0, {}},
      {"free again", Op::Free, &kMarker, {}, 0, kErrNotFound, 0, {}},
      {"gone", Op::Get, &kMarker, {}, 8, kErrNotFound, 8, {}},
      {"other kept", Op::Get, &kOther, {}, 2, kOk, 2, {7, 7}},
  };
  PrivateDataStore store;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.op == Op::Set) {
      EXPECT_EQ(store.Set(*step.key, step.bytes.data(), static_cast<uint32_t>(step.bytes.size()), 0),
                step.expected);
    } else if (step.op == Op::Free) {
      EXPECT_EQ(store.Free(*step.key), step.expected);
    } else {
      std::vector<uint8_t> room(step.room, 0xEE);
      uint32_t size = step.room;
      EXPECT_EQ(store.Get(*step.key, room.data(), &size), step.expected);
      EXPECT_EQ(size, step.sizeOut);
      std::vector<uint8_t> expected = step.out;
      expected.resize(step.room, 0xEE);
      EXPECT_EQ(room, expected);
    }
  }
}

TEST(PrivateData, ValueIsACopyAndBadArgumentsAreRefused) {
  PrivateDataStore store;
  uint32_t source = 7;
  ASSERT_EQ(store.Set(kMarker, &source, 4, 0), kOk);
  source = 8;
  uint32_t value = 0;
  uint32_t size = 4;
  ASSERT_EQ(store.Get(kMarker, &value, &size), kOk);
  EXPECT_EQ(value, 7u);
  // Null data asks the size only.
  size = 0;
  EXPECT_EQ(store.Get(kMarker, nullptr, &size), kOk);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(store.Get(kMarker, &value, nullptr), kErrInvalidCall);
  EXPECT_EQ(store.Set(kOther, &source, 4, 1), kErrInvalidCall);  // values that are objects are not kept
  EXPECT_EQ(store.Set(kOther, nullptr, 4, 0), kErrInvalidCall);
  EXPECT_EQ(store.Set(kOther, nullptr, 0, 0), kOk);  // an empty value
  size = 4;
  EXPECT_EQ(store.Get(kOther, &value, &size), kOk);
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace devicekit
