// Fakes of every client service that write one shared trace of calls, so tests can pin orders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/client/EngineClient.h"
#include "engine/client/EngineClientInterface.h"
#include "engine/input/actions/InputActions.h"
#include "engine/physics/world/PhysicsSimulation.h"

namespace qv::test {

using Trace = std::vector<std::string>;

// Common base that lets a fake write into a trace it does not own. Because every fake holds a
// reference to the same vector, calls on different services land in one list in the order they
// happened. The vector must outlive the fakes that refer to it.
struct FakeBase {
  explicit FakeBase(Trace& t) : trace(t) {}
  // Can be const because the member is a reference: constness covers the binding, not the vector
  // behind it. Entries are compared as text, so changing a string here or in a fake changes what
  // an expected trace must contain.
  void Add(const char* step) const { trace.push_back(step); }
  Trace& trace;
};

struct FakeOnline final : IClientOnline, FakeBase {
  using FakeBase::FakeBase;
  void StartContentLoader() override { Add("online.StartContentLoader"); }
  void CreateRequestObject() override { Add("online.CreateRequestObject"); }
  void RequestOfferRefresh() override { Add("online.RequestOfferRefresh"); }
  void StartRequestObject() override { Add("online.StartRequestObject"); }
  void ScanContentPackages() override { Add("online.ScanContentPackages"); }
  void UpdateOffers() override { Add("online.UpdateOffers"); }
  void UpdateRequestObject() override { Add("online.UpdateRequestObject"); }
  void StopRequestObject() override { Add("online.StopRequestObject"); }
  void ClearOffers() override { Add("online.ClearOffers"); }
};
struct FakeArchives final : IClientArchives, FakeBase {
  using FakeBase::FakeBase;
  // Answer of MountGameArchives. The entry is added before the answer is given, so a refused mount
  // still shows in the trace.
  bool ok = true;
  bool MountGameArchives() override {
    Add("archives.Mount");
    return ok;
  }
  void UnmountAll() override { Add("archives.UnmountAll"); }
};
struct FakeBundles final : IClientBundles, FakeBase {
  using FakeBase::FakeBase;
  void Init() override { Add("bundles.Init"); }
  void ReleasePending() override { Add("bundles.ReleasePending"); }
  void Update() override { Add("bundles.Update"); }
};
struct FakeResources final : IClientResources, FakeBase {
  using FakeBase::FakeBase;
  void RegisterLoaders() override { Add("res.RegisterLoaders"); }
  void RegisterResourceTypes() override { Add("res.RegisterTypes"); }
  void FinalizePending() override { Add("res.FinalizePending"); }
  void FreeUnusedObjectResources() override { Add("res.FreeUnusedObjRes"); }
  void UpdateObjectResources() override { Add("res.UpdateObjRes"); }
  void PurgeUnusedModels() override { Add("res.PurgeModels"); }
  void StopAcceptingRequests() override { Add("res.StopRequests"); }
  void PurgeUnused() override { Add("res.PurgeUnused"); }
  void UnregisterResourceTypes() override { Add("res.UnregisterTypes"); }
  void RemoveLoaders() override { Add("res.RemoveLoaders"); }
  void Shutdown() override { Add("res.Shutdown"); }
};
struct FakeNet final : IClientNet, FakeBase {
  using FakeBase::FakeBase;
  void StartSockets() override { Add("net.StartSockets"); }
  void UseClientListener() override { Add("net.UseClientListener"); }
  void SetDriverSettings(const DriverSettings&) override { Add("net.SetDriverSettings"); }
  // Keeps a copy instead of adding an entry, so an expected trace has no line for this call. A
  // test reads the hooks back from the member below.
  void SetHandshakeHooks(const HandshakeHooks& h) override { hooks = h; }
  HandshakeHooks hooks;
  void UpdateStateMachines() override { Add("net.UpdateStateMachines"); }
  // Both arguments are dropped; the trace shows that the update ran, not with which values.
  void Update(const char*, double) override { Add("net.Update"); }
  void DestroyDrivers() override { Add("net.DestroyDrivers"); }
  void Shutdown() override { Add("net.Shutdown"); }
};
struct FakeServerLink final : IClientServerLink, FakeBase {
  using FakeBase::FakeBase;
  // Set by the test alone. DropConnection and Delete add their entries but leave these flags as
  // they are, so IsConnected keeps answering true after a drop until the test clears it.
  bool connected = false, localServer = false;
  // Handed back unchanged by RunLocalServerFrame and DispatchServerMessages, so a test can choose
  // the result of each independently.
  int32_t serverFrameResult = 0, dispatchResult = 0;
  // Queries like this one leave no entry, so polling the state more or less often does not alter
  // the expected trace.
  bool IsConnected() const override { return connected; }
  void SendRateNotice(uint32_t) override { Add("link.SendRateNotice"); }
  bool HasLocalServer() const override { return localServer; }
  int32_t RunLocalServerFrame() override {
    Add("link.RunLocalServerFrame");
    return serverFrameResult;
  }
  int32_t DispatchServerMessages() override {
    Add("link.DispatchServerMessages");
    return dispatchResult;
  }
  void DropConnection() override { Add("link.DropConnection"); }
  void Delete() override { Add("link.Delete"); }
};
struct FakeWorld final : IClientWorld, FakeBase {
  using FakeBase::FakeBase;
  void ResetWorldLists() override { Add("world.ResetWorldLists"); }
  void BuildQuadTree(float, uint32_t) override { Add("world.BuildQuadTree"); }
  void CreateMainWorld(uint32_t) override { Add("world.CreateMainWorld"); }
  // The class table is neither read nor kept, so a null pointer with a count of 0 is fine here.
  void BuildClassTable(const GameObjectClassDescriptor*, uint32_t) override { Add("world.BuildClassTable"); }
  void UpdateObjectManager() override { Add("world.UpdateObjectManager"); }
  void ReportMovedObjects() override { Add("world.ReportMovedObjects"); }
  void ReleaseMainWorld() override { Add("world.ReleaseMainWorld"); }
  void FreeQuadTree() override { Add("world.FreeQuadTree"); }
  void DestroyClasses() override { Add("world.DestroyClasses"); }
  void ClearMovedObjects() override { Add("world.ClearMovedObjects"); }
  void MakeClientCurrentSide() override { Add("world.MakeClientCurrentSide"); }
  void FreeMembers() override { Add("world.FreeMembers"); }
};
struct FakePhysics final : IClientPhysics, FakeBase {
  using FakeBase::FakeBase;
  bool ok = true;
  bool Init() override {
    Add("physics.Init");
    return ok;
  }
  void Term() override { Add("physics.Term"); }
  // Unlike most calls in these fakes, this one makes a real object on the heap. The caller holds
  // it and has to give it back through DestroySimulation, or it leaks.
  CPhysicsSimulation* CreateSimulation() override {
    Add("physics.CreateSimulation");
    return new CPhysicsSimulation();
  }
  // Deletes what CreateSimulation allocated, so the pointer must not be used afterwards or passed
  // in twice. A null pointer is harmless to delete and still leaves an entry.
  void DestroySimulation(CPhysicsSimulation* simulation) override {
    Add("physics.DestroySimulation");
    delete simulation;
  }
};
// The devices under the real input service: no devices, each call traced; `ok` is what the
// window hook's installation answers.
struct FakeInputDevices final : IInputDeviceSource, FakeBase {
  using FakeBase::FakeBase;
  bool ok = true;
  bool Init() override {
    Add("input.Init");
    return ok;
  }
  void Update() override { Add("input.Update"); }
  void Term() override { Add("input.Term"); }
  // Answers null for every index, so code above it has to cope with having no device at all.
  IInputDevice* GetDevice(uint32_t) override { return nullptr; }
  void SetVibration(uint32_t, uint32_t, float) override {}
  bool GetKeyName(uint32_t, char16_t*, uint32_t) override { return false; }
};
struct FakeUI final : IClientUI, FakeBase {
  using FakeBase::FakeBase;
  void Create() override { Add("ui.Create"); }
  void Destroy() override { Add("ui.Destroy"); }
};
struct FakeSound final : IClientSound, FakeBase {
  using FakeBase::FakeBase;
  bool enabled = true;
  int stopAllCount = 0;
  bool IsEnabled() const override { return enabled; }
  // Stores the value as well as tracing it, so IsEnabled follows. SetEnabled(false) adds
  // "sound.SetEnabled(0)" and IsEnabled then returns false.
  void SetEnabled(bool value) override {
    enabled = value;
    Add(value ? "sound.SetEnabled(1)" : "sound.SetEnabled(0)");
  }
  // The count covers both kinds of stop while the trace tells them apart: StopAll(true) followed
  // by StopAll(false) gives a count of 2 and the entries "sound.StopAll(force)" and
  // "sound.StopAll".
  void StopAll(bool force) override {
    ++stopAllCount;
    Add(force ? "sound.StopAll(force)" : "sound.StopAll");
  }
  void Update() override { Add("sound.Update"); }
  void Term() override { Add("sound.Term"); }
};
struct FakeReplication final : IClientReplication, FakeBase {
  using FakeBase::FakeBase;
  void ApplyPending() override { Add("repl.ApplyPending"); }
  void Clear() override { Add("repl.Clear"); }
  void Delete() override { Add("repl.Delete"); }
};
struct FakeAnimation final : IClientAnimation, FakeBase {
  using FakeBase::FakeBase;
  void Init() override { Add("anim.Init"); }
  void AdvancePlaybacks(uint32_t) override { Add("anim.AdvancePlaybacks"); }
  void Term() override { Add("anim.Term"); }
};
struct FakeStorage final : IClientStorage, FakeBase {
  using FakeBase::FakeBase;
  void Update() override { Add("storage.Update"); }
  void Shutdown() override { Add("storage.Shutdown"); }
};
struct FakeRenderer final : IRenderer, FakeBase {
  using FakeBase::FakeBase;
  const char* GetClassName() const override { return "FakeRenderer"; }
  void Sync() override { Add("render.Sync"); }
  bool IsDeviceLost() const override { return false; }
  void SetTime(double) override { Add("render.SetTime"); }
  bool Present(uint8_t) override {
    Add("render.Present");
    return true;
  }
  // Recorded apart from the trace, in call order and without merging. Calls with (7, 1) and then
  // (7, 0) leave two pairs, not a net result.
  void SetSectionReference(uint32_t worldId, uint8_t add) override {
    sectionReferences.emplace_back(worldId, add);
  }
  std::vector<std::pair<uint32_t, uint8_t>> sectionReferences;
};
struct FakeVideo final : IVideoGlue, FakeBase {
  using FakeBase::FakeBase;
  // Ignores the requested settings and returns 0, so GetDeviceSettings keeps returning whatever
  // the test put in the settings member.
  int32_t SetVideoMode(const DeviceSettings&) override { return 0; }
  // Uses the same "render." prefix as the renderer fake, so entries of both read as one group in
  // the trace.
  void ReleaseVideo() override { Add("render.ReleaseVideo"); }
  int32_t RestoreVideo() override { return 0; }
  void ShutdownVideo() override { Add("render.ShutdownVideo"); }
  const DeviceSettings& GetDeviceSettings() const override { return settings; }
  bool IsRenderingActive() const override { return true; }
  bool IsWindowed() const override { return true; }
  // The listener is not kept, so no video state change is ever reported through this fake.
  void SetVideoStateListener(IVideoStateListener*) override {}
  DeviceSettings settings;
};

// A client shell and game module that record into the trace.
struct FakeShell final : IClientShell, FakeBase {
  using FakeBase::FakeBase;
  int32_t initResult = 0;
  uint32_t lastDisconnectCode = 0;
  std::u16string lastDisconnectText;
  // What a game's shell does each frame besides (the tests that need it set it).
  std::function<void()> onUpdate;
  // The entry goes in before the callback runs, so anything the callback traces follows
  // "shell.Update". The check matters because calling an empty std::function throws.
  void Update() override {
    Add("shell.Update");
    if (onUpdate) onUpdate();
  }
  int32_t OnEngineInitialized(DriverSettings*, const DeviceSettings*) override {
    Add("shell.OnEngineInitialized");
    return initResult;
  }
  void OnEngineTerm() override { Add("shell.OnEngineTerm"); }
  void OnActivated() override {}
  void Reserved() override {}
  IClientInputHandler* GetInputHandler() override { return nullptr; }
  // Keeps only the latest code and text; earlier calls remain visible just as trace entries. The
  // text is copied into a string, so it must be a terminated string and not null.
  void OnDisconnected(uint32_t code, const char16_t* text) override {
    Add("shell.OnDisconnected");
    lastDisconnectCode = code;
    lastDisconnectText = text;
  }
  void OnEnterWorld(const char*) override { Add("shell.OnEnterWorld"); }
  void OnExitWorld() override { Add("shell.OnExitWorld"); }
  void OnMessage(CNetMessageRead*) override {}
  // Stores the bare pointer without owning the object. Use the list to check which objects were
  // reported and in what order, not to reach into them later.
  void OnObjectRemoved(CEngineObject* object) override { removedObjects.push_back(object); }
  void OnObjectMessage(CEngineObject*, CNetMessageRead*) override {}
  uint32_t netState = 0;
  uint32_t QueryNetState() override { return netState; }
  // Set together with classCount. GetObjectClasses hands out this pointer itself, so the test's
  // array has to stay alive while the receiver uses it. The defaults describe an empty table.
  const GameObjectClassDescriptor* classes = nullptr;
  uint32_t classCount = 0;
  std::vector<CEngineObject*> removedObjects;
  void GetObjectClasses(const GameObjectClassDescriptor** out, uint32_t* count) override {
    Add("shell.GetObjectClasses");
    *out = classes;
    *count = classCount;
  }
  // When set, the shell follows the server's world as a game's shell does, through the registered
  // engine client: it enters on the world information and leaves on the server's signal.
  bool followsServerWorld = false;
  // Calls back into the engine client from inside the notification, so EnterWorld runs before this
  // method returns. With no client behind the holder, nothing happens. The notification itself
  // adds no entry.
  void OnWorldInfo(const char* name, double gameTime) override {
    if (!followsServerWorld) return;
    TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
    if (engine) engine->EnterWorld(name, gameTime);
  }
  void OnServerSignal() override {
    if (!followsServerWorld) return;
    TInterfaceHolder<IEngineClient> engine(kEngineClientInterfaceName);
    if (engine) engine->ExitWorld();
  }
  void OnPreTerm() override { Add("shell.OnPreTerm"); }
  // Starts below zero, so a test can tell that no time was set from a time of 0.0.
  double serverTime = -1.0;
  void SetServerTime(double seconds) override { serverTime = seconds; }
  bool CanQuit() override { return true; }
  void OnVideoReleased() override {}
};

struct FakeGameModule final : IClientGameModule, FakeBase {
  // Written out instead of inherited because the shell member also needs the trace and has no
  // default constructor.
  explicit FakeGameModule(Trace& t) : FakeBase(t), shell(t) {}
  // Two separate points of failure: loadOk false makes Load return kGameModuleMissingFile, and
  // shellOk false makes CreateClientShell return null. Both attempts are traced first.
  bool loadOk = true, shellOk = true;
  // Part of the module, so DestroyClientShell only traces. What the shell recorded can still be
  // read after shutdown.
  FakeShell shell;
  int32_t Load(const char*) override {
    Add("module.Load");
    return loadOk ? 0 : kGameModuleMissingFile;
  }
  IClientShell* CreateClientShell(const char*) override {
    Add("module.CreateClientShell");
    return shellOk ? &shell : nullptr;
  }
  void DestroyClientShell() override { Add("module.DestroyClientShell"); }
  void Unload() override { Add("module.Unload"); }
  std::string GetFileName() const override { return "Fake.so"; }
  std::string GetMissingExportText() const override { return ""; }

