// CZTCursor over a fake cursor system: the display count, what reaches the system and when,
// handles, centring, confinement, and cursor files loaded through the file manager.

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "engine/core/platform/Platform.h"
#include "engine/input/cursor/ZTCursor.h"
#include "engine/resource/files/FileMgr.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/input/cursor/CursorPictures.h"
#include "tests/input/cursor/FakeCursorSystem.h"
#include "tools/archive/ArchiveWriter.h"

namespace qv::test {
namespace {

// Members are built in declaration order and destroyed in reverse, so the service is made after
// the fake system and file manager it takes and is gone before them.
class CursorServiceTest : public testing::Test {
 protected:
  FakeCursorSystem system;
  CFileMgr files;
  CZTCursor cursor{system, files};
};

struct ModeCase {
  const char* name;
  std::vector<std::pair<uint32_t, bool>> calls;  // (mode, force)
  std::vector<bool> visibility;                  // every request that reached the system
  int32_t count;
  uint32_t storedMode;
};

// The count starts at 0 and moves by one per request, and each request carries whether the new
// count is at least 0. Three forced shows take it to 3. A hide then steps 2, 1, 0, -1 and sends
// true, true, true, false. Without force a mode equal to the stored one is ignored. With force at
// least one step is made, even when the cursor is already in the wanted state.
TEST_F(CursorServiceTest, ModesMoveTheDisplayCountAndCallTheSystemOnlyWhenNeeded) {
  const bool T = true, F = false;
  const ModeCase cases[] = {
      {"the stored mode without force", {{1, F}}, {}, 0, 1},
      {"forced show asks once more", {{1, T}}, {T}, 1, 1},
      {"hide", {{0, F}}, {F}, -1, 0},
      {"hide twice without force", {{0, F}, {0, F}}, {F}, -1, 0},
      {"forced hide while hidden asks once more", {{0, F}, {0, T}}, {F, F}, -2, 0},
      {"hide after three forced shows loops down past 0", {{1, T}, {1, T}, {1, T}, {0, F}}, {T, T, T, T, T, T, F}, -1, 0},
      {"show after three hides loops up to 0", {{0, F}, {0, T}, {0, T}, {1, F}}, {F, F, F, F, F, T}, 0, 1},
      {"other modes are stored and change nothing", {{7, F}, {7, T}}, {}, 0, 7},
      {"show from another mode", {{0, F}, {7, F}, {1, F}}, {F, T}, 0, 1},
  };
  // A new fake and service for each case, so each count starts at 0 and each log starts empty.
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCursorSystem fake;
    CZTCursor subject(fake, files);
    for (const auto& [mode, force] : c.calls) EXPECT_EQ(subject.SetCursorMode(mode, force), kCursorOk);
    EXPECT_EQ(fake.visibility, c.visibility);
    EXPECT_EQ(subject.DisplayCount(), c.count);
    // 99 is no case's stored mode, so a call that wrote nothing would fail the comparison.
    uint32_t mode = 99;
    EXPECT_EQ(subject.GetCursorMode(&mode), kCursorOk);
    EXPECT_EQ(mode, c.storedMode);
  }
}

// A refresh acts like a forced set of the stored mode: the hide brings the count to -1, and the
// refresh sends a second false and brings it to -2.
TEST_F(CursorServiceTest, EveryModeIsSupportedAndRefreshAppliesTheStoredOne) {
  for (uint32_t mode : {0u, 1u, 2u, 0xffffffffu}) EXPECT_EQ(cursor.IsCursorModeSupported(mode), kCursorYes);
  ASSERT_EQ(cursor.SetCursorMode(0, false), kCursorOk);
  EXPECT_EQ(cursor.RefreshCursorMode(), kCursorOk);
  EXPECT_EQ(system.visibility, (std::vector<bool>{false, false}));
  EXPECT_EQ(cursor.DisplayCount(), -2);
}

// Loading changes only the stored mode. The count stays at -1 from the hide until
// RefreshCursorMode applies mode 1 and steps it up to 0.
TEST_F(CursorServiceTest, LoadingTheArrowStoresModeOneWithoutApplyingIt) {
  ASSERT_EQ(cursor.SetCursorMode(0, false), kCursorOk);
  HENGINECURSOR arrow = nullptr;
  ASSERT_EQ(cursor.LoadArrowCursor(&arrow), kCursorOk);
  ASSERT_NE(arrow, nullptr);
  uint32_t mode = 0;
  cursor.GetCursorMode(&mode);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(system.visibility, std::vector<bool>{false});
  // The stored mode is now 1, so asking for 1 again does nothing though the cursor is hidden.
  cursor.SetCursorMode(1, false);
  EXPECT_EQ(system.visibility, std::vector<bool>{false});
  cursor.RefreshCursorMode();
  EXPECT_EQ(cursor.DisplayCount(), 0);

  EXPECT_EQ(cursor.SetCursor(arrow), kCursorOk);
  // The fake returns the address of its own counter as the arrow, so this shows that the handle
  // was turned back into the system's pointer.
  EXPECT_EQ(system.current, &system.created);
  EXPECT_EQ(cursor.FreeCursor(arrow), kCursorOk);
  EXPECT_EQ(system.freed, 1);
}

TEST_F(CursorServiceTest, NullAndEmptyHandlesAndFailedLoads) {
  EXPECT_EQ(cursor.SetCursor(nullptr), kCursorInvalidArgument);
  // A block with no system cursor in it. The service refuses both to set and to free it, so it
  // still belongs to the test, which deletes it.
  EngineCursorBlock* empty = new EngineCursorBlock{};
  EXPECT_EQ(cursor.SetCursor(empty), kCursorInvalidArgument);
  EXPECT_EQ(system.current, nullptr);
  EXPECT_EQ(cursor.FreeCursor(empty), kCursorInvalidArgument);  // not one the service made
  delete empty;
  // Null is accepted here as nothing to free, while SetCursor treats it as an invalid argument.
  EXPECT_EQ(cursor.FreeCursor(nullptr), kCursorOk);
  EXPECT_EQ(system.freed, 0);

  system.failCreate = true;
  // The handle starts as a non-null value, so the null check below proves that a failed load
  // clears the output.
  HENGINECURSOR handle = reinterpret_cast<HENGINECURSOR>(&system);
  EXPECT_EQ(cursor.LoadArrowCursor(&handle), kCursorFailed);
  EXPECT_EQ(handle, nullptr);
}

// Handles are only the service's own: one already given back (or never made) is refused without
// being touched, so a second free or a late SetCursor cannot reach freed memory.
TEST_F(CursorServiceTest, HandlesGivenBackAreRefused) {
  HENGINECURSOR arrow = nullptr;
  ASSERT_EQ(cursor.LoadArrowCursor(&arrow), kCursorOk);
  ASSERT_EQ(cursor.SetCursor(arrow), kCursorOk);
  EXPECT_EQ(cursor.FreeCursor(arrow), kCursorOk);  // the current cursor
  EXPECT_EQ(cursor.SetCursor(arrow), kCursorInvalidArgument);
  EXPECT_EQ(cursor.FreeCursor(arrow), kCursorInvalidArgument);
  EXPECT_EQ(system.freed, 1);

  // This block holds a non-null system pointer, so an emptiness check alone would let it through;
  // it has to be refused because the service did not make it.
  EngineCursorBlock foreign{&system};
  EXPECT_EQ(cursor.SetCursor(&foreign), kCursorInvalidArgument);
  EXPECT_EQ(cursor.FreeCursor(&foreign), kCursorInvalidArgument);
  EXPECT_EQ(system.freed, 1);
  // Freeing the current cursor sent no SetCursor to the system, so the fake still holds the
  // pointer from the one accepted call.
  EXPECT_EQ(system.current, &system.created);
}

// The fake's client area is 321 by 201 at (100, 50). Halving gives 160 and 100 with the fractions
// dropped, so the target is (260, 150).
TEST_F(CursorServiceTest, CentresOnTheClientAreaRoundingHalvesDown) {
  EXPECT_EQ(cursor.CenterCursor(), kCursorOk);
  ASSERT_EQ(system.warps.size(), 1u);
  EXPECT_EQ(system.warps[0], std::make_pair(100 + 160, 50 + 100));
  // Without a client area the call still reports success but moves nothing, so the number of warps
  // stays at 1.
  system.hasWindow = false;
  EXPECT_EQ(cursor.CenterCursor(), kCursorOk);
  EXPECT_EQ(system.warps.size(), 1u);
}

// The second call finds the same rectangle already in force and does not set it again, but capture
// is requested both times.
TEST_F(CursorServiceTest, ClippingSetsTheConfinementOnlyWhenItChanges) {
  EXPECT_EQ(cursor.ClipCursorToWindow(true), kCursorOk);
  EXPECT_EQ(cursor.ClipCursorToWindow(true), kCursorOk);
  EXPECT_EQ(system.confinementSets, 1);
  // Right and bottom are the origin plus the size less one: 100 + 321 - 1 = 420 and 50 + 201 - 1 =
  // 250.
  EXPECT_EQ(system.confinement, (CursorRect{100, 50, 100 + 320, 50 + 200}));
  EXPECT_EQ(system.captures, (std::vector<bool>{true, true}));

  // The rectangle is worked out again at each call. With the new origin it spans 10 to 330,
  // differs from the one in force and is set a second time.
  system.x = 10;  // the window moved
  cursor.ClipCursorToWindow(true);
  EXPECT_EQ(system.confinementSets, 2);
  EXPECT_EQ(system.confinement, (CursorRect{10, 50, 10 + 320, 50 + 200}));

  EXPECT_EQ(cursor.ClipCursorToWindow(false), kCursorOk);
  EXPECT_FALSE(system.confinement.has_value());
  EXPECT_EQ(system.confinementReleases, 1);
  EXPECT_EQ(system.captures.back(), false);

  cursor.ClipCursorToWindow(true);  // released, so set again
  EXPECT_EQ(system.confinementSets, 3);
}

// Counts files and folders at every depth. A folder that does not exist counts as 0.
size_t EntriesIn(const std::string& folder) {
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) return 0;
  size_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    ++n;
  }
  return n;
}

