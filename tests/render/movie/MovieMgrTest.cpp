// The movie manager over the null device, with the ring in single-thread mode (posted work runs
// at once) and a stand-in for the resource manager whose resources arrive when a test says.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/movie/MovieInstance.h"
#include "engine/render/movie/MovieUpdate.h"
#include "engine/render/movie/ZTMovieMgr.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"
#include "tests/render/movie/FakeMovieResources.h"
#include "tests/render/movie/MovieFixture.h"
#include "tools/video/VidWriter.h"

namespace qv::test {
namespace {

// Runs the movie manager on one thread through opening, playback, volume, device loss and shared
// players. A test opens movies by name, delivers their bytes with resources.Arrive, then moves the
// manual clock and calls UpdateOpenMovies to advance the picture. The picture is judged by
// following the device's update log back to a readable system-memory texture and comparing that
// with planes computed by formula. Each test must release the references it took, because TearDown
// counts leftover resource handles. ClipVid encodes the clip once and hands out copies.
std::vector<uint8_t> ClipVid() {
  static const std::vector<uint8_t> vid = tools::WriteVidMemory(tools::EncodeClip({}));
  return vid;
}

class MovieMgrTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.created);
    ASSERT_TRUE(StartMovieManager());
    movies.SetResourceSource(&resources);
  }
  void TearDown() override {
    movies.SetResourceSource(nullptr);
    // The device member is destroyed after TearDown, so the manager's handlers are taken off the
    // list first.
    SetDeviceResourceHandlers(DeviceResourceList::kMovies, {});
    EXPECT_EQ(CountResourceHandles(), 0u) << "a movie kept its resource handle";
  }
  // The downcast relies on the manager's movies being CMovieInstance objects; it reaches the
  // decoder and system textures that IRenderMovie does not offer.
  CMoviePlayer* Player(IRenderMovie* movie) { return static_cast<CMovieInstance*>(movie)->GetPlayer(); }
  // What a default-pool plane texture holds: the device does not let it be read, so this reads
  // the system-memory texture that the last update of it (in the device's log) copied from.
  std::vector<uint8_t> Shown(IRenderMovie* movie, uint32_t plane, uint32_t width, uint32_t height) {
    // Later log entries overwrite earlier ones, so the map ends with the latest source for each
    // target. It is a member because a call for one plane also reads the updates of the others,
    // which later calls need.
    auto* control = devicekit::null::GetControl(GetRenderDevice().GetDevice());
    for (devicekit::null::Call& call : control->TakeLog()) {
      if (call.kind == devicekit::null::CallKind::UpdateTexture) updates_[call.object2] = call.object;
    }
    // Both sides of the comparison go through IResource before becoming void pointers, since
    // another base of the same object could have a different address.
    const void* target = static_cast<const devicekit::IResource*>(movie->GetPlaneTexture(plane));
    auto found = updates_.find(target);
    if (target == nullptr || found == updates_.end()) return {};
    // The source may be in either of the player's two texture sets. ReadL8 reads it as it is now,
    // not as it was at the copy, so the result holds only while that set has not been refilled.
    for (uint32_t set = 0; set < 2; ++set) {
      devicekit::ITexture* system = Player(movie)->GetSystemTexture(set, plane);
      if (static_cast<const devicekit::IResource*>(system) == found->second) return ReadL8(system, width, height);
    }
    return {};
  }
  // Plane 2 is luma at the full 32x16; planes 0 and 1 are U and V at 16x8, and plane 3 is alpha.
  std::vector<uint8_t> Y(IRenderMovie* movie) { return Shown(movie, 2, 32, 16); }
  std::map<const void*, const void*> updates_;

  ManualClock clock;
  NullMovieDevice device;
  CZTMovieMgr& movies = GetMovieMgr();
  FakeResources resources;
};

