// World geometry descriptions: what a model line becomes, and the refused lines with the line
// number and reason a content author needs.
#include <gtest/gtest.h>

#include <string>

#include "tools/worldgeo/WorldGeoDescription.h"

namespace qv::tools {
namespace {

// Parses description text into a WorldPhysicsDesc and checks what a good text yields and how a bad
// one is turned down. A box or ramp line becomes one model with its polygons and a box body, whose
// half sizes and centre come from the two corners. Comments and blank lines make no model, but a
// blank line still counts in the reported line number. In the refused cases the result holds no
// models, even when an earlier line was good.
TEST(WorldGeoDescription, ModelLinesBecomeNamedModelsWithABoxBodyOverTheirBounds) {
  WorldPhysicsDesc desc;
  std::string error;
  ASSERT_TRUE(ParseWorldGeoDescription("# arena\n"
                                       "box ground static -10 -4 -10 10 0 10  # the slab\n"
                                       "\n"
                                       "ramp slope 0 0 2 6 3 4\n",
                                       desc, error))
      << error;
  ASSERT_EQ(desc.models.size(), 2u);
  const WorldModelDesc& ground = desc.models[0];
  EXPECT_EQ(ground.name, "ground");
  EXPECT_EQ(ground.flags, 1u);
  EXPECT_EQ(ground.polygons.size(), 6u);
  // BoxShape takes half sizes: y runs from -4 to 0, which gives a half size of 2 and a centre at
  // -2.
  EXPECT_EQ(ground.shape, BoxShape(Vec3{10, 2, 10}));
  EXPECT_EQ(ground.shapeTransform.position.x, 0.0f);
  EXPECT_EQ(ground.shapeTransform.position.y, -2.0f);
  EXPECT_EQ(ground.shapeTransform.position.z, 0.0f);

  const WorldModelDesc& slope = desc.models[1];
  EXPECT_EQ(slope.flags, 0u);
  // A ramp is a wedge with five faces, but its body is still the full box: z from 2 to 4 gives a
  // half size of 1 and a centre at 3.
  EXPECT_EQ(slope.polygons.size(), 5u);
  EXPECT_EQ(slope.shape, BoxShape(Vec3{3, 1.5f, 1}));
  EXPECT_EQ(slope.shapeTransform.position.x, 3.0f);
  EXPECT_EQ(slope.shapeTransform.position.y, 1.5f);
  EXPECT_EQ(slope.shapeTransform.position.z, 3.0f);
}

TEST(WorldGeoDescription, RefusesBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Corners that are equal on an axis are refused like swapped ones. The last message has no line
  // number because the fault lies in the text as a whole.
  const Case cases[] = {
      {"sphere ball 0 0 0 1 1 1", "line 1: unknown model kind \"sphere\""},
      {"box a 0 0 0 1 1", "line 1: box needs NAME [static] X0 Y0 Z0 X1 Y1 Z1"},
      {"box a static 0 0 0 1 1 1 1", "line 1: box needs NAME"},
      {"box", "line 1: box needs NAME"},
      {"\nbox a 0 0 0 1 nan 1", "line 2: \"nan\" is not a finite number"},
      {"box a 0 0 0 1 0 1", "line 1: the first corner must be below the second on every axis"},
      {"ramp a 2 0 0 1 1 1", "line 1: the first corner must be below"},
      {"box a 0 0 0 1 1 1\nbox a 2 2 2 3 3 3", "line 2: a second model named \"a\""},
      {"# nothing\n", "the description has no world model"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WorldPhysicsDesc desc;
    std::string error;
    EXPECT_FALSE(ParseWorldGeoDescription(c.text, desc, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_TRUE(desc.models.empty());
  }
}

}  // namespace
}  // namespace qv::tools