TEST_F(CursorServiceTest, LoadsCursorFilesFromArchivesAndLooseFilesInMemory) {
  TempTestFolder folder;
  const tools::CursorPicture picture = MakePicture({0xff0000, 0x00ff00});
  const std::vector<uint8_t> archived = CursorFile(BitmapEntry(picture, 4), 3, 1);
  // An animated cursor with a single frame, whose hotspot (7, 2) is the one the load must report.
  const std::vector<uint8_t> loose = tools::WriteAnimatedCursor({CursorFile(PngEntry(picture), 7, 2)});
  tools::ArchiveWriter writer;
  ASSERT_TRUE(writer.AddMember("cursors\\pointer.cur", archived, tools::MemberPacking::kCompressed));
  // The explicit length of 6 keeps the zero bytes; taken as a C string, the literal would end at
  // its first byte.
  ASSERT_TRUE(writer.AddMember("cursors\\broken.cur", std::string_view("\0\0\2\0\0\0", 6)));
  ASSERT_TRUE(writer.Write(folder.Native("cursors.arch04"))) << writer.Error();
  folder.WriteFile("loose/cursors/busy.ani", std::string(loose.begin(), loose.end()));
  InvalidatePathCache();
  ASSERT_NE(files.Mount(folder.Engine("cursors.arch04").c_str()), nullptr);
  ASSERT_NE(files.Mount(folder.Engine("loose").c_str()), nullptr);

  char temp[4096] = {};
  ASSERT_TRUE(GetTempFolder(temp, sizeof temp));
  // Counted before the first load, so that the comparison after the loop shows whether loading
  // left anything behind in the temporary folder.
  const size_t tempEntries = EntriesIn(temp);

  struct Load {
    const char* path;
    int32_t result;
    uint32_t hotspotX, hotspotY;
  };
  // The busy.ani path differs from the file on disk in case and in its separators, and must still
  // be found. The last path climbs out of the mounted folder to the archive file, which does exist
  // on disk, and must fail.
  const Load loads[] = {
      {"cursors\\pointer.cur", kCursorOk, 3, 1},
      {"CURSORS/busy.ani", kCursorOk, 7, 2},
      {"cursors\\broken.cur", kCursorFailed, 0, 0},
      {"cursors\\missing.cur", kCursorFailed, 0, 0},
      {"..\\cursors.arch04", kCursorFailed, 0, 0},
  };
  for (const Load& load : loads) {
    SCOPED_TRACE(load.path);
    // Each load starts from stored mode 0, so a success must be what makes it 1 and a failure must
    // leave it at 0.
    cursor.SetCursorMode(0, false);
    // Cleared so that the picture of an earlier load cannot satisfy the checks of this one.
    system.lastImage = {};
    HENGINECURSOR handle = reinterpret_cast<HENGINECURSOR>(&system);
    EXPECT_EQ(cursor.LoadCursorFile(load.path, &handle), load.result);
    uint32_t mode = 9;
    cursor.GetCursorMode(&mode);
    if (load.result != kCursorOk) {
      EXPECT_EQ(handle, nullptr);
      EXPECT_EQ(mode, 0u);
      continue;
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(system.lastImage.rgba, picture.rgba);
    EXPECT_EQ(system.lastImage.hotspotX, load.hotspotX);
    EXPECT_EQ(system.lastImage.hotspotY, load.hotspotY);
    EXPECT_EQ(cursor.FreeCursor(handle), kCursorOk);
  }
  EXPECT_EQ(EntriesIn(temp), tempEntries) << "no temporary copy is made";
  HENGINECURSOR ignored = nullptr;
  // A null path counts as a failed load, but a null output pointer is an invalid argument even
  // when the file exists.
  EXPECT_EQ(cursor.LoadCursorFile(nullptr, &ignored), kCursorFailed);
  EXPECT_EQ(cursor.LoadCursorFile("cursors\\pointer.cur", nullptr), kCursorInvalidArgument);
}

// Fetches the service by interface name instead of building it. The class name check would catch
// another implementation registered under the same name.
TEST(CursorRegistrationTest, TheServiceIsRegistered) {
  TInterfaceHolder<IEngineCursor> registered(kEngineCursorInterfaceName);
  ASSERT_TRUE(registered);
  EXPECT_STREQ(registered->GetClassName(), "CZTCursor");
}

}  // namespace
}  // namespace qv::test