TEST_F(MovieMgrTest, AMovieOpenedBeforeItsResourceStartsWhenItArrives) {
  IRenderMovie* early = movies.OpenMovie("movies\\intro.vid", 0);
  IRenderMovie* broken = movies.OpenMovie("movies\\broken.vid", 0);
  ASSERT_NE(early, nullptr);
  MovieDimensions size;
  MovieDimensions buffer;
  // GetMovieSize returns 1 while a movie has not started and 0 once its sizes are known.
  EXPECT_EQ(movies.GetMovieSize(early, &size, &buffer), 1);
  EXPECT_EQ(early->GetPlaneTexture(2), nullptr);

  ASSERT_TRUE(resources.Arrive("movies\\intro.vid", ClipVid()));
  // The same clip is stamped version 6, which the loader refuses, so this movie stays unstarted to
  // the end.
  ASSERT_FALSE(resources.Arrive("movies\\broken.vid", tools::WriteVidMemory(tools::EncodeClip({}), 6)));
  ASSERT_EQ(movies.GetMovieSize(early, &size, &buffer), 0);
  EXPECT_EQ(size.width, 32u);
  EXPECT_EQ(size.height, 16u);
  EXPECT_EQ(buffer.width, 32u);
  EXPECT_EQ(buffer.height, 16u);
  EXPECT_EQ(Y(early), ExpectedPlane(32, 16, 0, ExpectedY)) << "the first frame is uploaded at open";
  EXPECT_EQ(Shown(early, 0, 16, 8), ExpectedPlane(16, 8, 0, ExpectedU));
  EXPECT_EQ(Shown(early, 1, 16, 8), ExpectedPlane(16, 8, 0, ExpectedV));
  EXPECT_EQ(early->GetPlaneTexture(3), nullptr) << "the clip has no alpha plane";
  EXPECT_EQ(movies.GetMovieSize(broken, &size, &buffer), 1) << "a refused version keeps no handle";

  // Once the resource is there a new movie of it opens at once; lookups find the earliest.
  IRenderMovie* late = movies.OpenMovie("movies\\intro.vid", 0);
  EXPECT_EQ(movies.GetMovieSize(late, &size, &buffer), 0);
  // The upper-case spelling must still match, and with two movies of this name open the earlier
  // one wins.
  IRenderMovie* found = movies.FindMovie("MOVIES\\INTRO.VID");
  EXPECT_EQ(found, early);
  EXPECT_EQ(movies.FindMovie("movies\\other.vid"), nullptr);
  // Four releases cover three movies: FindMovie added a reference to early, so early is released
  // twice.
  for (IRenderMovie* movie : {early, broken, late, found}) movie->Release();
}

TEST_F(MovieMgrTest, PlayOnceFinishesOnItsLastFrameLoopingNever) {
  IRenderMovie* once = movies.OpenMovie("movies\\once.vid", kMoviePlayOnce);
  IRenderMovie* looping = movies.OpenMovie("movies\\loop.vid", 0);
  ASSERT_TRUE(resources.Arrive("movies\\once.vid", ClipVid()));
  ASSERT_TRUE(resources.Arrive("movies\\loop.vid", ClipVid()));
  // The open showed frame 1; each 40 ms turn shows the next.
  for (uint32_t turn = 1; turn <= 12; ++turn) {
    SCOPED_TRACE(turn);
    EXPECT_FALSE(movies.IsMovieFinished(once));
    clock.now += 0.040;
    UpdateOpenMovies();
    EXPECT_EQ(Y(looping), ExpectedPlane(32, 16, turn % 4, ExpectedY));
    EXPECT_FALSE(movies.IsMovieFinished(looping));
    // By turn 3 the play-once movie has shown its last frame, so the unfinished check at the top
    // of another turn would fail.
    if (turn == 3) break;
  }
  EXPECT_TRUE(movies.IsMovieFinished(once));
  EXPECT_EQ(Y(once), ExpectedPlane(32, 16, 3, ExpectedY)) << "the last frame was shown";
  // The position is the end of the shown frame: four frames of 40 ms give 160, and the first frame
  // alone gives 40.
  EXPECT_EQ(movies.GetMoviePositionMs(once), 160u);
  // Eight turns take the looping movie through its four frames twice more, past the end where a
  // play-once movie stops.
  for (int turn = 0; turn < 8; ++turn) {
    clock.now += 0.040;
    UpdateOpenMovies();
    EXPECT_FALSE(movies.IsMovieFinished(looping));
  }
  EXPECT_TRUE(movies.IsMovieFinished(once));

  movies.RestartAllMovies();
  EXPECT_FALSE(movies.IsMovieFinished(once));
  // Restarting puts the finished movie back on its first frame at once, without waiting for an
  // update.
  EXPECT_EQ(movies.GetMoviePositionMs(once), 40u);
  once->Release();
  looping->Release();
}

