// Damaged prefab files: each is refused at load (or, for what only finalise can know, at finalise)
// with a reason, and nothing it made is left behind: no block (LeakSanitizer), no resource handle.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/prefab/PrefabTestSupport.h"
#include "tests/render/prefab/TrackedMemory.h"

namespace qv {
namespace {

using test::Lod;
using test::Part;
using tools::PrefabContent;
using tools::PrefabFileLayout;

// Two materials (raw data "wood.mat" + 4 zeros, "rust.mat" + 4 zeros), two children of two names,
// two part records with two children on the first, two further groups chained 0 -> 1.
PrefabContent Sound() {
  PrefabContent content;
  content.partKey = 5;
  content.geometry = test::TriangleGeometry(4, 2);
  content.materials = {"wood.mat", "rust.mat"};
  content.children.resize(2);
  content.children[0].prefab = "a.inst";
  content.children[1].prefab = "b.inst";
  // Four draws are shared out: part 0 draws 0 and 1, part 1 draws 2 and 3, and the further groups
  // draw 1 and 3 once more. A next-finer number counts in `groups` alone, so part 0 leads to
  // groups[0], then groups[1], which ends the chain.
  content.parts = {Part(1, 0, 2, 0), Part(2, 2, 2)};
  content.parts[0].childCount = 2;
  content.groups = {Lod(1, 1, 1), Lod(3, 1)};
  return content;
}

// Adds nothing to the fixture but a suite name. The base TearDown also checks that no prefab is
// still live, so a leak in a test below shows up there too.
class PrefabMalformedTest : public test::PrefabTest {};

TEST_F(PrefabMalformedTest, TheSoundFileLoads) { EXPECT_TRUE(Build(Sound())); }

// Damage is done to the laid-out file, after the header totals have been worked out from sound
// content, so a total and the records it describes can be made to disagree. Each case must fail,
// name its own reason and leave the counts as they were.
TEST_F(PrefabMalformedTest, DamagedFilesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::function<void(PrefabFileLayout&)> damage;
    const char* reason;  // a piece of the refusal's text
  };
  // Many values sit just past a limit. Part 1 moved to draw 3 with 2 draws ends at 5 of 4. The raw
  // data is 24 bytes, so 3 names run off its end, while 7 exceed 24 / 4 = 6 and are refused by the
  // count alone. The strings take 14 bytes, so 3 of them overrun the block and 15 cannot fit at
  // one byte each.
  const std::vector<Case> cases = {
      {"bad magic", [](PrefabFileLayout& l) { l.header.magic[0] = 'X'; }, "PRFB"},
      {"version 3", [](PrefabFileLayout& l) { l.header.version = 3; }, "PRFB"},
      {"string index = s", [](PrefabFileLayout& l) { l.instances[1].stringIndex = 2; }, "not a string"},
      {"part first + count > draw records", [](PrefabFileLayout& l) { l.parts[1].firstPart = 3; },
       "past the draw records"},
      {"further group past the draw records", [](PrefabFileLayout& l) { l.groups[1].partCount = 2; },
       "past the draw records"},
      {"a + b + c > count",
       [](PrefabFileLayout& l) {
         // Each run fits by itself in the part's 2 draws; only the sum, 3, is too large, so a
         // check of single runs would let this pass.
         l.parts[0].runA = 1;
         l.parts[0].runB = 1;
         l.parts[0].runC = 1;
       },
       "shadow runs"},
      {"part next = g", [](PrefabFileLayout& l) { l.parts[0].nextFiner = 2; }, "does not exist"},
      {"further next past g", [](PrefabFileLayout& l) { l.groups[0].nextFiner = 7; }, "does not exist"},
      {"next -2", [](PrefabFileLayout& l) { l.groups[1].nextFiner = 0xFFFFFFFEu; }, "does not exist"},
      {"finer cycle of two", [](PrefabFileLayout& l) { l.groups[1].nextFiner = 0; }, "cycle"},
      {"finer group of itself", [](PrefabFileLayout& l) { l.groups[1].nextFiner = 1; }, "cycle"},
      {"child range beyond i",
       [](PrefabFileLayout& l) {
         // Both numbers are within the 2 children when looked at alone, but 1 + 2 = 3 ends past
         // them.
         l.parts[1].firstChild = 1;
         l.parts[1].childCount = 2;
       },
       "child instances"},
      {"child range of a further group beyond i",
       [](PrefabFileLayout& l) {
         // Starts exactly at the end of the 2 children, where only an empty range would fit.
         l.groups[0].firstChild = 2;
         l.groups[0].childCount = 1;
       },
       "child instances"},
      {"last material name unterminated",
       [](PrefabFileLayout& l) { std::fill(l.raw.end() - 4, l.raw.end(), 'x'); }, "overruns the raw data"},
      {"more material names than the raw data holds", [](PrefabFileLayout& l) { l.header.materialCount = 3; },
       "overruns the raw data"},
      {"material count past a quarter of the raw bytes",
       [](PrefabFileLayout& l) { l.header.materialCount = 7; }, "material names"},
      {"a draw's material slot = m", [](PrefabFileLayout& l) { l.geometry.draws[3].materialSlot = 2; },
       "material slot"},
      {"more strings than the block holds", [](PrefabFileLayout& l) { l.header.stringCount = 3; },
       "overruns the string block"},
      {"string count past the string bytes", [](PrefabFileLayout& l) { l.header.stringCount = 15; },
       "more strings"},
      {"last string unterminated", [](PrefabFileLayout& l) { l.strings.back() = 'x'; },
       "overruns the string block"},
      {"instance count past the file", [](PrefabFileLayout& l) { l.header.instanceCount = 0x10000000; },
       "more than the file holds"},
      {"draw total past the file", [](PrefabFileLayout& l) { l.header.drawRecordTotal = 0x40000000; },
       "more than the file holds"},
      {"staging past the file", [](PrefabFileLayout& l) { l.header.stagingBytes = 0xFFFFFFF0u; },
       "more than the file holds"},
      {"raw bytes past the file", [](PrefabFileLayout& l) { l.header.rawBytes = 0x7FFFFFFF; },
       "more than the file holds"},
      {"an instance position of NaN",
       [](PrefabFileLayout& l) { l.instances[0].position[1] = std::numeric_limits<float>::quiet_NaN(); },
       "not finite"},
      {"an instance scale of infinity",
       [](PrefabFileLayout& l) { l.instances[1].scale = std::numeric_limits<float>::infinity(); },
       "not finite"},
      {"an instance distance of NaN",
       [](PrefabFileLayout& l) { l.instances[1].distance = std::numeric_limits<float>::quiet_NaN(); },
       "not finite"},
      {"a group distance of infinity",
       [](PrefabFileLayout& l) { l.parts[0].distance = std::numeric_limits<float>::infinity(); },
       "not a finite"},
      {"a fade factor of NaN",
       [](PrefabFileLayout& l) { l.groups[1].fadeStart = std::numeric_limits<float>::quiet_NaN(); },
       "not a finite"},
      {"a draw's layout beyond the chunk's", [](PrefabFileLayout& l) { l.geometry.draws[0].layoutIndex = 1; },
       "layout"},
      {"an index beyond its draw's vertices", [](PrefabFileLayout& l) { l.geometry.indices[2] = 3; },
       "indices"},
  };
  // The sound file registers its parts and children first, so the damaged ones add no entry to
  // the named-instance table and every block a load takes must come back.
  ASSERT_TRUE(LoadBytes(tools::WritePrefab(Sound())));
  // Taken after the sound load, so that whatever the first load sets up for good is part of the
  // baseline.
  const size_t handles = CountResourceHandles();
  for (const Case& c : cases) {
    // A fresh layout for each case keeps one case's damage out of the next.
    PrefabFileLayout layout = tools::LayoutPrefab(Sound());
    c.damage(layout);
    const std::vector<uint8_t> bytes = tools::WritePrefabLayout(layout);
    // Declared outside the inner block so that it outlives the override and can still be asked for
    // its count afterwards.
    test::TrackedMemory memory;
    const char* why = nullptr;
    {
      // Covers the load only. The pointer LoadBytes returns is a temporary that dies within the
      // statement below, so even a prefab loaded by mistake is freed while the override still
      // stands.
      ScopedEngineMemoryOverride tracked(&memory);
      EXPECT_FALSE(LoadBytes(bytes, &why)) << c.name;
    }
    // Must stop the test here: the next check builds a std::string from `why`, which is undefined
    // for null.
    ASSERT_NE(why, nullptr) << c.name;
    // Matching the text proves that the intended check refused the file and not another one that
    // happened to trip first.
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos)
        << c.name << ": refused with \"" << why << '"';
    EXPECT_EQ(memory.Outstanding(), 0u) << c.name;
    EXPECT_EQ(CPrefabData::CountLive(), 0u) << c.name;
    EXPECT_EQ(CountResourceHandles(), handles) << c.name;
  }
}

