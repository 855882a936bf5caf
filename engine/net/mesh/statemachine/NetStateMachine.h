// Net state machines: one multi-step procedure (admitting a node, electing a host, moving to a
// new host) carried out in step by the nodes of a mesh.
//
// One node, the initiator, starts a machine; every other node of its mesh (a participant) makes
// its own instance of the same type when the start message arrives. The initiator moves to its
// next state when every participant has reported its current state; participants follow the
// states the initiator sends and report each state they reach. All traffic is reliable node
// messages with id 14 (NSMMessages.h). Base states: 1 start, 2 complete, 3 finished (local,
// never sent), 4 aborted; types add their own from 6 on.
//
// This folder holds the base class, the type records by which a participant makes the right
// machine (NSMFactory), the process-wide registry of live machines keyed by mesh, the id-14
// dispatch and the per-frame tick (UpdateNetStateMachines) with its timeouts. The machines
// themselves are in ../machines.
//
// Trust: a start from a node is only taken when the type's record allows it (the base type 100
// is never made remotely; each type may check the sender, see NSMFactory::acceptRemoteStart), at
// most kNSMMachinesPerMesh machines live per mesh, and a participant takes state messages only
// from its initiator. The initiator ignores reports from nodes that are not its participants.
//
// Runs of one fixed id: a fixed-id machine that ends and is started again by the same initiator
// carries the same machine id, and the state records carry nothing else that tells the runs apart.
// Reports of the earlier run may still be on their way (a participant echoes the abort that ended
// it), so the initiator takes a participant's reports only once that participant has reported the
// start state of the current run: each link is in order, so whatever follows that report belongs
// to this run. On the participants' side a start from the initiator of an instance that has
// already ended (it waits for the tick to remove it) begins the new run at once.
//
// Who calls it: the mesh (dispatch, starting its own machines, reset), the engine client or a
// test once per frame (UpdateNetStateMachines).
// Threads: main thread only; the registry is not locked. Machines are counted; whoever calls
// into a machine holds a reference during the call, because a callback may unregister it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/net/mesh/NetMeshFace.h"
#include "engine/net/mesh/statemachine/CountedRef.h"
#include "engine/net/mesh/statemachine/NSMMessages.h"

namespace qv {

// What a machine needs of its mesh beyond the mesh face: the mesh's clock, and the mesh's own
// listener that forwards an event to the owner and then to every machine of the mesh. The
// engine's CNetMesh implements it; framework tests may put a small mesh of their own behind it.
class INetStateMachineMesh : public INetMesh {
 public:
  virtual uint32_t GetNowMs() = 0;
  virtual INetMeshListener* GetForwardingListener() = 0;
};

using NSMTypeId = uint32_t;

inline constexpr NSMTypeId kNSMTypeBase = 100;
inline constexpr NSMTypeId kNSMTypeJoinMesh = 102;
inline constexpr NSMTypeId kNSMTypeHostVote = 103;
inline constexpr NSMTypeId kNSMTypeMigrateHost = 104;
inline constexpr NSMTypeId kNSMTypePeerJoin = 112;

inline constexpr uint32_t kNSMDefaultTimeoutMs = 15000;
inline constexpr uint32_t kNSMMachinesPerMesh = 32;

enum NetState : uint32_t {
  kNetState_None = 0,
  kNetState_Start = 1,
  kNetState_Complete = 2,
  kNetState_Finished = 3,
  kNetState_Aborted = 4,
};

enum NSMStatus : uint32_t {
  kNSMStatusNotStarted = 0,
  kNSMStatusRunning = 2,
  kNSMStatusFinished = 5,
};

// Flags of a machine.
inline constexpr uint32_t kNSMFixedId = 1;  // the machine id is the type id

struct NSMParticipant {
  uint8_t node = kMeshNoNode;
  uint32_t sentState = 0;
  uint32_t reportedState = 0;
  // The participant has reported the start state of this run. Local only, never sent.
  bool startReported = false;
};

class CNetStateMachine;

// A machine type. Registered once (RegisterNSMFactory), looked up by type id.
struct NSMFactory {
  NSMTypeId typeId;
  const char* name;
  // A new machine for the mesh (registered, so it carries the registry's reference), or null.
  CNetStateMachine* (*create)(INetStateMachineMesh* mesh, uint8_t parameter);
  // Whether a start from `sender` may make this type on `mesh`; `startData` is the start's
  // extra message (a copy the check may read). Null: every start is taken; a record whose
  // `remoteCreatable` is false is never made from a start message.
  bool (*acceptRemoteStart)(INetStateMachineMesh* mesh, uint8_t sender, CMessageReader startData);
  bool remoteCreatable = true;
};

class CNetStateMachine : public INetMeshListener {
 public:
  using CompletionCallback = void (*)(void* data, CNetStateMachine* machine);

  // Registers {mesh, machine}; the registry holds the first reference.
  CNetStateMachine(NSMTypeId typeId, INetStateMachineMesh* mesh, uint32_t flags);
  ~CNetStateMachine() override;
  CNetStateMachine(const CNetStateMachine&) = delete;
  CNetStateMachine& operator=(const CNetStateMachine&) = delete;

  uint32_t AddRef() { return ++refs_; }
  uint32_t Release();
  uint32_t GetRefCount() const { return refs_; }

