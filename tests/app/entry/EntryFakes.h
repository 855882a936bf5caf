// Fakes of the engine client, its client shell and input handler, and the video device, each
// writing what it is asked into one shared trace.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/app/entry/ProgramEntry.h"
#include "engine/app/gamemodule/ClientShell.h"
#include "engine/app/window/AppWindow.h"

namespace qv::test {

using Trace = std::vector<std::string>;

// Turns each callback into one string, the event's name and then its numbers in decimal, so a test
// can compare a run's whole input with a plain list. The trace is held by reference and must
// outlive the handler.
class FakeInputHandler final : public IClientInputHandler {
 public:
  explicit FakeInputHandler(Trace& calls) : calls_(calls) {}
  void OnDeactivate() override { calls_.push_back("Deactivate"); }
  void OnActivate() override { calls_.push_back("Activate"); }
  void OnRenderingResumed() override { calls_.push_back("RenderingResumed"); }
  void OnRenderingSuspended() override { calls_.push_back("RenderingSuspended"); }
  // The code is written as a number, not as a character: Escape gives "Char 27".
  void OnChar(char16_t code) override { calls_.push_back("Char " + std::to_string(code)); }
  void OnInputLanguageChanged() override { calls_.push_back("InputLanguageChanged"); }
  void OnKeyDown(uint32_t key, uint32_t mods) override {
    calls_.push_back("KeyDown " + std::to_string(key) + " " + std::to_string(mods));
  }
  void OnKeyUp(uint32_t key, uint32_t mods) override {
    calls_.push_back("KeyUp " + std::to_string(key) + " " + std::to_string(mods));
  }
  void OnMouseButtonDown(uint32_t button, InputPoint p) override {
    calls_.push_back("ButtonDown " + std::to_string(button) + " " + Point(p));
  }
  void OnMouseButtonUp(uint32_t button, InputPoint p) override {
    calls_.push_back("ButtonUp " + std::to_string(button) + " " + Point(p));
  }
  void OnMouseMove(InputPoint p) override { calls_.push_back("Move " + Point(p)); }
  void OnMouseLeave() override { calls_.push_back("Leave"); }
  void OnMouseWheel(int32_t notches, InputPoint p) override {
    calls_.push_back("Wheel " + std::to_string(notches) + " " + Point(p));
  }

 private:
  static std::string Point(InputPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  Trace& calls_;
};

// Records CanQuit in the main trace while its input handler writes to a trace of its own, so a
// test of the start-up and shutdown order is not disturbed by input entries. The handler is a
// member and lives as long as the shell.
class FakeShell final : public IClientShell {
 public:
  FakeShell(Trace& trace, Trace& input) : trace_(trace), handler_(input) {}
  int refusals = 0;  // CanQuit answers no this many times first
  int canQuitAsked = 0;

  void Update() override {}
  int32_t OnEngineInitialized(DriverSettings*, const DeviceSettings*) override { return 0; }
  void OnEngineTerm() override {}
  void OnActivated() override {}
  void Reserved() override {}
  IClientInputHandler* GetInputHandler() override { return &handler_; }
  void OnDisconnected(uint32_t, const char16_t*) override {}
  void OnEnterWorld(const char*) override {}
  void OnExitWorld() override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnObjectRemoved(CEngineObject*) override {}
  void OnObjectMessage(CEngineObject*, CNetMessageRead*) override {}
  uint32_t QueryNetState() override { return 0; }
  // Only the count is written; the class pointer stays as the caller had it, so the zero has to be
  // read first.
  void GetObjectClasses(const GameObjectClassDescriptor**, uint32_t* count) override { *count = 0; }
  void OnWorldInfo(const char*, double) override {}
  void OnServerSignal() override {}
  void OnPreTerm() override {}
  void SetServerTime(double) override {}
  bool CanQuit() override {
    trace_.push_back("shell.CanQuit");
    // The count goes up before the comparison: with refusals 3 the first three calls compare 1, 2
    // and 3 and refuse, the fourth compares 4 > 3 and agrees. With the default 0 the first call
    // agrees.
    return ++canQuitAsked > refusals;
  }
  void OnVideoReleased() override {}

