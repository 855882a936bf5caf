/*
 * Keeps the process-wide lists of live machines and of machine types, hands incoming records to
 * the right machine, and steps the machines once per tick. A start record leads to its type's
 * factory, and the new machine registers itself while it is constructed; later state records find
 * it by mesh and machine id. The tick ends a machine and gives back the registry's reference.
 * Calls into a machine may change the registry, so both the dispatch and the tick hold references
 * of their own.
 */
#include "engine/net/mesh/statemachine/NSMRegistry.h"

#include <algorithm>

namespace qv {

namespace {

struct RegistryEntry {
  INetMesh* mesh;
  NetStateMachineRef machine;
};

std::vector<RegistryEntry>& Registry() {
  static std::vector<RegistryEntry> entries;
  return entries;
}

std::vector<const NSMFactory*>& Factories() {
  // Local to the function so that it is constructed on first use: the type records register during
  // static initialisation, whose order between source files is not fixed.
  static std::vector<const NSMFactory*> factories;
  return factories;
}

bool IsRegistered(const CNetStateMachine* machine) {
  for (const RegistryEntry& entry : Registry()) {
    if (entry.machine.Get() == machine) return true;
  }
  return false;
}

}  // namespace

void RegisterNetStateMachine(INetMesh* mesh, CNetStateMachine* machine) {
  Registry().push_back(RegistryEntry{mesh, NetStateMachineRef(machine)});
}

NetStateMachineRef FindNetStateMachine(INetMesh* mesh, uint32_t machineId) {
  for (const RegistryEntry& entry : Registry()) {
    // The id alone is not enough: two meshes that each run the fixed-id type 104 both have a
    // machine 104.
    if (entry.mesh == mesh && entry.machine->GetMachineId() == machineId) return entry.machine;
  }
  return {};
}

NetStateMachineRef FindNetStateMachineOfType(INetMesh* mesh, NSMTypeId typeId) {
  for (const RegistryEntry& entry : Registry()) {
    if (entry.mesh == mesh && entry.machine->GetTypeId() == typeId) return entry.machine;
  }
  return {};
}

void UnregisterNetStateMachine(CNetStateMachine* machine) {
  auto& entries = Registry();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->machine.Get() == machine) {
      // Take the entry out before its reference goes: the release may run the destructor.
      NetStateMachineRef released = std::move(it->machine);
      entries.erase(it);
      return;
    }
  }
}