  // Per-frame work; `finishing` on the tick that times it out or ends it.
  virtual void OnUpdate(bool finishing) {}
  virtual const char* GetStateName(uint32_t state) { return ""; }
  // Moves to `state` and tells the participants (or the initiator) with `extra` appended.
  virtual void SetState(uint32_t state, CNetMessageRead* extra = nullptr);
  // The extra message of the start (none by default); the caller takes the reference.
  virtual CNetMessageRead* CreateStartData(uint8_t parameter) { return nullptr; }
  // Participant: a state from the initiator. The base follows it and reports it.
  virtual void OnStateMessage(const NSMStateMessage& message, CMessageReader& extra);
  // Initiator: a participant reported `state`.
  virtual void OnParticipantState(uint8_t node, uint32_t state, CMessageReader& extra) {}
  virtual void OnComplete() {}

  // Initiator side: state 1 for every other node of the mesh.
  void Start(uint8_t parameter);
  // A state message from `sender` (the dispatch, or the start applied as state 1).
  void HandleRemoteState(INetStateMachineMesh* mesh, uint8_t sender, const NSMStateMessage& message,
                         CMessageReader& extra);
  void SetCompletionCallback(CompletionCallback callback, void* data) {
    callback_ = callback;
    callbackData_ = data;
  }
  bool HasCompletionCallback() const { return callback_ != nullptr; }
  bool IsInitiator();
  bool AllParticipantsReached() const;
  // Node 254: every participant.
  void SetParticipantSentState(uint8_t node, uint32_t state);
  // The initiator sends to every participant, a participant to the initiator.
  void SendToParticipants(CNetMessageRead* message);
  void SetStatus(uint32_t status);

  INetStateMachineMesh* GetMesh() const { return mesh_; }
  NSMTypeId GetTypeId() const { return typeId_; }
  uint32_t GetMachineId() const { return machineId_; }
  uint32_t GetState() const { return state_; }
  uint32_t GetStatus() const { return status_; }
  uint32_t GetFlags() const { return flags_; }
  uint8_t GetInitiator() const { return initiator_; }
  uint8_t GetStartParameter() const { return parameter_; }
  uint32_t GetTimeout() const { return timeoutMs_; }
  void SetTimeout(uint32_t milliseconds) { timeoutMs_ = milliseconds; }
  uint32_t GetLastActivity() const { return lastActivity_; }
  bool IsTimedOut() const { return timedOut_; }
  bool IsAborted() const { return aborted_; }
  const std::vector<NSMParticipant>& GetParticipants() const { return participants_; }
  // The participant's index, or -1.
  int FindParticipant(uint8_t node) const;

 protected:
  // Drops the participant (the last one moves into its place); false when it is none.
  bool RemoveParticipant(uint8_t node);
  void MarkAborted() { aborted_ = true; }

 private:
  friend void ApplyRemoteStart(CNetStateMachine*, uint8_t, const NSMStartMessage&);
  friend void UpdateNetStateMachines();
  friend void DispatchNetStateMachineMessage(INetStateMachineMesh*, uint8_t, CMessageReader&);

  uint32_t refs_ = 0;
  uint32_t timeoutMs_ = kNSMDefaultTimeoutMs;
  NSMTypeId typeId_;
  std::vector<NSMParticipant> participants_;
  INetStateMachineMesh* mesh_;
  uint32_t lastActivity_ = 0;
  uint32_t machineId_ = 0;
  uint32_t state_ = kNetState_None;
  uint32_t status_ = kNSMStatusNotStarted;
  uint8_t initiator_ = kMeshNoNode;
  uint8_t parameter_ = kMeshNoNode;
  CompletionCallback callback_ = nullptr;
  void* callbackData_ = nullptr;
  uint32_t flags_;
  bool timedOut_ = false;
  bool aborted_ = false;
};

using NetStateMachineRef = TCountedRef<CNetStateMachine>;

// The first live machine of the mesh with that id (a counted reference), or none.
NetStateMachineRef FindNetStateMachine(INetMesh* mesh, uint32_t machineId);
// The first live machine of the mesh of that type, or none.
NetStateMachineRef FindNetStateMachineOfType(INetMesh* mesh, NSMTypeId typeId);
// Removes the machine's first entry, keeping the order of the rest.
void UnregisterNetStateMachine(CNetStateMachine* machine);
// Removes every machine of the mesh (its reset and its destruction).
void UnregisterMeshStateMachines(INetMesh* mesh);
// The mesh's live machines in registry order, each held.
std::vector<NetStateMachineRef> GetMeshStateMachines(INetMesh* mesh);
uint32_t CountMeshStateMachines(INetMesh* mesh);

void RegisterNSMFactory(const NSMFactory* factory);
const NSMFactory* FindNSMFactory(NSMTypeId typeId);
// The type's new machine (registered), or null when the type has no record or refuses.
CNetStateMachine* CreateNetStateMachine(NSMTypeId typeId, INetStateMachineMesh* mesh, uint8_t parameter);

// An id-14 node message from `sender`, positioned after the 4-bit id.
void DispatchNetStateMachineMessage(INetStateMachineMesh* mesh, uint8_t sender, CMessageReader& message);

// The per-frame tick of every live machine: timeouts, OnUpdate, and the end of finished machines
// (OnUpdate(true), OnComplete, unregister, completion callback). Machines unregistered by a
// callback are not stepped again; machines made during the tick wait for the next one.
void UpdateNetStateMachines();

// Makes a type record register at start-up: `static NSMFactoryRegistration r{&record};`.
struct NSMFactoryRegistration {
  explicit NSMFactoryRegistration(const NSMFactory* factory) { RegisterNSMFactory(factory); }
};

}  // namespace qv