// Each round lets one more allocation through than the round before, until the load succeeds, so
// each allocation of the load gets its turn to be the one that fails.
TEST_F(PrefabMalformedTest, AnAllocationThatFailsAtAnyStepFailsTheLoadAndGivesBackTheRest) {
  const std::vector<uint8_t> bytes = tools::WritePrefab(Sound());
  ASSERT_TRUE(LoadBytes(bytes));  // the pool and the table's entries exist
  bool loaded = false;
  int n = 0;
  // The limit of 32 ends the loop if the load never succeeds; the check after the loop then
  // reports it.
  for (; !loaded && n < 32; ++n) {
    test::TrackedMemory memory;
    memory.FailAfter(n);
    const char* why = nullptr;
    {
      ScopedEngineMemoryOverride tracked(&memory);
      // Declared after the override, hence destroyed before it: a prefab that did load gives its
      // blocks back to the memory they came from.
      test::PrefabPtr prefab = LoadBytes(bytes, &why);
      loaded = prefab != nullptr;
      if (!loaded) {
        ASSERT_NE(why, nullptr) << "allocation " << n;
        EXPECT_NE(std::string(why).find("out of memory"), std::string::npos)
            << "allocation " << n << ": " << why;
      }
    }
    // Holds for the last round too, where the load succeeded and the prefab has just been freed.
    EXPECT_EQ(memory.Outstanding(), 0u) << "allocation " << n << " failed";
  }
  EXPECT_TRUE(loaded) << "the load takes fewer than 32 allocations";
  // The increment also runs after the successful round. With three allocations, n = 0, 1 and 2
  // fail, n = 3 loads, and the loop leaves n at 4.
  EXPECT_GE(n, 4) << "the two blocks and the group array failed in turn before the load went through";
  EXPECT_EQ(CPrefabData::CountLive(), 0u);
}