void UnregisterMeshStateMachines(INetMesh* mesh) {
  auto& entries = Registry();
  // Holds the references until the function returns, so destructors run only after the loop is
  // done with its iterators and the mesh's entries are gone.
  std::vector<NetStateMachineRef> released;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->mesh == mesh) {
      released.push_back(std::move(it->machine));
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<NetStateMachineRef> GetMeshStateMachines(INetMesh* mesh) {
  // A copy, so the caller may call into the machines while they register or unregister others.
  std::vector<NetStateMachineRef> machines;
  for (const RegistryEntry& entry : Registry()) {
    if (entry.mesh == mesh) machines.push_back(entry.machine);
  }
  return machines;
}

uint32_t CountMeshStateMachines(INetMesh* mesh) {
  uint32_t count = 0;
  for (const RegistryEntry& entry : Registry()) count += entry.mesh == mesh ? 1 : 0;
  return count;
}

void RegisterNSMFactory(const NSMFactory* factory) {
  if (factory != nullptr) Factories().push_back(factory);
}

const NSMFactory* FindNSMFactory(NSMTypeId typeId) {
  // The first record registered for a type id wins; a later one with the same id is not found.
  for (const NSMFactory* factory : Factories()) {
    if (factory->typeId == typeId) return factory;
  }
  return nullptr;
}

CNetStateMachine* CreateNetStateMachine(NSMTypeId typeId, INetStateMachineMesh* mesh, uint8_t parameter) {
  const NSMFactory* factory = FindNSMFactory(typeId);
  if (factory == nullptr || factory->create == nullptr) return nullptr;
  return factory->create(mesh, parameter);
}

void ApplyRemoteStart(CNetStateMachine* machine, uint8_t sender, const NSMStartMessage& start) {
  // These values replace what the constructor set. Taking over the initiator's machine id is what
  // lets its later state records find this instance, as a type without a fixed id has just drawn a
  // random one of its own.
  machine->initiator_ = sender;
  machine->parameter_ = start.parameter;
  machine->machineId_ = start.machineId;
}

void DispatchNetStateMachineMessage(INetStateMachineMesh* mesh, uint8_t sender, CMessageReader& message) {
  if (message.GetBitsLeft() < 32) return;
  // The kind is read from a copy, so that message still stands at the start of the record when
  // ReadFrom reads the whole of it.
  CMessageReader peek(message);
  const uint32_t kind = peek.ReadBits(32);
  if (kind == kNSMStartKind) {
    NSMStartMessage start;
    if (!start.ReadFrom(message)) return;
    const NSMFactory* factory = FindNSMFactory(start.typeId);
    if (factory == nullptr || !factory->remoteCreatable) return;
    // ReadFrom has moved message past the start record, so the copy given to the check begins at
    // the extra data, and message keeps that data unread for the new machine.
    if (factory->acceptRemoteStart != nullptr &&
        !factory->acceptRemoteStart(mesh, sender, CMessageReader(message))) {
      return;
    }
    if (NetStateMachineRef existing = FindNetStateMachine(mesh, start.machineId)) {
      // Only a start of the same type competes; another type never pushes a machine out.
      if ((existing->GetFlags() & kNSMFixedId) == 0 || existing->GetTypeId() != start.typeId) return;
      // The same initiator starting again after our instance ended (it only waits for the tick
      // to remove it) begins a new run; a competing start from a lower node id replaces ours.
      const bool ended = existing->GetStatus() == kNSMStatusFinished || existing->IsAborted();
      const bool restart = existing->GetInitiator() == sender && ended;
      // If node 5 started ours, a start from 3 replaces it and one from 7 is dropped. When 3 and 5
      // start at the same time, both apply this rule and both end up with the run of node 3.
      if (!restart && existing->GetInitiator() <= sender) return;
      // Must come before the count and the creation: it frees a place under the limit, and a
      // lookup by id, which takes the first match, would otherwise still return the old machine.
      // The replaced machine gets neither OnComplete nor its completion callback.
      UnregisterNetStateMachine(existing.Get());
    }
    if (CountMeshStateMachines(mesh) >= kNSMMachinesPerMesh) return;
    // The factory is given the sender as its parameter; the parameter carried by the start record
    // is set afterwards by ApplyRemoteStart.
    CNetStateMachine* created = CreateNetStateMachine(start.typeId, mesh, sender);
    if (created == nullptr) return;
    NetStateMachineRef machine(created);
    if ((created->GetFlags() & kNSMFixedId) != 0 && start.machineId != start.typeId) {
      // A fixed-id type lives under its type id only, where competing starts find it.
      UnregisterNetStateMachine(created);
      return;
    }
    ApplyRemoteStart(created, sender, start);
    // The start is replayed as a state message for state 1, so it takes the same path as later
    // states. The machine is still in state 0, so the base SetState sees a change and reports
    // state 1 back, which the initiator needs before it accepts other reports. ApplyRemoteStart
    // has to run first, because HandleRemoteState ignores a sender that is not the initiator.
    NSMStateMessage first;
    first.machineId = start.machineId;
    first.state = kNetState_Start;
    created->HandleRemoteState(mesh, sender, first, message);
  } else if (kind == kNSMStateKind) {
    NSMStateMessage state;
    if (!state.ReadFrom(message)) return;
    if (NetStateMachineRef machine = FindNetStateMachine(mesh, state.machineId)) {
      machine->HandleRemoteState(mesh, sender, state, message);
    }
  }
}

void UpdateNetStateMachines() {
  // The calls below may add or remove registry entries, which would invalidate a loop over the
  // registry itself. The copies also keep each machine alive until the tick ends.
  std::vector<NetStateMachineRef> snapshot;
  snapshot.reserve(Registry().size());
  for (const RegistryEntry& entry : Registry()) snapshot.push_back(entry.machine);
  for (const NetStateMachineRef& held : snapshot) {
    CNetStateMachine* machine = held.Get();
    // A callback earlier in this tick may have ended it.
    if (!IsRegistered(machine)) continue;
    const uint32_t now = machine->mesh_->GetNowMs();
    // Unsigned subtraction stays right when the clock wraps: last activity 0xFFFFFF00 and now
    // 0x00000100 give 512 ms. A machine that has not been started does not time out.
    if (machine->status_ == kNSMStatusRunning && now - machine->lastActivity_ > machine->timeoutMs_) {
      machine->OnUpdate(true);
      // The fields are set directly, so no state message goes out. The machine stays registered,
      // and the next tick takes the last branch, which calls OnUpdate(true) once more and then
      // ends it.
      machine->status_ = kNSMStatusFinished;
      machine->state_ = kNetState_Finished;
      machine->timedOut_ = true;
      machine->aborted_ = true;
    } else if (machine->status_ != kNSMStatusFinished && !machine->aborted_) {
      machine->OnUpdate(false);
    } else {
      machine->OnUpdate(true);
      machine->OnComplete();
      UnregisterNetStateMachine(machine);
      // Runs after the removal, so a lookup from inside the callback no longer finds this machine;
      // the snapshot's reference keeps the pointer valid.
      if (machine->callback_ != nullptr) machine->callback_(machine->callbackData_, machine);
    }
  }
}

namespace {

// The base type: no behaviour of its own. Only ever made locally.
CNetStateMachine* CreateBaseMachine(INetStateMachineMesh* mesh, uint8_t) {
  return new CNetStateMachine(kNSMTypeBase, mesh, 0);
}

const NSMFactory kBaseFactory{kNSMTypeBase, "NSM", &CreateBaseMachine, nullptr, false};
// The list stores the pointer, not a copy, so a type record must live as long as the process.
const NSMFactoryRegistration kBaseRegistration{&kBaseFactory};

}  // namespace

}  // namespace qv
