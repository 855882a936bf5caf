// The game-module loader against small test modules and the sample game, all loaded for real
// from this program's folder.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/gamemodule/GameModule.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/server/WorldSave.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "modules/console/ConsoleOutputCapture.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/app/gamemodule/modules/GameTestModuleApi.h"

namespace qv::test {
namespace {

// A bare file name without a folder. The tests that load it need the shell exports and the
// GameTest_ query functions to be present.
constexpr char kFullModule[] = "GameTestFull.so";


// Looks for the text anywhere within a single captured line, so a message split over two lines
// would not be found. Callers use it for absence as well as presence.
bool Printed(const CConsoleOutputCapture& capture, const std::string& text) {
  for (const auto& line : capture.Lines())
    if (line.text.find(text) != std::string::npos) return true;
  return false;
}

// A failed load still records the name that was tried and an error text, so the caller can report
// both. Asking the unloaded record for a shell afterwards must give null.
TEST(GameModuleLoad, AMissingFileGivesCode29WithTheFileName) {
  CGameModule module;
  EXPECT_EQ(module.Load("NoSuchGame.so"), kGameModuleMissingFile);
  EXPECT_EQ(module.GetFileName(), "NoSuchGame.so");
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_FALSE(module.GetLoadError().empty());
  EXPECT_EQ(module.CreateClientShell(nullptr), nullptr);
}

// Here the file exists but lacks the SetMasterDatabase export. The loader gives the same code as
// for a missing file, so the code alone does not tell the two cases apart.
TEST(GameModuleLoad, AModuleOutsideTheRegistryIsRefusedAsMissing) {
  CGameModule module;
  EXPECT_EQ(module.Load("GameTestNoMaster.so"), kGameModuleMissingFile);
  EXPECT_EQ(module.GetFileName(), "GameTestNoMaster.so");
  EXPECT_FALSE(module.IsLoaded());
}

// Null and an empty string both select the default, and GetFileName then gives the name actually
// loaded instead of the value passed in.
TEST(GameModuleLoad, WithoutAShellDllValueTheDefaultFileIsLoaded) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    CGameModule module;
    EXPECT_EQ(module.Load(value), 0) << module.GetLoadError();
    EXPECT_EQ(module.GetFileName(), "Game.so");
    EXPECT_TRUE(module.IsLoaded());
  }
}

TEST(GameModuleLoad, AShellDllValueWithAFolderIsUsedAsGiven) {
  char exe[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length, which the
  // check above the construction requires to be positive.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(length, 0);
  std::string path(exe, static_cast<size_t>(length));
  // Keeps the text up to and including the last slash: /a/b/tests becomes /a/b/GameTestFull.so.
  path = path.substr(0, path.rfind('/') + 1) + kFullModule;
  CGameModule module;
  EXPECT_EQ(module.Load(path.c_str()), 0) << module.GetLoadError();
  EXPECT_EQ(module.GetFileName(), path);
}

// The counter lives inside the module, so it counts calls for the loaded copy, whichever
// CGameModule made them. Two records loading the same file must leave it at 1.
TEST(GameModuleLoad, SetMasterDatabaseIsCalledOnlyOnTheFirstLoadInTheProcess) {
  CGameModule first;
  CGameModule second;
  ASSERT_EQ(first.Load(kFullModule), 0) << first.GetLoadError();
  ASSERT_EQ(second.Load(kFullModule), 0) << second.GetLoadError();
  // Both records share the one loaded copy of the module.
  ModuleHandle probe = PlatformLoadLibrary(kFullModule);
  ASSERT_NE(probe, nullptr);
  auto count =
      reinterpret_cast<GameTestCountFunction>(PlatformGetProcAddress(probe, kGameTestSetMasterCount));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1u);
  // Gives back only the reference the probe took; the two records still hold theirs.
  PlatformFreeLibrary(probe);
}

// Uses one record for both rounds, so it also shows that a CGameModule can load again after
// Unload.
TEST(GameModuleLoad, AModuleLoadedAgainAfterUnloadingGetsTheDatabaseAgain) {
  CGameModule module;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(module.Load(kFullModule), 0) << module.GetLoadError();
    ModuleHandle probe = PlatformLoadLibrary(kFullModule);
    auto count =
        reinterpret_cast<GameTestCountFunction>(PlatformGetProcAddress(probe, kGameTestSetMasterCount));
    ASSERT_NE(count, nullptr);
    // A fresh copy of the module has a fresh registry of its own to hand over.
    EXPECT_EQ(count(), 1u) << "round " << round;
    // The probe has to be released before Unload. With its reference still held, the module would
    // stay in the process and the second round would not get a fresh copy with a counter starting
    // at 0.
    PlatformFreeLibrary(probe);
    module.Unload();
  }
}

