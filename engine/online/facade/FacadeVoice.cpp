// CNetOnlineService 149-195: the voice talkers (the core's registries), voice recording and
// packets, and the fixed-answer operations at the end of the table.
#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"
#include "engine/online/requests/OnlineRequests.h"
#include "engine/online/talkers/OnlineTalkers.h"

namespace qv {

// Serves the voice part of the interface along three routes. Listeners, remote talkers, mutes and
// the channel live in the core's talker registries; recording, packets and status questions go to
// the provider; a few rows queue a request on list 0. Many rows that name a local user ask
// PassesGate first, and a refusal ends the call before the registries or the provider are reached.
// Rows with a bool result report that refusal as false, while void rows give no sign of it.
void CNetOnlineService::SetLocalVoiceListener(uint8_t user, uint32_t channel,
                                              IOnlineVoiceListener* listener) {
  if (PassesGate(user)) Core().GetTalkers().SetLocalVoiceListener(user, channel, listener);
}
// Names a remote player and no local user, so there is no gate to ask.
void CNetOnlineService::RegisterRemoteTalker(OnlinePlayerId player, uint32_t word, uint32_t channel) {
  Core().GetTalkers().RegisterRemoteTalker(player, word, channel);
}
// Not gated, unlike SetLocalVoiceListener, so a listener can still be taken away after the user's
// gate has closed. Adding a gate here would leave it registered in that case.
void CNetOnlineService::ClearLocalVoiceListener(uint8_t user, uint32_t channel) {
  Core().GetTalkers().ClearLocalVoiceListener(user, channel);
}
void CNetOnlineService::UnregisterRemoteTalker(OnlinePlayerId player, uint32_t word, uint32_t channel) {
  Core().GetTalkers().UnregisterRemoteTalker(player, word, channel);
}
// A closed gate answers false.
void CNetOnlineService::HasLocalVoiceListener(uint8_t user, uint32_t channel, bool* has) {
  if (!PassesGate(user)) {
    // The null test covers only this refused path; with an open gate the pointer goes to the
    // registry as it came.
    if (has != nullptr) *has = false;
    return;
  }
  Core().GetTalkers().HasLocalVoiceListener(user, channel, has);
}
void CNetOnlineService::SetVoiceChannel(uint32_t a, uint32_t channel) {
  Core().GetTalkers().SetVoiceChannel(a, channel);
}
// The first argument has no effect: the registries hold one channel value for this question, so
// each caller gets the same answer whatever it passes.
void CNetOnlineService::GetVoiceChannel(uint32_t /*ignored*/, uint32_t* channel) {
  if (channel != nullptr) *channel = Core().GetTalkers().GetVoiceChannel();
}
const char* CNetOnlineService::DumpVoiceState() { return Core().GetTalkers().DumpVoiceState(); }
// False can mean a closed gate, in which case allowed is not written, or the provider's own false.
// A caller should set allowed before the call and read it only after true.
bool CNetOnlineService::IsVoiceChatAllowed(uint8_t user, bool* allowed) {
  if (!PassesGate(user)) return false;
  return Provider().IsVoiceChatAllowed(user, allowed);
}
// True means that the gate was open and the provider was called, not that recording is known to
// have begun. StopVoiceRecording, GetAvailableVoice, GetVoice and SendP2PPacket follow the same
// pattern.
bool CNetOnlineService::StartVoiceRecording(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().StartVoiceRecording(user);
  return true;
}
bool CNetOnlineService::StopVoiceRecording(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().StopVoiceRecording(user);
  return true;
}
bool CNetOnlineService::GetAvailableVoice(uint8_t user, uint32_t* bytes) {
  // On refusal bytes keeps the caller's value, so a caller that ignores the result could read a
  // stale count.
  if (!PassesGate(user)) return false;
  Provider().GetAvailableVoice(user, bytes);
  return true;
}
bool CNetOnlineService::GetVoice(uint8_t user, void* data, uint32_t capacity, uint32_t* bytes) {
  if (!PassesGate(user)) return false;
  Provider().GetVoice(user, data, capacity, bytes);
  return true;
}
// Data from a remote player goes to the talker registries, whereas the local user's own voice is
// fetched from the provider with GetVoice.
void CNetOnlineService::SubmitRemoteVoice(OnlinePlayerId player, const void* data, uint32_t bytes) {
  Core().GetTalkers().SubmitRemoteVoice(player, data, bytes);
}
void CNetOnlineService::SetTalkerListenValue(uint8_t user, OnlinePlayerId player, uint32_t value) {
  if (PassesGate(user)) Core().GetTalkers().SetTalkerListenValue(user, player, value);
}
// Passes straight to the registries without the gate that SetTalkerListenValue asks for the same
// user.
void CNetOnlineService::SetAllTalkersListenValue(uint8_t user, uint32_t value) {
  Core().GetTalkers().SetAllTalkersListenValue(user, value);
}
void CNetOnlineService::UnsupportedOp165(bool* flag) { Provider().UnsupportedOp165(flag); }
bool CNetOnlineService::ProviderUserOp166(uint8_t user, OnlinePlayerId player, bool* flag) {
  if (!PassesGate(user)) return false;
  Provider().ProviderUserOp166(user, player, flag);
  return true;
}
// The A and B pairs share one registry operation and differ only in the index: A is slot 0 and B
// is slot 1. Setter and getter of a pair must keep the same index, or a mute set through one would
// be read from the other slot.
void CNetOnlineService::SetTalkerMuteA(uint8_t user, OnlinePlayerId player, bool flag) {
  if (PassesGate(user)) Core().GetTalkers().SetTalkerMute(user, player, 0, flag);
}
// A closed gate leaves the output as the caller put it.
void CNetOnlineService::GetTalkerMuteA(uint8_t user, OnlinePlayerId player, bool* flag) {
  if (PassesGate(user)) Core().GetTalkers().GetTalkerMute(user, player, 0, flag);
}
// Slot 1, independent of the slot 0 flag in the call it makes.
void CNetOnlineService::SetTalkerMuteB(uint8_t user, OnlinePlayerId player, bool flag) {
  if (PassesGate(user)) Core().GetTalkers().SetTalkerMute(user, player, 1, flag);
}
void CNetOnlineService::GetTalkerMuteB(uint8_t user, OnlinePlayerId player, bool* flag) {
  if (PassesGate(user)) Core().GetTalkers().GetTalkerMute(user, player, 1, flag);
}
void CNetOnlineService::UnsupportedOp171(bool* flag) { Provider().UnsupportedOp171(flag); }
// The words pass on unchanged; the provider takes the third as the voice channel.
bool CNetOnlineService::EnableLocalVoiceUser(uint8_t user, uint32_t a, uint32_t b) {
  // Not gated; the result is the provider's own.
  return Provider().EnableLocalVoiceUser(user, a, b);
}
// Returns true in every case, since the provider's call is made without a gate and its outcome is
// not passed on.
bool CNetOnlineService::DisableLocalVoiceUser(uint8_t user) {
  Provider().DisableLocalVoiceUser(user);
  return true;
}
void CNetOnlineService::UnsupportedOp174(uint32_t a) { Provider().UnsupportedOp174(a); }
void CNetOnlineService::UnsupportedOp175(uint32_t a, uint32_t b, uint32_t c) {
  Provider().UnsupportedOp175(a, b, c);
}
// Despite the general name, this sends through the provider's voice packet call. The peer-to-peer
// send to a given user is the separate SendP2PPacketToUser.
bool CNetOnlineService::SendP2PPacket(uint8_t user, const void* data, uint32_t size, uint32_t channel) {
  if (!PassesGate(user)) return false;
  Provider().SendVoicePacket(user, data, size, channel);
  return true;
}
void CNetOnlineService::UnsupportedOp177(bool* flag) { Provider().UnsupportedOp177(flag); }
void CNetOnlineService::IsLoggedOn(bool* loggedOn) { Provider().IsLoggedOn(loggedOn); }
void CNetOnlineService::GetNatState(uint32_t* state) { Provider().GetNatState(state); }
// True tells only that the request was queued; the listener travels with it.
bool CNetOnlineService::QueueProviderRequest180(IProviderRequestListener* listener) {
  return QueueRequest(MakeQueueProviderRequest180Request(listener), false);
}
void CNetOnlineService::UnsupportedOp181(bool* flag) { Provider().UnsupportedOp181(flag); }
bool CNetOnlineService::QueueProviderRequest182(const void* data, uint32_t bytes,
                                                IProviderRequestListener* listener) {
  return QueueRequest(MakeQueueProviderRequest182Request(data, bytes, listener), false);
}
void CNetOnlineService::UnsupportedOp183(uint32_t a, uint32_t b) { Provider().UnsupportedOp183(a, b); }
// Goes through the request queue, as does row 187, while most neighbours of similar name call the
// provider at once. Turning it into a direct call would change its order relative to other queued
// requests.
bool CNetOnlineService::UnsupportedOp184(uint8_t a, uint32_t b) {
  return QueueRequest(MakeUnsupportedOp184Request(a, b), false);
}
void CNetOnlineService::UnsupportedOp185(bool* flag) { Provider().UnsupportedOp185(flag); }
// Hands back the provider's bool, which the void rows around it have no way to do.
bool CNetOnlineService::UnsupportedOp186(uint32_t* value) { return Provider().UnsupportedOp186(value); }
bool CNetOnlineService::UnsupportedOp187(uint8_t a, uint32_t b) {
  return QueueRequest(MakeUnsupportedOp187Request(a, b), false);
}
void CNetOnlineService::UnsupportedOp188(bool* flag) { Provider().UnsupportedOp188(flag); }
// Rows 189, 191, 193 and 195 share this shape: false for a closed gate, otherwise one provider
// call and true.
bool CNetOnlineService::ProviderUserOp189(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().ProviderUserOp189(user);
  return true;
}
void CNetOnlineService::UnsupportedOp190(bool* flag) { Provider().UnsupportedOp190(flag); }
bool CNetOnlineService::ProviderUserOp191(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().ProviderUserOp191(user);
  return true;
}
void CNetOnlineService::UnsupportedOp192(bool* flag) { Provider().UnsupportedOp192(flag); }
bool CNetOnlineService::ProviderUserOp193(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().ProviderUserOp193(user);
  return true;
}
void CNetOnlineService::UnsupportedOp194(bool* flag) { Provider().UnsupportedOp194(flag); }
bool CNetOnlineService::ProviderUserOp195(uint8_t user) {
  if (!PassesGate(user)) return false;
  Provider().ProviderUserOp195(user);
  return true;
}

}  // namespace qv