  // The server shell the module hands out (null: the module makes none).
  IServerShell* serverShell = nullptr;
  void* lastServerCreateData = nullptr;
  int serverShellsCreated = 0;
  int serverShellsDestroyed = 0;
  // Counted but not traced, while DestroyServerShell does both. The count rises even when null is
  // handed out, so a failed creation gives 1 created. The shell stays the test's property; neither
  // method frees it.
  IServerShell* CreateServerShell(void* createData) override {
    lastServerCreateData = createData;
    ++serverShellsCreated;
    return serverShell;
  }
  void DestroyServerShell() override {
    ++serverShellsDestroyed;
    Add("module.DestroyServerShell");
  }
};

// Every fake, wired into one ClientServices.
struct FakeServices {
  // Declared first so that it is built before the fakes and destroyed after them. A copy of this
  // struct would have fakes still writing to the original's trace.
  Trace trace;
  FakeOnline online{trace};
  FakeArchives archives{trace};
  FakeBundles bundles{trace};
  FakeResources resources{trace};
  FakeNet net{trace};
  FakeServerLink serverLink{trace};
  FakeWorld world{trace};
  FakePhysics physics{trace};
  FakeInputDevices inputDevices{trace};
  // The real input service on top of the fake devices, so inputDevices must stay declared before
  // it.
  CZTInput input{inputDevices};
  FakeUI ui{trace};
  FakeSound sound{trace};
  FakeReplication replication{trace};
  FakeAnimation animation{trace};
  FakeStorage storage{trace};
  FakeRenderer renderer{trace};
  FakeVideo video{trace};
  FakeGameModule module{trace};

