// Paths of the engine's own resources: each kind's folder, a backslash, the file name; a path
// that does not fit is not handed out cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/resource/files/EngineResourcePath.h"

namespace qv::test {
namespace {

TEST(EngineResourcePath, KindsFolderThenBackslashThenName) {
  const struct {
    uint32_t kind;
    const char* name;
    const char* expected;
  } cases[] = {
      {0, "a.mat", "materials\\0dev\\engine\\a.mat"},
      {1, "a.mat", "materials\\0dev\\engine\\a.mat"},
      {2, "DrawPrim.fxo", "shaders\\internal\\DrawPrim.fxo"},
      {3, "default.mdl", "internal\\engine\\default.mdl"},
      {4, "default.mdl", "internal\\engine\\default.mdl"},
      {0xFFFFFFFFu, "x", "internal\\engine\\x"},
      {3, nullptr, "internal\\engine\\"},
  };
  for (const auto& c : cases) {
    char buffer[260];
    const int written = FormatEngineResourcePath(c.kind, c.name, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, c.expected) << c.kind;
    EXPECT_EQ(written, static_cast<int>(std::strlen(c.expected))) << c.kind;
  }
}

TEST(EngineResourcePath, APathThatDoesNotFitIsRefusedWhole) {
  // "internal\engine\default.mdl" is 27 characters: 28 bytes hold it, 27 do not.
  char exact[28];
  EXPECT_EQ(FormatEngineResourcePath(3, "default.mdl", exact, sizeof(exact)), 27);
  EXPECT_STREQ(exact, "internal\\engine\\default.mdl");
  char shorter[27];
  std::memset(shorter, 'x', sizeof(shorter));
  EXPECT_EQ(FormatEngineResourcePath(3, "default.mdl", shorter, sizeof(shorter)), -1);
  EXPECT_STREQ(shorter, "");
  const std::string longName(400, 'n');
  char buffer[260];
  EXPECT_EQ(FormatEngineResourcePath(3, longName.c_str(), buffer, sizeof(buffer)), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FormatEngineResourcePath(3, "x", nullptr, 10), -1);
  EXPECT_EQ(FormatEngineResourcePath(3, "x", buffer, 0), -1);
}

}  // namespace
}  // namespace qv::test