TEST_F(MovieMgrTest, PausedMoviesHoldTheirFrame) {
  IRenderMovie* paused = movies.OpenMovie("movies\\paused.vid", kMovieStartPaused);
  ASSERT_TRUE(resources.Arrive("movies\\paused.vid", ClipVid()));
  // One second is 25 frame times, enough to expose a pause that let the clock run on.
  clock.now += 1.0;
  UpdateOpenMovies();
  EXPECT_EQ(Y(paused), ExpectedPlane(32, 16, 0, ExpectedY));
  // Zero resumes. The update that follows comes with no clock movement, so frame 0 must stay; only
  // the next 40 ms brings frame 1.
  movies.PauseMovie(paused, 0);
  UpdateOpenMovies();
  EXPECT_EQ(Y(paused), ExpectedPlane(32, 16, 0, ExpectedY)) << "the paused second did not count";
  clock.now += 0.040;
  UpdateOpenMovies();
  EXPECT_EQ(Y(paused), ExpectedPlane(32, 16, 1, ExpectedY));
  paused->Release();
}

TEST_F(MovieMgrTest, VolumeReachesTheFiveSoundTracks) {
  IRenderMovie* first = movies.OpenMovie("movies\\a.vid", 0);
  IRenderMovie* second = movies.OpenMovie("movies\\b.vid", 0);
  ASSERT_TRUE(resources.Arrive("movies\\a.vid", ClipVid()));
  ASSERT_TRUE(resources.Arrive("movies\\b.vid", ClipVid()));
  struct Row {
    float volume;
    uint32_t expected;
  };
  // Volume is clamped to 0..1 and scaled by 32768: 0.25 gives 8192, 2.0 is held to 32768 and -1.0
  // to 0.
  for (const Row& row : {Row{0.5f, 16384}, Row{1.0f, 32768}, Row{0.25f, 8192}, Row{0.0f, 0}, Row{2.0f, 32768},
                         Row{-1.0f, 0}}) {
    SCOPED_TRACE(row.volume);
    movies.SetMovieVolume(first, row.volume);
    for (uint32_t track = 0; track < 5; ++track) EXPECT_EQ(Player(first)->Decoder().GetVolume(track), row.expected);
    EXPECT_EQ(Player(first)->Decoder().GetVolume(5), 32768u) << "track 5 is not the movies'";
  }
  // The last row left the first movie at 0, so reading 32768 from it shows that the call for all
  // movies reached it.
  movies.SetAllMoviesVolume(1.0f);
  for (IRenderMovie* movie : {first, second}) {
    for (uint32_t track = 0; track < 5; ++track) EXPECT_EQ(Player(movie)->Decoder().GetVolume(track), 32768u);
  }
  first->Release();
  second->Release();
}

TEST_F(MovieMgrTest, DeviceLossReleasesOnlyTheDefaultPoolTextures) {
  IRenderMovie* movie = movies.OpenMovie("movies\\intro.vid", 0);
  ASSERT_TRUE(resources.Arrive("movies\\intro.vid", ClipVid()));
  clock.now += 0.040;
  UpdateOpenMovies();
  const DeviceResourceHandlers& handlers = GetDeviceResourceHandlers(DeviceResourceList::kMovies);
  ASSERT_NE(handlers.release, nullptr);
  // The handlers are called directly, so the device itself is not reset here.
  handlers.release();
  for (uint32_t plane = 0; plane < 4; ++plane) EXPECT_EQ(movie->GetPlaneTexture(plane), nullptr) << plane;
  // Both system-memory sets must survive, since they are what the new default-pool textures are
  // filled from. Only three planes are checked because the clip has no alpha.
  for (uint32_t set = 0; set < 2; ++set) {
    for (uint32_t plane = 0; plane < 3; ++plane) {
      devicekit::ITexture* system = Player(movie)->GetSystemTexture(set, plane);
      ASSERT_NE(system, nullptr) << set << " " << plane;
      EXPECT_EQ(system->GetPool(), devicekit::Pool::SystemMem);
    }
  }
  ASSERT_TRUE(handlers.restore());
  ASSERT_NE(movie->GetPlaneTexture(2), nullptr);
  EXPECT_EQ(static_cast<devicekit::ITexture*>(movie->GetPlaneTexture(2))->GetPool(), devicekit::Pool::Default);
  EXPECT_EQ(Y(movie), ExpectedPlane(32, 16, 1, ExpectedY)) << "the current frame again";
  // Playback goes on from the restored frame: one more 40 ms step shows frame 2, with nothing
  // skipped or repeated.
  clock.now += 0.040;
  UpdateOpenMovies();
  EXPECT_EQ(Y(movie), ExpectedPlane(32, 16, 2, ExpectedY));
  movie->Release();
}