// Null and the empty string must stay distinct on their way to the module, which stores null as
// "(null)". The module's text is also empty before any call, so the non-null shell is what proves
// that the call took place in the "" case.
TEST(GameModuleClientShell, TheShellSwitchValueReachesCreateClientShell) {
  struct Case {
    const char* shellSwitch;
    const char* seen;
  };
  for (const Case& c : {Case{"arena", "arena"}, Case{"", ""}, Case{nullptr, "(null)"}}) {
    CGameModule module;
    ASSERT_EQ(module.Load(kFullModule), 0) << module.GetLoadError();
    IClientShell* shell = module.CreateClientShell(c.shellSwitch);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(module.GetClientShell(), shell);
    EXPECT_TRUE(module.GetMissingExportText().empty());
    ModuleHandle probe = PlatformLoadLibrary(kFullModule);
    auto seen =
        reinterpret_cast<GameTestTextFunction>(PlatformGetProcAddress(probe, kGameTestLastShellSwitch));
    ASSERT_NE(seen, nullptr);
    // The text belongs to a string inside the module, so it is compared while the module is still
    // loaded.
    EXPECT_STREQ(seen(), c.seen);
    PlatformFreeLibrary(probe);
  }
}

// Both modules load with code 0; the gap shows only when a shell is asked for. A missing
// DestroyClientShell also prevents creation, so no shell is made that could not be destroyed
// again.
TEST(GameModuleClientShell, AMissingClientExportGivesTheTextNamingIt) {
  struct Case {
    const char* file;
    const char* text;
  };
  for (const Case& c :
       {Case{"GameTestNoCreateClient.so", "Game module does not support the function 'CreateClientShell'"},
        Case{"GameTestNoDestroyClient.so",
             "Game module does not support the function 'DestroyClientShell'"}}) {
    CGameModule module;
    ASSERT_EQ(module.Load(c.file), 0) << module.GetLoadError();
    EXPECT_EQ(module.CreateClientShell("x"), nullptr) << c.file;
    EXPECT_EQ(module.GetMissingExportText(), c.text);
    EXPECT_EQ(module.GetClientShell(), nullptr);
  }
}

// Only server creation depends on this export, so the load succeeds and the failure appears at
// CreateServerShell.
TEST(GameModuleServerShell, AMissingCreateServerShellFailsTheServerStart) {
  CGameModule module;
  ASSERT_EQ(module.Load("GameTestNoCreateServer.so"), 0) << module.GetLoadError();
  int createData = 0;
  EXPECT_EQ(module.CreateServerShell(&createData), nullptr);
  EXPECT_EQ(module.GetMissingExportText(), "Game module does not support the function 'CreateServerShell'");
  // The client side of the same module is unaffected.
  EXPECT_NE(module.CreateClientShell(nullptr), nullptr);
}

// An empty missing-export text tells a module that refused from one that lacks the function. The
// refusal leaves nothing behind: the next call, with data, succeeds. Only the pointer matters to
// the test module, which does not read the value behind it.
TEST(GameModuleServerShell, CreateDataReachTheModuleAndANullShellFailsTheStart) {
  CGameModule module;
  ASSERT_EQ(module.Load(kFullModule), 0) << module.GetLoadError();
  EXPECT_EQ(module.CreateServerShell(nullptr), nullptr);  // the test module refuses null data
  EXPECT_TRUE(module.GetMissingExportText().empty());
  int createData = 0;
  IServerShell* shell = module.CreateServerShell(&createData);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->OnInit(), 0u);
}

// The shells' code lives in the module, so they must be gone before it is unloaded. The printed
// lines also fix the order: server shell first, then client shell.
TEST(GameModuleUnload, UnloadDestroysTheShellsStillAliveFirst) {
  CConsoleOutputCapture capture;
  CGameModule module;
  ASSERT_EQ(module.Load(kFullModule), 0) << module.GetLoadError();
  int createData = 0;
  ASSERT_NE(module.CreateClientShell(nullptr), nullptr);
  ASSERT_NE(module.CreateServerShell(&createData), nullptr);
  module.Unload();
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.GetClientShell(), nullptr);
  EXPECT_EQ(module.GetServerShell(), nullptr);
  const auto lines = capture.Lines();
  // Fatal, because the next two checks index the lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, kGameTestServerDestroyedLine);
  EXPECT_EQ(lines[1].text, kGameTestClientDestroyedLine);
}