  // Claim is static and has no instance to find the trace through, so it goes by this pointer.
  static inline Trace* current = nullptr;
  // Needs an earlier call of Services, and the FakeServices it was called on must still exist.
  static void Claim() { current->push_back("render.ClaimProducer"); }

  // Also points Claim at this instance's trace. With two instances, claims go to the one whose
  // Services ran last. The returned pointers refer to members here, so this object must outlive
  // their users.
  ClientServices Services() {
    current = &trace;
    ClientServices s;
    s.online = &online;
    s.archives = &archives;
    s.bundles = &bundles;
    s.resources = &resources;
    s.net = &net;
    s.serverLink = &serverLink;
    s.world = &world;
    s.physics = &physics;
    s.input = &input;
    s.ui = &ui;
    s.sound = &sound;
    s.replication = &replication;
    s.animation = &animation;
    s.storage = &storage;
    s.renderer = &renderer;
    s.video = &video;
    s.claimRenderProducer = &Claim;
    return s;
  }
};

// A client clock that moves only when the client sleeps or a test advances `ms`.
struct ManualClock {
  // One value for the whole program. Nothing here resets it, so a test should measure from the
  // current value and not assume 1000.
  static inline uint32_t ms = 1000;
  static uint32_t Ms() { return ms; }
  // Dividing by 1000.0 keeps the fraction: 1016 ms gives 1.016 seconds, where an integer division
  // would give 1.
  static double Seconds() { return ms / 1000.0; }
  // Returns at once and moves the time instead of waiting: Sleep(16) at 1000 leaves 1016. Ms and
  // Seconds read the same value, so they always agree.
  static void Sleep(uint32_t elapsed) { ms += elapsed; }
  static ClientClock Clock() { return ClientClock{&Ms, &Seconds, &Sleep}; }
};

}  // namespace qv::test