 private:
  Trace& trace_;
  FakeInputHandler handler_;
};

// A client whose frames are scripted by the test. The shell is handed out through active_, which
// is set by a successful Init and cleared by Terminate, so GetClientShell answers null before and
// after that span.
class FakeClient final : public IClientRuntime {
 public:
  FakeClient(Trace& trace, FakeShell* shell) : trace_(trace), shell_(shell) {}
  ~FakeClient() override {
    // Calling an empty std::function throws, so the hook runs only when a test has set one.
    if (onDestroy) onDestroy();
  }
  std::function<void()> onDestroy;
  int initResult = 0;
  const char* pendingOnInit = nullptr;  // PostQuitWithError'd by a failing Init
  // Called after the frame's key dispatch with the frame's number (1, 2, ...); its answer is the
  // frame's result. Default: ask to quit on the first frame.
  std::function<int(FakeClient&, int)> onFrame = [](FakeClient& c, int) {
    c.quitRequested = true;
    return 0;
  };
  bool quitRequested = false;
  bool blockSystemKeys = false;
  ConfigFileList configFiles;
  int frames = 0;

  int Init(const ConfigFileList& files) override {
    trace_.push_back("client.Init");
    configFiles = files;
    // Posted before the result is returned, so the text is already pending when the caller learns
    // of the failure.
    if (pendingOnInit) PostQuitWithError(pendingOnInit);
    if (initResult == 0) active_ = shell_;
    return initResult;
  }
  int Frame() override {
    trace_.push_back("client.Frame");
    // Keys go out before onFrame runs, so a key event that onFrame causes is not part of the same
    // frame's dispatch.
    DispatchKeyEvents();
    ++frames;
    if (frames > 500) return 99;  // a broken test must not hang
    return onFrame(*this, frames);
  }
  void Terminate() override {
    trace_.push_back("client.Terminate");
    active_ = nullptr;
  }
  IClientShell* GetClientShell() override { return active_; }
  bool IsQuitRequested() const override { return quitRequested; }
  void DispatchKeyEvents() override {
    // Without an active shell there is no handler to give the keys to, and the queue is left
    // untouched.
    if (!active_) return;
    IClientInputHandler* handler = active_->GetInputHandler();
    GetKeyEventQueue().Dispatch([&](uint32_t key, uint32_t mods) { handler->OnKeyDown(key, mods); },
                                [&](uint32_t key, uint32_t mods) { handler->OnKeyUp(key, mods); });
  }
  bool BlocksSystemKeys() const override { return blockSystemKeys; }
  bool IsVideoReleasedByGame() const override { return false; }
  void StopAllSounds(bool force) override { trace_.push_back(force ? "client.StopAllSounds(force)" : "client.StopAllSounds"); }

 private:
  Trace& trace_;
  FakeShell* shell_;
  FakeShell* active_ = nullptr;
};

class FakeVideo final : public IEntryVideo {
 public:
  explicit FakeVideo(Trace& trace) : trace_(trace) {}
  int lostTurns = 0;                 // IsDeviceLost answers yes this many times
  std::vector<bool> restoreAnswers;  // RestoreVideo's answers in order; then true
  bool cooperative = true;

  void Sync() override { trace_.push_back("video.Sync"); }
  // The first test keeps the counter from going below zero: with lostTurns 2 the answers are yes
  // (2 to 1), yes (1 to 0), then no for good.
  bool IsDeviceLost() override { return lostTurns > 0 && lostTurns-- > 0; }
  void ReleaseVideo() override { trace_.push_back("video.Release"); }
  bool RestoreVideo() override {
    trace_.push_back("video.Restore");
    // Answers are used up from the front: {true, false} gives true, then false, and every later
    // call finds the list empty and succeeds.
    if (restoreAnswers.empty()) return true;
    const bool answer = restoreAnswers.front();
    restoreAnswers.erase(restoreAnswers.begin());
    return answer;
  }
  bool IsWindowed() override { return true; }
  bool TestCooperativeLevel() override { return cooperative; }

 private:
  Trace& trace_;
};

}  // namespace qv::test
