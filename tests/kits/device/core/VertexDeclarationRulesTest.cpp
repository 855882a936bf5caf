// The checks a vertex declaration passes.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "kits/device/core/VertexDeclarationRules.h"

namespace devicekit {
namespace {

using namespace decltype_;
using namespace declusage;

// Runs ValidateVertexElements over lists of vertex elements and compares its verdict and element
// count, then checks the sizes VertexElementSize gives. The table keeps its lists without an end
// marker. The parameterized test copies a list, appends kDeclEnd and passes only a pointer, so the
// marker is what tells the validator where to stop.
struct DeclarationCase {
  const char* name;
  std::vector<VertexElement> elements;  // the end marker is appended
  HResult expected;
  uint32_t count;
};

void PrintTo(const DeclarationCase& c, std::ostream* os) { *os << c.name; }

class DeclarationTable : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTable, AcceptsOrRefuses) {
  std::vector<VertexElement> elements = GetParam().elements;
  elements.push_back(kDeclEnd);
  uint32_t count = 0xFFFF;
  EXPECT_EQ(ValidateVertexElements(elements.data(), &count), GetParam().expected);
  // The count is compared only for accepted lists; for refused ones the table's 0 is just a
  // filler.
  if (GetParam().expected == kOk) {
    EXPECT_EQ(count, GetParam().count);
  }
}

// Usage and usage index together must be unique, even across streams; unused elements are exempt
// but still counted. Offsets must be multiples of 4, and an element must end within 64K: 65524 +
// 16 = 65540 exceeds 65536.
const DeclarationCase kDeclarationCases[] = {
    {"EmptyList", {}, kOk, 0},
    {"TwoStreams",
     {{0, 0, kFloat3, 0, kPosition, 0},
      {0, 12, decltype_::kColor, 0, declusage::kColor, 0},
      {1, 0, kFloat2, 0, kTexCoord, 0}},
     kOk,
     3},
    {"SameSemanticTwice",
     {{0, 0, kFloat3, 0, kPosition, 0}, {1, 0, kFloat3, 0, kPosition, 0}},
     kErrInvalidCall,
     0},
    {"SameUsageOtherIndex", {{0, 0, kFloat2, 0, kTexCoord, 0}, {0, 8, kFloat2, 0, kTexCoord, 1}}, kOk, 2},
    {"UnusedElementsTakeNoSemantic",
     {{0, 0, kFloat3, 0, kPosition, 0}, {0, 12, kUnused, 0, kPosition, 0}, {0, 12, kUnused, 0, kPosition, 0}},
     kOk,
     3},
    {"Stream15", {{15, 0, kFloat1, 0, kTexCoord, 0}}, kOk, 1},
    {"Stream16", {{16, 0, kFloat1, 0, kTexCoord, 0}}, kErrInvalidCall, 0},
    {"UnknownType", {{0, 0, 18, 0, kTexCoord, 0}}, kErrInvalidCall, 0},
    {"TessellationMethod", {{0, 0, kFloat3, 1, kPosition, 0}}, kErrInvalidCall, 0},
    {"UnknownUsage", {{0, 0, kFloat3, 0, 14, 0}}, kErrInvalidCall, 0},
    {"UsageIndex16", {{0, 0, kFloat3, 0, kTexCoord, 16}}, kErrInvalidCall, 0},
    {"OffsetNotAligned", {{0, 2, kShort2, 0, kTexCoord, 0}}, kErrInvalidCall, 0},
    {"ElementPast64K", {{0, 65524, kFloat4, 0, kTexCoord, 0}}, kErrInvalidCall, 0},
};

// GoogleTest builds test names from these case names, so a new case needs a name of its own
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, DeclarationTable, ::testing::ValuesIn(kDeclarationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VertexDeclarationRules, ElementCountLimitAndNullList) {
  // 64 distinct semantics: usages 0-3 with indices 0-15.
  std::vector<VertexElement> elements;
  for (uint8_t i = 0; i < kMaxVertexElements; ++i) {
    // Element 17, for example, becomes usage 1 with index 1. All of them sit at offset 0, so
    // overlapping elements are accepted.
    elements.push_back({0, 0, kFloat1, 0, static_cast<uint8_t>(i / 16), static_cast<uint8_t>(i % 16)});
  }
  elements.push_back(kDeclEnd);
  uint32_t count = 0;
  EXPECT_EQ(ValidateVertexElements(elements.data(), &count), kOk);
  EXPECT_EQ(count, kMaxVertexElements);
  // This overwrites the end marker with a 65th element. Usage 4 with index 0 is not taken yet, so
  // only the count can cause the refusal.
  elements.back() = {0, 0, kFloat1, 0, 4, 0};
  elements.push_back(kDeclEnd);
  EXPECT_EQ(ValidateVertexElements(elements.data(), &count), kErrInvalidCall);
  EXPECT_EQ(ValidateVertexElements(nullptr, &count), kErrInvalidCall);
}

TEST(VertexDeclarationRules, ElementSizes) {
  // kColor needs its namespace because both decltype_ and declusage define it and both are opened
  // above.
  const std::pair<uint8_t, uint32_t> sizes[] = {
      {kFloat1, 4},  {kFloat2, 8}, {kFloat3, 12}, {kFloat4, 16},   {decltype_::kColor, 4}, {kShort2, 4},
      {kShort2N, 4}, {kDec3N, 4},  {kShort4, 8},  {kFloat16x2, 4}, {kFloat16x4, 8},        {kUnused, 0}};
  for (const auto& [type, size] : sizes) EXPECT_EQ(VertexElementSize(type), size) << int{type};
}

}  // namespace
}  // namespace devicekit