// The module's DestroyClientShell prints a line at each call, even for a null shell, so a repeated
// call from the second destroy or from Unload would show up as a second line.
TEST(GameModuleUnload, DestroyingAShellGoesThroughTheModuleOnce) {
  CConsoleOutputCapture capture;
  CGameModule module;
  ASSERT_EQ(module.Load(kFullModule), 0) << module.GetLoadError();
  ASSERT_NE(module.CreateClientShell(nullptr), nullptr);
  module.DestroyClientShell();
  module.DestroyClientShell();
  module.Unload();
  EXPECT_EQ(capture.Lines().size(), 1u);
}

// ---- The sample game ----

void SetQuitAfterFrames(const char* value) {
  // The count is passed as text, the form in which console arguments arrive. A failed ASSERT in
  // this helper leaves only the helper, and the calling test goes on.
  const char* argv[] = {value};
  ASSERT_TRUE(GetConsoleRepository().Execute("Game.Headless.QuitAfterFrames", 1, argv));
}

TEST(SampleGame, RunsItsFramesAndAsksToQuitAfterTheConsoleVariablesCount) {
  CConsoleOutputCapture capture;
  CGameModule module;
  ASSERT_EQ(module.Load(nullptr), 0) << module.GetLoadError();
  IClientShell* shell = module.CreateClientShell(nullptr);
  ASSERT_NE(shell, nullptr);
  SetQuitAfterFrames("3");
  EXPECT_EQ(shell->OnEngineInitialized(nullptr, nullptr), 0);
  EXPECT_TRUE(Printed(capture, "Game: client shell initialised"));
  const GameObjectClassDescriptor* classes = nullptr;
  // Starts at a wrong value, so a count that GetObjectClasses left unwritten would fail the check.
  uint32_t count = 99;
  shell->GetObjectClasses(&classes, &count);
  // Fatal, because entries 0 to 8 are read below. The order matters as well as the names: parents
  // are compared as pointers into this same array, with Orbiter and Rider both deriving from
  // Drifter.
  ASSERT_EQ(count, 9u);
  EXPECT_STREQ(classes[0].name, "Drifter");
  EXPECT_STREQ(classes[1].name, "Orbiter");
  EXPECT_EQ(classes[1].parent, &classes[0]);
  EXPECT_STREQ(classes[2].name, "Pillar");
  EXPECT_STREQ(classes[3].name, "Tumbler");
  EXPECT_STREQ(classes[4].name, "Rover");
  EXPECT_STREQ(classes[5].name, "WorldModel");
  EXPECT_STREQ(classes[6].name, "Rider");
  EXPECT_EQ(classes[6].parent, &classes[0]);
  EXPECT_STREQ(classes[7].name, "Player");
  EXPECT_STREQ(classes[8].name, "Character");
  // What the arena's object list makes again, and the characters the game makes again, are left
  // out of world saves.
  for (uint32_t i = 0; i < count; ++i) {
    // These are Pillar, WorldModel and Character. The comparison works both ways, so the flag on
    // one of the other six fails too.
    const bool madeAgain = i == 2 || i == 5 || i == 8;
    EXPECT_EQ((classes[i].flags & kClassFlagNotSaved) != 0, madeAgain) << classes[i].name;
  }

  shell->Update();
  shell->Update();
  EXPECT_FALSE(Printed(capture, "asking the engine to quit"));
  shell->Update();
  EXPECT_TRUE(Printed(capture, "Game: 3 frames run, asking the engine to quit"));
  // This fourth frame is also why the closing line below reports 4 frames and not 3.
  shell->Update();  // asks once only
  int asks = 0;
  for (const auto& line : capture.Lines())
    asks += line.text.find("asking the engine to quit") != std::string::npos;
  EXPECT_EQ(asks, 1);
  EXPECT_TRUE(shell->CanQuit());
  shell->OnEngineTerm();
  EXPECT_TRUE(Printed(capture, "Game: client shell ends after 4 frames"));
}