TEST_F(PrefabMalformedTest, EveryCutOfTheFileIsRefused) {
  const std::vector<uint8_t> bytes = tools::WritePrefab(Sound());
  // Runs from the empty file to one byte short of the whole. The reason is not compared, as it
  // depends on which part the cut falls in.
  for (size_t length = 0; length < bytes.size(); ++length) {
    const char* why = nullptr;
    EXPECT_FALSE(
        LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)), &why))
        << "cut at " << length << " of " << bytes.size();
  }
  // The whole file loads, so it was the cut that made the others fail.
  EXPECT_TRUE(LoadBytes(bytes));
}

TEST_F(PrefabMalformedTest, MoreGroupsThanSixteenBitIndicesNameAreRefused) {
  // Two part slots and 65,534 further groups make 65,536 groups: the last index would be 0xFFFF,
  // which means "none".
  PrefabContent content = Sound();
  // The new groups have no finer group and draw record 0, and part 0's next-finer number 0 still
  // names one of them, so the number of groups is all that is wrong with this content.
  content.groups.assign(0xFFFF - 1, Lod(0, 1));
  const char* why = nullptr;
  EXPECT_FALSE(LoadBytes(tools::WritePrefab(content), &why));
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("too many"), std::string::npos) << why;
  // One group fewer makes 2 + 65,533 = 65,535, whose last index is 0xFFFE, just below the value
  // for "none".
  content.groups.pop_back();
  EXPECT_TRUE(LoadBytes(tools::WritePrefab(content))) << "65,535 groups fit";
}

TEST_F(PrefabMalformedTest, APrefabPlacingItselfIsRefusedAtFinalise) {
  // The handle table's sameness: the name in another case is the same resource.
  for (const char* childName : {"prefabs\\self.inst", "PREFABS\\Self.INST"}) {
    PrefabContent content = Sound();
    // Child 0 keeps its sound name, so the prefab has an ordinary child as well as the one that
    // names itself.
    content.children[1].prefab = childName;
    const size_t handles = CountResourceHandles();
    const char* why = nullptr;
    test::PrefabPtr loaded = LoadBytes(tools::WritePrefab(content), &why);
    ASSERT_TRUE(loaded) << "only finalise knows the prefab's name";
    // release() hands the prefab over for good: Finalize must free it on failure, as no pointer is
    // kept here. The live count in TearDown would show one left behind.
    EXPECT_FALSE(CPrefabData::Finalize(loaded.release(), "prefabs\\self.inst", &why)) << childName;
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find("places itself"), std::string::npos) << why;
    EXPECT_EQ(CountResourceHandles(), handles) << "every lookup was given back";
  }
  // Through the resource manager: the handle ends failed, with no data.
  PrefabContent content = Sound();
  content.children[0].prefab = "loop.inst";
  WritePrefabFile("loop.inst", content);
  ResourceHandle* handle = Lock("loop.inst");
  Settle();
  // Being loaded only says that the request has been dealt with. A failed resource answers true
  // here as well, so the flag and the missing data tell the outcome.
  EXPECT_TRUE(handle->IsLoaded());
  EXPECT_NE(handle->GetFlags() & ResourceHandle::kFailed, 0);
  EXPECT_EQ(GetLoadedPrefab(handle), nullptr);
}

TEST_F(PrefabMalformedTest, ADeviceThatRefusesTheGeometryFailsFinaliseAndGivesEverythingBack) {
  const size_t handles = CountResourceHandles();
  test::PrefabPtr loaded = LoadBytes(tools::WritePrefab(Sound()));
  ASSERT_TRUE(loaded);
  devicekit::null::INullControl* control = GetNullDeviceControl();
  ASSERT_NE(control, nullptr);
  // Set only after the load, so the device itself and the loaded prefab exist and just the
  // resources made in finalise are refused.
  control->Script().resourceCreatesAllowed = 0;
  const char* why = nullptr;
  EXPECT_FALSE(CPrefabData::Finalize(loaded.release(), "prefabs\\refused.inst", &why));
  // Put back before the first ASSERT, which may leave the test early; TearDown then finds the
  // device working normally.
  control->Script().resourceCreatesAllowed = 0xFFFFFFFFu;
  ASSERT_NE(why, nullptr);
  EXPECT_NE(std::string(why).find("device"), std::string::npos) << why;
  EXPECT_EQ(CountResourceHandles(), handles) << "materials and children were given back";
}

}  // namespace
}  // namespace qv
