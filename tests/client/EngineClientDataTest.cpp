// The engine client's data slots through the registered table: queries, console values, time,
// compression, the settings writer, the world name and message-write objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/client/ClientWorld.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/net/compress/ICompress.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/client/ClientFakes.h"
#include "tests/world/manager/WorldFakes.h"

namespace qv::test {
namespace {

// Tests move time by adding to ManualClock::ms, so frame times come out as exact numbers instead
// of depending on how fast the machine runs.
ClientClock TestClock() { return ManualClock::Clock(); }

// Create looks this class up by the same name, so the two strings must stay equal.
GameObjectClassDescriptor ThingDescriptor() { return DescriptorFor<FakeInstance>("Thing"); }

// Callback for the box and sphere queries. `user` must point to a vector of CEngineObject*, since
// the cast checks nothing. Objects are appended in the order the query reports them, so an object
// reported twice would show up twice.
void Collect(CEngineObject* object, void* user) {
  static_cast<std::vector<CEngineObject*>*>(user)->push_back(object);
}

// A private folder removed with everything in it.
class TempFolder {
 public:
  // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a writable
  // array and not a pointer to a literal.
  TempFolder() {
    char pattern[] = "/tmp/qv-client-data-XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  // The files go first because rmdir removes only an empty folder. A listed file that was never
  // written just makes std::remove fail, and that result is ignored.
  ~TempFolder() {
    for (const std::string& file : files_) std::remove(file.c_str());
    rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  // Creates nothing: it records the full path for the destructor and returns it. A file written in
  // the folder under a name not asked for here would keep rmdir from removing the folder.
  std::string File(const char* name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

class EngineClientDataTest : public ::testing::Test {
 protected:
  EngineClientDataTest() {
    // The shell holds a pointer to the fixture's single descriptor, so the class count must be 1,
    // and both are set before Init runs.
    fakes_.module.shell.classes = &descriptor_;
    fakes_.module.shell.classCount = 1;
    services_ = fakes_.Services();
    // Objects made by Create and the spatial queries meet in this world, which belongs to the
    // fixture and is passed by address.
    services_.world = &world_;
    client_ = std::make_unique<CZTClient>(services_, TestClock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init({}), 0);
    engine_ = holder_.GetInterface();
  }
  // Also runs after a test that has already called Terminate itself, so a second Terminate has to
  // be harmless.
  ~EngineClientDataTest() override { client_->Terminate(); }

  // Goes through the engine table for both the class lookup and the creation, as a game module
  // would. The caller checks the result for null.
  CEngineObject* Create(const Vec3& position) {
    ObjectCreateParams params;
    params.objectClass = engine_->FindClass("Thing");
    params.position = position;
    params.engineFlags = kEngineFlagInTree1;
    return engine_->CreateGameObject(&params);
  }

  // Members are destroyed in reverse order, so the descriptor, the fakes and the world, which the
  // client is given by pointer, must stay declared above client_.
  GameObjectClassDescriptor descriptor_ = ThingDescriptor();
  FakeServices fakes_;
  CClientWorld world_;
  ClientServices services_;
  ICommandLineArgsCommonImp args_;
  std::unique_ptr<CZTClient> client_;
  TInterfaceHolder<IEngineClient> holder_{kEngineClientInterfaceName};
  IEngineClient* engine_ = nullptr;
};

TEST_F(EngineClientDataTest, ConsoleSettersCreateValuesOnTheClientsState) {
  CConsoleState& state = client_->GetConsoleState();
  EXPECT_EQ(engine_->SetConsoleVarFloat("Game.Speed", 2.5f), 0);
  EXPECT_EQ(engine_->SetConsoleVarString("Game.Team", "Red"), 0);
  // One string carries two commands: the semicolon separates them and the plus sign before the
  // second is dropped, so the values are found below as "Game.Lives" and "Game.Mode".
  EXPECT_EQ(engine_->ExecuteConsoleCommand("Game.Lives 3; +Game.Mode duel"), 0);
  // Names are matched without regard to letter case: "game.speed" yields the very record that
  // "Game.Speed" created, which the pointer comparison against the client's state confirms.
  CConsoleValue* speed = engine_->FindConsoleVar("game.speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed, state.FindValue("Game.Speed"));
  EXPECT_EQ(engine_->GetConsoleVarFloat(speed), 2.5f);
  EXPECT_STREQ(engine_->GetConsoleVarString(engine_->FindConsoleVar("Game.Team")), "Red");
  EXPECT_EQ(engine_->GetConsoleVarFloat2(engine_->FindConsoleVar("Game.Lives")), 3.0f);
  EXPECT_STREQ(engine_->GetConsoleVarString(engine_->FindConsoleVar("Game.Mode")), "duel");

  CConsoleValue* team = engine_->FindConsoleVar("Game.Team");
  // Text and number stay in step whichever one is written: the text "7" reads as 7.0, and writing
  // 1.5 afterwards replaces it.
  EXPECT_EQ(engine_->SetConsoleVarFromString(team, "7"), 0);
  EXPECT_EQ(engine_->GetConsoleVarFloat(team), 7.0f);
  EXPECT_EQ(engine_->SetConsoleVarFromFloat(team, 1.5f), 0);
  EXPECT_EQ(engine_->GetConsoleVarFloat(team), 1.5f);
  EXPECT_EQ(engine_->GetConsoleVarFlags(team), 0u);

  struct Case {
    const char* what;
    int32_t result;
  };
  // The calls run while this array is being filled; the loop below only compares the stored
  // answers. A null name, record, command or path answers 60.
  const Case nulls[] = {
      {"SetConsoleVarFloat", engine_->SetConsoleVarFloat(nullptr, 1.0f)},
      {"SetConsoleVarString", engine_->SetConsoleVarString(nullptr, "x")},
      {"SetConsoleVarBool", engine_->SetConsoleVarBool(nullptr, true)},
      {"SetConsoleVarFromFloat", engine_->SetConsoleVarFromFloat(nullptr, 1.0f)},
      {"SetConsoleVarFromString", engine_->SetConsoleVarFromString(nullptr, "x")},
      {"SetConsoleVarFromBool", engine_->SetConsoleVarFromBool(nullptr, true)},
      {"ExecuteConsoleCommand", engine_->ExecuteConsoleCommand(nullptr)},
      {"SaveConsoleVars path", engine_->SaveConsoleVars(nullptr, 0, nullptr)},
  };
  for (const Case& c : nulls) EXPECT_EQ(c.result, 60) << c.what;
  EXPECT_EQ(engine_->FindConsoleVar(nullptr), nullptr);
  EXPECT_EQ(engine_->FindConsoleVar("Game.Missing"), nullptr);
  // The four are Speed, Team, Lives and Mode. Neither the calls with null nor the lookup of
  // "Game.Missing" may add a value.
  EXPECT_EQ(state.Count(), 4u);
}

// The Boolean setters write exactly "True" or "False", also over a text that differs only in
// letter case (which the state's own setters leave alone), so the Boolean getter reads them back.
TEST_F(EngineClientDataTest, BooleanSettersWriteTrueOrFalseExactly) {
  // A null `before` means the value does not exist when the setter runs, so the setter by name has
  // to create it.
  struct Case {
    const char* before;
    bool flag;
    const char* after;
  };
  const Case cases[] = {{nullptr, true, "True"}, {nullptr, false, "False"}, {"true", true, "True"},
                        {"TRUE", true, "True"},  {"false", false, "False"}, {"True", false, "False"},
                        {"1", true, "True"}};
  CConsoleState& state = client_->GetConsoleState();
  for (const Case& c : cases) {
    for (bool byRecord : {false, true}) {
      SCOPED_TRACE(std::string(c.before != nullptr ? c.before : "(none)") +
                   (byRecord ? " by record" : " by name"));
      // Each round starts from an empty state; otherwise the text left by the previous round would
      // stand in for `before`.
      state.Clear();
      if (c.before != nullptr) {
        ASSERT_EQ(engine_->SetConsoleVarString("Game.Flag", c.before), 0);
      }
      if (byRecord) {
        // AddValue serves both kinds of case: it makes the record where there is none yet and
        // gives the existing one where `before` was set. FindConsoleVar would return null for the
        // first kind.
        CConsoleValue* value = state.AddValue("Game.Flag");
        EXPECT_EQ(engine_->SetConsoleVarFromBool(value, c.flag), 0);
      } else {
        EXPECT_EQ(engine_->SetConsoleVarBool("Game.Flag", c.flag), 0);
      }
      CConsoleValue* value = engine_->FindConsoleVar("Game.Flag");
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(engine_->GetConsoleVarString(value), c.after);
      EXPECT_EQ(engine_->GetConsoleVarBool(value), c.flag);
    }
  }
}

TEST_F(EngineClientDataTest, SavedConsoleValuesReadBackThroughTheSettingsReader) {
  TempFolder folder;
  // The text is chosen to be hard to store: quotes could end a quoted value early, a semicolon
  // separates commands, and a percent sign matters to printf-style formatting. It must come back
  // character for character.
  ASSERT_EQ(engine_->SetConsoleVarString("Game.Name", "Ann \"the\" (50%) ; best"), 0);
  ASSERT_EQ(engine_->SetConsoleVarFloat("Game.Sensitivity", 0.75f), 0);
  ASSERT_EQ(engine_->SetConsoleVarBool("Game.InvertY", true), 0);
  ASSERT_EQ(engine_->SetConsoleVarString("Game.NotSaved", "x"), 0);
  // "game.name" differs in case from the stored name and is still saved. "Game.Absent" has no
  // value and is passed over without failing the save, so four names leave three values in the
  // file. "Game.NotSaved" exists but is not listed, so it must stay out.
  const char* names[] = {"game.name", "Game.Sensitivity", "Game.InvertY", "Game.Absent"};
  const std::string path = folder.File("settings.cfg");
  ASSERT_EQ(engine_->SaveConsoleVars(path.c_str(), 4, names), 0);

  CConsoleState readBack;
  ASSERT_TRUE(ExecuteConfigFile(readBack, path.c_str()));
  EXPECT_EQ(readBack.Count(), 3u);
  ASSERT_NE(readBack.FindValue("Game.Name"), nullptr);
  EXPECT_STREQ(readBack.FindValue("Game.Name")->GetText(), "Ann \"the\" (50%) ; best");
  ASSERT_NE(readBack.FindValue("Game.Sensitivity"), nullptr);
  EXPECT_EQ(readBack.FindValue("Game.Sensitivity")->GetFloat(), 0.75f);
  // The getter works on the record it is handed, so it can read one that belongs to another state
  // than the client's.
  EXPECT_TRUE(engine_->GetConsoleVarBool(readBack.FindValue("Game.InvertY")));

  struct Case {
    const char* what;
    std::string path;
    uint32_t count;
    const char* const* names;
    int32_t result;
  };
  // A file that cannot be opened and an empty list of names both answer 1, while a null list with
  // a count of 4 answers 60. The last two paths come from File so that anything written there is
  // removed.
  const Case cases[] = {
      {"unwritable folder", "/nonexistent-folder-qv/settings.cfg", 4, names, 1},
      {"a folder in the way", folder.Path(), 4, names, 1},
      {"no names", folder.File("none.cfg"), 0, names, 1},
      {"null names", folder.File("null.cfg"), 4, nullptr, 60},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine_->SaveConsoleVars(c.path.c_str(), c.count, c.names), c.result) << c.what;
}

TEST_F(EngineClientDataTest, BoxAndSphereQueriesUseTheClientsQuadtree) {
  CEngineObject* near = Create(Vec3{10.0f, 0.0f, 10.0f});
  CEngineObject* far = Create(Vec3{400.0f, 0.0f, -300.0f});
  ASSERT_TRUE(near != nullptr && far != nullptr);
  struct Case {
    const char* what;
    bool sphere;
    Vec3 centre;
    Vec3 halfSize;
    float radius;
    std::vector<CEngineObject*> expected;
  };
  // The first box reaches from -20 to 20 on each axis and so holds (10, 0, 10). That point is
  // about 14.1 from the origin, inside the sphere of radius 20. From (200, 0, 200) the nearer
  // object is still about 269 away.
  const Case cases[] = {
      {"box around the near one", false, Vec3{0, 0, 0}, Vec3{20, 20, 20}, 0, {near}},
      {"box around the far one", false, Vec3{400, 0, -300}, Vec3{5, 5, 5}, 0, {far}},
      {"box around neither", false, Vec3{-200, 0, 0}, Vec3{20, 20, 20}, 0, {}},
      {"sphere reaching the near one", true, Vec3{0, 0, 0}, Vec3{}, 20.0f, {near}},
      {"sphere reaching neither", true, Vec3{200, 0, 200}, Vec3{}, 20.0f, {}},
  };
  for (const Case& c : cases) {
    std::vector<CEngineObject*> found;
    const int32_t result = c.sphere ? engine_->FindObjectsInSphere(c.centre, c.radius, &Collect, &found)
                                    : engine_->FindObjectsInBox(c.centre, c.halfSize, &Collect, &found);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(found, c.expected) << c.what;
  }
  std::vector<CEngineObject*> both;
  // The near object is about 248 from this centre and the far one 250, so a radius of 600 takes in
  // both. Both lists are sorted because the order in which the query reports objects is not part
  // of what is tested.
  EXPECT_EQ(engine_->FindObjectsInSphere(Vec3{200, 0, -150}, 600.0f, &Collect, &both), 0);
  std::sort(both.begin(), both.end());
  std::vector<CEngineObject*> expected{near, far};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(both, expected);

  EXPECT_EQ(engine_->FindObjectsInBox(Vec3{}, Vec3{1, 1, 1}, nullptr, nullptr), 60);
  EXPECT_EQ(engine_->FindObjectsInSphere(Vec3{}, 1.0f, nullptr, nullptr), 60);
}

TEST_F(EngineClientDataTest, GameTimeFollowsTheClientsFrames) {
  // Only the difference is checked, so the test does not depend on the game time that Init leaves
  // behind.
  const uint32_t startMs = engine_->GetGameTimeMs();
  for (int frame = 0; frame < 5; ++frame) {
    ManualClock::ms += 20;
    ASSERT_EQ(client_->Frame(), 0);
  }
  // Five frames of 20 ms add up to 100 ms, while the frame time covers the last frame alone.
  EXPECT_EQ(engine_->GetGameTimeMs() - startMs, 100u);
  EXPECT_EQ(engine_->GetFrameTimeMs(), 20u);
  EXPECT_FLOAT_EQ(engine_->GetFrameTimeSeconds(), 0.02f);
  // The millisecond count is whole, so the seconds may differ from it by a fraction of a
  // millisecond.
  EXPECT_NEAR(engine_->GetGameTimeSeconds(), engine_->GetGameTimeMs() / 1000.0, 0.001);
  EXPECT_EQ(engine_->GetGameTimeMs(), client_->GetGameTimer()->GetTotalMs());
}

// "IEngineTimer.Client" works on this client's timers: its main timer is the game timer, whose
// frame limits then hold every frame's game time, until the client terminates.
TEST_F(EngineClientDataTest, TheClientTimerInterfaceWorksOnTheClientsOwnTimers) {
  IEngineTimer* timers = engine_->GetTimer();
  ASSERT_EQ(timers, &GetClientTimerInterface());
  CEngineTimer* main = timers->GetMainTimer();
  ASSERT_EQ(main, client_->GetGameTimer());
  // With both limits at 5, the 40 ms that pass below must count as a frame of 5 ms.
  ASSERT_EQ(timers->SetFrameLimits(main, 5, 5), kTimerOk);
  // Releasing the main timer reports success but must not take it from the client: the next frame
  // still runs on it, with the limits just set.
  EXPECT_EQ(timers->ReleaseTimer(main), kTimerOk);
  ManualClock::ms += 40;
  ASSERT_EQ(client_->Frame(), 0);
  EXPECT_EQ(engine_->GetFrameTimeMs(), 5u);
  client_->Terminate();
  // The interface pointer stays callable after Terminate; it just has no timers to give and makes
  // no new ones.
  EXPECT_EQ(timers->GetMainTimer(), nullptr);
  EXPECT_EQ(timers->CreateTimer(), nullptr);
}

TEST_F(EngineClientDataTest, WorldNameHonoursTheBufferSize) {
  client_->EnterWorld("Worlds\\Arena.bndl", 0.0);
  const std::string name = "Worlds\\Arena.bndl";
  const uint32_t length = static_cast<uint32_t>(name.size());
  struct Case {
    uint32_t size;
    int32_t result;
    std::string text;  // what the buffer holds; nothing written for size 0
  };
  // The name has 17 characters. A size of 17 leaves room for 16 and the terminator, so the text is
  // cut and the answer is 1; 18 fits it whole and answers 0. Size 1 holds just the terminator.
  const Case cases[] = {
      {0, 1, ""}, {1, 1, ""}, {length, 1, name.substr(0, length - 1)}, {length + 1, 0, name}};
  for (const Case& c : cases) {
    // The extra byte also gives size 0 a real pointer, so its answer of 1 comes from the size and
    // not from the null check, which answers 60.
    std::vector<char> buffer(c.size + 1, '#');  // the byte past the size is a guard
    EXPECT_EQ(engine_->GetWorldName(buffer.data(), c.size), c.result) << c.size;
    EXPECT_EQ(buffer[c.size], '#') << c.size;
    if (c.size > 0) {
      EXPECT_EQ(std::string(buffer.data()), c.text) << c.size;
    }
  }
  EXPECT_EQ(engine_->GetWorldName(nullptr, 10), 60);
}

// Compression through the registered ICompress; nothing lands past the caller's capacity.
TEST_F(EngineClientDataTest, CompressionHonoursTheCallersCapacity) {
  std::vector<uint8_t> source(3000);
  // A 13-byte pattern that goes up by one every 700 bytes: repetitive enough to shrink well, yet
  // not constant, so misplaced output would show in the comparison.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i % 13 + (i / 700));
  uint32_t bound = 0;
  ASSERT_EQ(engine_->GetMaxCompressedSize(3000, &bound), 0);
  std::vector<uint8_t> packed(bound);
  uint32_t packedSize = 0;
  ASSERT_EQ(engine_->CompressData(source.data(), 3000, packed.data(), bound, &packedSize), 0);
  // packedSize - 1 serves as a capacity below and would wrap around if the size were 0.
  ASSERT_GT(packedSize, 0u);
  ASSERT_LT(packedSize, 3000u);
  std::vector<uint8_t> unpacked(3000);
  uint32_t unpackedSize = 0;
  ASSERT_EQ(engine_->DecompressData(packed.data(), packedSize, unpacked.data(), 3000, &unpackedSize), 0);
  EXPECT_EQ(unpackedSize, 3000u);
  EXPECT_EQ(unpacked, source);

  struct Case {
    const char* what;
    bool decompress;
    uint32_t capacity;
    int32_t result;
  };
  // The exact fit relies on compressing the same input a second time giving the same size.
  const Case cases[] = {
      {"compress into exactly its size", false, packedSize, 0},
      {"compress one byte short", false, packedSize - 1, 1},
      {"compress into nothing", false, 0, 1},
      {"decompress into exactly its size", true, 3000, 0},
      {"decompress one byte short", true, 2999, 1},
      {"decompress into one byte", true, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.capacity + 1, 0xA5);  // the byte past the capacity is a guard
    // Starts at a value other than 0, so a failed call is seen to write 0 and not merely to leave
    // the size alone.
    uint32_t size = 77;
    const int32_t result =
        c.decompress ? engine_->DecompressData(packed.data(), packedSize, out.data(), c.capacity, &size)
                     : engine_->CompressData(source.data(), 3000, out.data(), c.capacity, &size);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(out[c.capacity], 0xA5) << c.what;
    // In the cases that succeed the capacity is exactly the output size, so it doubles as the
    // expected size.
    EXPECT_EQ(size, c.result == 0 ? c.capacity : 0u) << c.what;
  }

  uint32_t size = 0;
  struct NullCase {
    const char* what;
    int32_t result;
  };
  const NullCase nulls[] = {
      {"max size out", engine_->GetMaxCompressedSize(10, nullptr)},
      {"compress source", engine_->CompressData(nullptr, 10, packed.data(), bound, &size)},
      {"compress destination", engine_->CompressData(source.data(), 10, nullptr, bound, &size)},
      {"compress size out", engine_->CompressData(source.data(), 10, packed.data(), bound, nullptr)},
      {"decompress source", engine_->DecompressData(nullptr, 10, unpacked.data(), 3000, &size)},
      {"decompress destination", engine_->DecompressData(packed.data(), packedSize, nullptr, 3000, &size)},
  };
  for (const NullCase& c : nulls) EXPECT_EQ(c.result, 60) << c.what;
  // Bad input shares the answer 1 with too small a buffer, so a caller cannot tell the two apart
  // by the result.
  EXPECT_EQ(engine_->DecompressData(source.data(), 100, unpacked.data(), 3000, &size), 1);  // not zlib
}

TEST_F(EngineClientDataTest, CompressionWithoutTheServiceAnswers73) {
  TInterfaceHolder<ICompress> compress("ICompress.Default");
  ICompress* implementation = compress.GetInterface();
  ASSERT_NE(implementation, nullptr);
  // The registry is shared by the whole process, so the implementation is taken out for just the
  // three calls below and put back under the same name.
  UnregisterInterface(implementation, "ICompress.Default");
  uint8_t source[4] = {1, 2, 3, 4};
  uint8_t out[64];
  uint32_t size = 0;
  const int32_t results[] = {engine_->GetMaxCompressedSize(4, &size),
                             engine_->CompressData(source, 4, out, 64, &size),
                             engine_->DecompressData(source, 4, out, 64, &size)};
  // Registered again before any answer is checked, so a failed check cannot leave later tests
  // without compression.
  RegisterInterface(implementation, "ICompress.Default");
  for (int32_t result : results) EXPECT_EQ(result, 73);
  // The engine must find the service again once it is back, not hold on to the earlier absence.
  EXPECT_EQ(engine_->GetMaxCompressedSize(4, &size), 0);
}

TEST_F(EngineClientDataTest, WriteMessagesAreTheClientsKindWithTheCallersReference) {
  CNetMessageWrite* message = nullptr;
  ASSERT_EQ(engine_->CreateWriteMessage(&message, 0, 0, 0), 0);
  ASSERT_NE(message, nullptr);
  // The count is already 1 on return: the caller owns that reference and gives it up with a single
  // Release, without an AddRef first.
  EXPECT_EQ(message->GetRefCount(), 1u);
  message->Release();
  EXPECT_EQ(engine_->CreateWriteMessage(nullptr, 0, 0, 0), 60);
}

TEST(EngineClientDataWithoutClient, SlotsAnswerAsForAMissingClient) {
  // Uses no fixture, and stops here if a client of an earlier test is still current. The table
  // itself is registered even when no client exists.
  ASSERT_EQ(GetCurrentEngineClient(), nullptr);
  TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
  ASSERT_TRUE(engine);
  char buffer[8] = "#######";
  std::vector<CEngineObject*> found;
  const char* names[] = {"x"};
  struct Case {
    const char* what;
    int32_t result;
  };
  // The arguments are all valid, so the 73 can only stand for the missing client and not for a
  // null argument, which answers 60.
  const Case cases[] = {
      {"ExecuteConsoleCommand", engine->ExecuteConsoleCommand("a 1")},
      {"SetConsoleVarFloat", engine->SetConsoleVarFloat("a", 1.0f)},
      {"SetConsoleVarBool", engine->SetConsoleVarBool("a", true)},
      {"SaveConsoleVars", engine->SaveConsoleVars("x.cfg", 1, names)},
      {"GetWorldName", engine->GetWorldName(buffer, sizeof buffer)},
      {"FindObjectsInBox", engine->FindObjectsInBox(Vec3{}, Vec3{1, 1, 1}, &Collect, &found)},
      {"FindObjectsInSphere", engine->FindObjectsInSphere(Vec3{}, 1.0f, &Collect, &found)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 73) << c.what;
  // GetWorldName must leave the buffer untouched here, unlike the case of a short buffer, where it
  // writes a cut name.
  EXPECT_STREQ(buffer, "#######");
  // Slots that return a value instead of a result code fall back to null or 0.
  EXPECT_EQ(engine->FindConsoleVar("a"), nullptr);
  EXPECT_EQ(engine->GetGameTimeMs(), 0u);
}

}  // namespace
}  // namespace qv::test