// A pillar's height comes from its property record, which comes from a content file: only a
// finite positive height becomes the object's scale (a non-finite one would reach every client
// in the creation record and make it drop the server's batch).
TEST(SampleGame, PillarTakesOnlyAFinitePositiveHeightFromItsRecord) {
  CGameModule module;
  ASSERT_EQ(module.Load(nullptr), 0) << module.GetLoadError();
  IClientShell* shell = module.CreateClientShell(nullptr);
  ASSERT_NE(shell, nullptr);
  const GameObjectClassDescriptor* classes = nullptr;
  uint32_t count = 0;
  shell->GetObjectClasses(&classes, &count);
  ASSERT_GT(count, 2u);
  const GameObjectClassDescriptor& pillar = classes[2];
  ASSERT_STREQ(pillar.name, "Pillar");

  const float inf = std::numeric_limits<float>::infinity();
  // A rejected height must leave the scale at 1. Infinity is a case of its own because it passes a
  // plain "greater than zero" test, while NaN, -5 and 0 do not.
  const struct {
    float height;
    float scale;
  } cases[] = {{40.0f, 40.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {inf, 1.0f},
               {-inf, 1.0f},   {-5.0f, 1.0f},                                 {0.0f, 1.0f}};
  // The spare bytes leave room to move the start up to an aligned address. With an alignment of
  // 16, at most 15 bytes are skipped, so instanceSize bytes still fit and std::align does not
  // return null.
  std::vector<uint8_t> storage(pillar.instanceSize + alignof(std::max_align_t));
  void* place = storage.data();
  size_t space = storage.size();
  auto* instance = static_cast<IGameInstance*>(std::align(alignof(std::max_align_t), pillar.instanceSize, place, space));
  for (const auto& c : cases) {
    uint8_t record[24] = {};
    // The height sits at byte 4 of the record and the other bytes stay zero. memcpy avoids reading
    // or writing a float through a byte array.
    std::memcpy(record + 4, &c.height, sizeof c.height);
    // Each case builds the instance anew in the same storage and destroys it at the end, so no
    // height carries over to the next case.
    pillar.construct(instance);
    ObjectCreateParams params;
    params.resourceKey = record;
    EXPECT_TRUE(instance->ReadCreateRecord(&params, 0));
    EXPECT_EQ(params.scale, c.scale) << c.height;
    pillar.destruct(instance);
  }
}

// Agreeing to quit does not depend on the frame count: CanQuit is true although the game has not
// asked by itself.
TEST(SampleGame, ByDefaultNeverAsksToQuitButAgreesWhenAsked) {
  CConsoleOutputCapture capture;
  CGameModule module;
  ASSERT_EQ(module.Load(nullptr), 0) << module.GetLoadError();
  IClientShell* shell = module.CreateClientShell(nullptr);
  ASSERT_NE(shell, nullptr);
  for (int i = 0; i < 200; ++i) shell->Update();
  EXPECT_FALSE(Printed(capture, "asking the engine to quit"));
  EXPECT_TRUE(shell->CanQuit());
}

TEST(SampleGame, TakesInputAndStartsAServerShell) {
  CGameModule module;
  ASSERT_EQ(module.Load(nullptr), 0) << module.GetLoadError();
  IClientShell* shell = module.CreateClientShell("anything");
  ASSERT_NE(shell, nullptr);
  IClientInputHandler* input = shell->GetInputHandler();
  ASSERT_NE(input, nullptr);
  // The calls come in an unusual order and with odd values, such as deactivation first and a
  // button at (-1, -1). The handler has to accept them before the engine has initialised the
  // shell.
  input->OnDeactivate();
  input->OnActivate();
  input->OnChar(u'\b');
  input->OnKeyDown(0, 0);
  input->OnKeyUp(0, 0);
  input->OnMouseButtonDown(5, {-1, -1});
  input->OnMouseButtonUp(5, {-1, -1});
  input->OnMouseWheel(-3, {10, 20});
  input->OnMouseLeave();
  // The sample game makes a server shell from null create data, unlike the test module, which
  // refuses it.
  IServerShell* server = module.CreateServerShell(nullptr);
  ASSERT_NE(server, nullptr);
  // Without an engine server there is no world to load: the shell refuses to start.
  EXPECT_EQ(server->OnInit(), 1u);
  // The shell must tolerate updates and OnTerm even though OnInit has refused.
  server->UpdatePaused();
  server->Update();
  server->OnTerm();
}

}  // namespace
}  // namespace qv::test