// A texture user may hold a movie's player after the movie has closed: its default-pool planes
// must still go before a device reset (which fails while any lives) and come back after it.
TEST_F(MovieMgrTest, APlayerHeldPastItsMovieGoesAlongWithADeviceReset) {
  IRenderMovie* movie = movies.OpenMovie("movies\\intro.vid", 0);
  ASSERT_TRUE(resources.Arrive("movies\\intro.vid", ClipVid()));
  // GetMoviePlayer hands over a reference of its own, which keeps the player alive after the
  // movie's release below and is given back at the end.
  IRenderMoviePlayer* player = movies.GetMoviePlayer(movie);
  movie->Release();
  ASSERT_NE(player->GetPlaneTexture(2), nullptr);

  // The order matters: the planes go at the loss, the reset is then possible, and OnResetDevice
  // creates them again.
  GetRenderDevice().OnLostDevice();
  EXPECT_EQ(player->GetPlaneTexture(2), nullptr);
  ASSERT_TRUE(GetRenderDevice().ResetSamePresentation()) << "a plane texture outlived the reset's release";
  GetRenderDevice().OnResetDevice();
  ASSERT_NE(player->GetPlaneTexture(2), nullptr);
  EXPECT_EQ(static_cast<devicekit::ITexture*>(player->GetPlaneTexture(2))->GetPool(), devicekit::Pool::Default);
  player->Release();
}

TEST_F(MovieMgrTest, PlayersOfNamedMoviesAndNullArguments) {
  // No movie of this name is open, so this call opens one and leaves it holding a reference that
  // the test must drop through FindMovie's pointer.
  IRenderMoviePlayer* player = movies.OpenMoviePlayer("movies\\intro.vid", 0);
  ASSERT_NE(player, nullptr);
  IRenderMovie* movie = movies.FindMovie("movies\\intro.vid");
  ASSERT_NE(movie, nullptr);
  IRenderMoviePlayer* again = movies.OpenMoviePlayer("movies\\intro.vid", 0);
  EXPECT_EQ(again, player) << "the open movie's player";
  // The player was handed out before its resource came, and the same object must gain its planes
  // on arrival.
  ASSERT_TRUE(resources.Arrive("movies\\intro.vid", ClipVid()));
  EXPECT_NE(player->GetPlaneTexture(2), nullptr);
  player->Release();
  again->Release();
  movie->Release();  // the find's
  movie->Release();  // the one OpenMoviePlayer's new movie kept

  EXPECT_EQ(movies.OpenMovie(nullptr, 0), nullptr);
  EXPECT_EQ(movies.OpenMovie("", 0), nullptr);
  EXPECT_EQ(movies.GetMovieSize(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(movies.GetMoviePositionMs(nullptr), 0u);
  EXPECT_FALSE(movies.IsMovieFinished(nullptr));
  // These three return nothing to check; they pass by coming back from a null movie.
  movies.PauseMovie(nullptr, 1);
  movies.RestartMovie(nullptr);
  movies.SetMovieVolume(nullptr, 1.0f);
  EXPECT_STREQ(movies.GetClassName(), "CZTMovieMgr");
}

}  // namespace
}  // namespace qv::test
