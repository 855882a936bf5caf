// The game module calls the engine interfaces by position, so each operation must sit in its
// slot. The Itanium ABI gives a virtual member pointer the value 1 + the byte offset of its
// vtable entry; the table's numbers count one destructor entry where the ABI emits two, so an
// operation numbered n sits in entry n + 1.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/client/EngineClientInterface.h"
#include "engine/server/EngineServerInterface.h"

namespace qv {
namespace {

// Takes a pointer to a virtual member and works out which vtable entry it uses, without an object
// and without calling anything. F is deduced from the argument, so the member's name must not be
// overloaded in its class, or the call does not compile. With 8-byte pointers,
// &IEngineCommon::GetPhysics has to hold 25: (25 - 1) / 8 gives entry 3, which is operation 2 in
// the table.
template <class F>
size_t EntryOf(F member) {
  // Under this ABI a member function pointer is two words: the function part first, then an
  // adjustment to the this pointer. A compiler with a pointer of another size stops here at build
  // time instead of giving meaningless entries.
  static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  // The language has no cast from a member pointer to an integer, so the bytes are copied out.
  // Only words[0] is used afterwards; the adjustment in words[1] says nothing about the entry.
  std::memcpy(words, &member, sizeof(words));
  // A non-virtual member holds its function's address instead, which is even under this ABI and so
  // cannot leave the remainder 1. The check is not fatal: a number is still returned, and the slot
  // comparison made with it is likely to fail as well.
  EXPECT_EQ(words[0] % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual member";
  // With 8-byte pointers the value 1 is entry 0, 9 is entry 1 and 17 is entry 2.
  return static_cast<size_t>(words[0] - 1) / sizeof(void*);
}

// Pairs the place the compiler gave an operation with the number the module's table gives it. The
// two scales differ by one, so the fields must not be compared directly; ExpectInSlots does the
// conversion.
struct Slot {
  // Zero-based vtable entry from EntryOf, with both destructor entries counted.
  size_t entry;
  // Position in the engine table, where the destructor counts once. The lists start at 2 because
  // number 1 is GetClassName, which is checked on its own.
  int number;
};

// The entries are worked out while the caller builds the vector, so a "not a virtual member"
// failure is reported before any slot mismatch.
void ExpectInSlots(const std::vector<Slot>& slots) {
  // A mismatch does not end the loop. When a virtual member is inserted, removed or moved, the
  // operations behind it shift too, so the lowest number reported is the place to look first. For
  // example, one inserted just before GetTimer puts GetTimer in entry 7 instead of 6, and the
  // failures start at operation 5.
  for (const Slot& slot : slots)
    EXPECT_EQ(slot.entry, static_cast<size_t>(slot.number) + 1) << "operation " << slot.number;
}

// The order of declaration is the contract here: virtual members get their vtable entries in the
// order the class declares them. Reordering IEngineCommon still compiles, and callers that use
// names keep working, but a module calling by position would reach a different operation.
TEST(EngineTableOrder, SharedOperationsSitInTheirSlots) {
  // Fixes the starting point for the + 1 in ExpectInSlots: the two destructor entries take 0 and
  // 1, so the first operation after them must be entry 2.
  EXPECT_EQ(EntryOf(&IBaseInterface::GetClassName), 2u);
  // The numbers run from 2 to 100 without a gap. The Reserved operations are listed because they
  // hold a place: without Reserved12, GetRequestObject would move from entry 14 to 13 and the
  // later ones with it. A virtual member appended after Reserved100 would pass this list, but it
  // would push the client and server operations up and fail the two tests below.
  ExpectInSlots({
      {EntryOf(&IEngineCommon::GetPhysics), 2},
      {EntryOf(&IEngineCommon::GetResourceMgr), 3},
      {EntryOf(&IEngineCommon::GetFileStorageRequestMgr), 4},
      {EntryOf(&IEngineCommon::GetTimer), 5},
      {EntryOf(&IEngineCommon::GetModelInterface), 6},
      {EntryOf(&IEngineCommon::GetAnimation), 7},
      {EntryOf(&IEngineCommon::GetVolumeBrushMgr), 8},
      {EntryOf(&IEngineCommon::GetBubbleMgr), 9},
      {EntryOf(&IEngineCommon::GetFileMgr), 10},
      {EntryOf(&IEngineCommon::GetResourceBundleMgr), 11},
      {EntryOf(&IEngineCommon::Reserved12), 12},
      {EntryOf(&IEngineCommon::GetRequestObject), 13},
      {EntryOf(&IEngineCommon::SendObjectMessageToClients), 14},
      {EntryOf(&IEngineCommon::SendObjectMessageToServer), 15},
      {EntryOf(&IEngineCommon::CreateWorld), 16},
      {EntryOf(&IEngineCommon::GetObjectWorld), 17},
      {EntryOf(&IEngineCommon::GetMainWorld), 18},
      {EntryOf(&IEngineCommon::ReleaseWorld), 19},
      {EntryOf(&IEngineCommon::SetObjectFloatValue), 20},
      {EntryOf(&IEngineCommon::SetObjectActive), 21},
      {EntryOf(&IEngineCommon::GetObjectGameInstance), 22},
      {EntryOf(&IEngineCommon::FindClass), 23},
      {EntryOf(&IEngineCommon::GetObjectClass), 24},
      {EntryOf(&IEngineCommon::GetObjectClassDescriptor), 25},
      {EntryOf(&IEngineCommon::IsKindOfClass), 26},
      {EntryOf(&IEngineCommon::GetObjectName), 27},
      {EntryOf(&IEngineCommon::GetObjectResourceString), 28},
      {EntryOf(&IEngineCommon::FindObjectInWorld), 29},
      {EntryOf(&IEngineCommon::FindObject), 30},
      {EntryOf(&IEngineCommon::IsObjectFlag0x800), 31},
      {EntryOf(&IEngineCommon::GetObjectRotation), 32},
      {EntryOf(&IEngineCommon::SetObjectRotation), 33},
      {EntryOf(&IEngineCommon::GetObjectPosition), 34},
      {EntryOf(&IEngineCommon::SetObjectPosition), 35},
      {EntryOf(&IEngineCommon::RefreshObjectPosition), 36},
      {EntryOf(&IEngineCommon::GetObjectTransform), 37},
      {EntryOf(&IEngineCommon::GetObjectRigidTransform), 38},
      {EntryOf(&IEngineCommon::SetObjectTransform), 39},
      {EntryOf(&IEngineCommon::SetObjectRigidTransform), 40},
      {EntryOf(&IEngineCommon::GetObjectScale), 41},
      {EntryOf(&IEngineCommon::SetObjectScale), 42},
      {EntryOf(&IEngineCommon::GetObjectExtents), 43},
      {EntryOf(&IEngineCommon::SetObjectExtents), 44},
      {EntryOf(&IEngineCommon::GetObjectVelocity), 45},
      {EntryOf(&IEngineCommon::SetObjectVelocity), 46},
      {EntryOf(&IEngineCommon::MoveObjectTo), 47},
      {EntryOf(&IEngineCommon::GetObjectColor), 48},
      {EntryOf(&IEngineCommon::SetObjectColorRGB), 49},
      {EntryOf(&IEngineCommon::SetObjectAlpha), 50},
      {EntryOf(&IEngineCommon::SetObjectColor32), 51},
      {EntryOf(&IEngineCommon::GetObjectKindId), 52},
      {EntryOf(&IEngineCommon::GetObjectResourceKey), 53},
      {EntryOf(&IEngineCommon::SetObjectRenderVariant), 54},
      {EntryOf(&IEngineCommon::FindObjectsInBox), 55},
      {EntryOf(&IEngineCommon::FindObjectsInSphere), 56},
      {EntryOf(&IEngineCommon::IntersectSegment), 57},
      {EntryOf(&IEngineCommon::IntersectSegmentWithObject), 58},
      {EntryOf(&IEngineCommon::Reserved59), 59},
      {EntryOf(&IEngineCommon::DebugPrint), 60},
      {EntryOf(&IEngineCommon::FindConsoleVar), 61},
      {EntryOf(&IEngineCommon::ExecuteConsoleCommand), 62},
      {EntryOf(&IEngineCommon::GetConsoleVarFloat), 63},
      {EntryOf(&IEngineCommon::GetConsoleVarString), 64},
      {EntryOf(&IEngineCommon::GetConsoleVarBool), 65},
      {EntryOf(&IEngineCommon::SetConsoleVarFloat), 66},
      {EntryOf(&IEngineCommon::SetConsoleVarString), 67},
      {EntryOf(&IEngineCommon::OpenClientSocket), 68},
      {EntryOf(&IEngineCommon::GetGameTimeSeconds), 69},
      {EntryOf(&IEngineCommon::GetGameTimeMs), 70},
      {EntryOf(&IEngineCommon::GetObjectUserValue), 71},
      {EntryOf(&IEngineCommon::GetFrameTimeMs), 72},
      {EntryOf(&IEngineCommon::GetFrameTimeSeconds), 73},
      {EntryOf(&IEngineCommon::CreateGameObject), 74},
      {EntryOf(&IEngineCommon::RemoveObject), 75},
      {EntryOf(&IEngineCommon::AddObjectListener), 76},
      {EntryOf(&IEngineCommon::OpenFileOutStream), 77},
      {EntryOf(&IEngineCommon::CreateMemoryStreamIn), 78},
      {EntryOf(&IEngineCommon::CreateBlockChainOutStream), 79},
      {EntryOf(&IEngineCommon::CreateBlockChainInStream), 80},
      {EntryOf(&IEngineCommon::FreeBlockChain), 81},
      {EntryOf(&IEngineCommon::CompressBlockChain), 82},
      {EntryOf(&IEngineCommon::DecompressBlockChain), 83},
      {EntryOf(&IEngineCommon::GetMaxCompressedSize), 84},
      {EntryOf(&IEngineCommon::CompressData), 85},
      {EntryOf(&IEngineCommon::DecompressData), 86},
      {EntryOf(&IEngineCommon::Reserved87), 87},
      {EntryOf(&IEngineCommon::GetSoundId), 88},
      {EntryOf(&IEngineCommon::GetWorldName), 89},
      {EntryOf(&IEngineCommon::InitObjectFromCreateRecord), 90},
      {EntryOf(&IEngineCommon::GetObjectFlags), 91},
      {EntryOf(&IEngineCommon::SetObjectFlags), 92},
      {EntryOf(&IEngineCommon::GetAttachmentObjects), 93},
      {EntryOf(&IEngineCommon::GetAttachedObjects), 94},
      {EntryOf(&IEngineCommon::GetAttachmentTransform), 95},
      {EntryOf(&IEngineCommon::GetObjectFlagsChecked), 96},
      {EntryOf(&IEngineCommon::CreateWriteMessage), 97},
      {EntryOf(&IEngineCommon::Reserved98), 98},
      {EntryOf(&IEngineCommon::Reserved99), 99},
      {EntryOf(&IEngineCommon::Reserved100), 100},
  });
}

// The module deletes what 132 and 133 hand it through these faces, so their types are part of the
// table as much as their slots.
static_assert(std::is_same_v<decltype(std::declval<IEngineClient&>().CreateNetMesh()), INetMesh*>);
// The slot checks cannot see a changed return type, since the entry stays the same, so the type is
// compared at build time. declval is used only inside decltype, which evaluates nothing, so no
// engine object is needed.
static_assert(std::is_same_v<decltype(std::declval<IEngineClient&>().CreateNetGroup()), INetGroup*>);

// What IEngineClient adds must come directly after the inherited operations: Reserved100 is in
// entry 101, so GetRenderer has to be in 102. With 8-byte pointers its member pointer holds 817,
// and (817 - 1) / 8 is 102. One more virtual member in IEngineCommon would shift this whole list
// by one.
TEST(EngineTableOrder, ClientOperationsFollowTheSharedTable) {
  // A member declared here with the name and signature of a shared virtual would override it and
  // get no entry of its own. The separate name lets GetModelInterfaceAgain hold slot 148 while
  // GetModelInterface holds 6. An operation added after IsQuitPending leaves these numbers intact,
  // but its place is checked only once it has a line here.
  ExpectInSlots({
      {EntryOf(&IEngineClient::GetRenderer), 101},
      {EntryOf(&IEngineClient::GetRenderCustomDraw), 102},
      {EntryOf(&IEngineClient::GetRenderTextureMgr), 103},
      {EntryOf(&IEngineClient::GetRenderMovieMgr), 104},
      {EntryOf(&IEngineClient::GetSoundMgr), 105},
      {EntryOf(&IEngineClient::SaveConsoleVars), 106},
      {EntryOf(&IEngineClient::IntersectWorldModelPlanes), 107},
      {EntryOf(&IEngineClient::IsKeyDown), 108},
      {EntryOf(&IEngineClient::GetRenderDrawPrim), 109},
      {EntryOf(&IEngineClient::GetCursor), 110},
      {EntryOf(&IEngineClient::GetUIMgr), 111},
      {EntryOf(&IEngineClient::StartHostedServer), 112},
      {EntryOf(&IEngineClient::StartLocalServer), 113},
      {EntryOf(&IEngineClient::DestroyLocalServer), 114},
      {EntryOf(&IEngineClient::ConnectToLocalServer), 115},
      {EntryOf(&IEngineClient::ConnectToServer), 116},
      {EntryOf(&IEngineClient::GetClientId), 117},
      {EntryOf(&IEngineClient::SetBandwidth), 118},
      {EntryOf(&IEngineClient::Disconnect), 119},
      {EntryOf(&IEngineClient::IsConnected), 120},
      {EntryOf(&IEngineClient::RequestQuit), 121},
      {EntryOf(&IEngineClient::RequestQuitWithCode), 122},
      {EntryOf(&IEngineClient::ShutdownWithError), 123},
      {EntryOf(&IEngineClient::GetDeviceSettings), 124},
      {EntryOf(&IEngineClient::SetDeviceSettings), 125},
      {EntryOf(&IEngineClient::ReleaseVideo), 126},
      {EntryOf(&IEngineClient::ApplyVideoSettings), 127},
      {EntryOf(&IEngineClient::DebugPrintf), 128},
      {EntryOf(&IEngineClient::SendToServer), 129},
      {EntryOf(&IEngineClient::SendToServerWithObject), 130},
      {EntryOf(&IEngineClient::GetServerAddress), 131},
      {EntryOf(&IEngineClient::CreateNetMesh), 132},
      {EntryOf(&IEngineClient::CreateNetGroup), 133},
      {EntryOf(&IEngineClient::UpdateAttachments), 134},
      {EntryOf(&IEngineClient::GetModelUseCount), 135},
      {EntryOf(&IEngineClient::GetUdpSocket), 136},
      {EntryOf(&IEngineClient::IsServerLinkLocal), 137},
      {EntryOf(&IEngineClient::StartContentScan), 138},
      {EntryOf(&IEngineClient::IsContentReady), 139},
      {EntryOf(&IEngineClient::MountContentPackages), 140},
      {EntryOf(&IEngineClient::UnmountContentPackages), 141},
      {EntryOf(&IEngineClient::EnterWorld), 142},
      {EntryOf(&IEngineClient::ExitWorld), 143},
      {EntryOf(&IEngineClient::IsInWorld), 144},
      {EntryOf(&IEngineClient::SetBlockSystemKeys), 145},
      {EntryOf(&IEngineClient::GetBlockSystemKeys), 146},
      {EntryOf(&IEngineClient::UpdateObjects), 147},
      {EntryOf(&IEngineClient::GetModelInterfaceAgain), 148},
      {EntryOf(&IEngineClient::Reserved149), 149},
      {EntryOf(&IEngineClient::SetConsoleVarFromFloat), 150},
      {EntryOf(&IEngineClient::SetConsoleVarFromString), 151},
      {EntryOf(&IEngineClient::SetConsoleVarBool), 152},
      {EntryOf(&IEngineClient::SetConsoleVarFromBool), 153},
      {EntryOf(&IEngineClient::GetConsoleVarFloat2), 154},
      {EntryOf(&IEngineClient::GetConsoleVarFlags), 155},
      {EntryOf(&IEngineClient::IsQuitPending), 156},
  });
}

// The server table is a second continuation of the shared one and also starts at 101, so a number
// above 100 has a meaning only together with its interface: 112 is StartHostedServer on the client
// and GetClientRoundTripTime here.
TEST(EngineTableOrder, ServerOperationsFollowTheSharedTable) {
  // Some names occur in both continuations at different places, such as GetUdpSocket at 136 on the
  // client and 133 here, so numbers cannot be copied from one list to the other.
  ExpectInSlots({
      {EntryOf(&IEngineServer::IsInsideWorldBounds), 101},
      {EntryOf(&IEngineServer::SetObjectRotationQuiet), 102},
      {EntryOf(&IEngineServer::SendToObject), 103},
      {EntryOf(&IEngineServer::SendToServerShell), 104},
      {EntryOf(&IEngineServer::SetObjectCreateMessage), 105},
      {EntryOf(&IEngineServer::SendToClientOf), 106},
      {EntryOf(&IEngineServer::SendToClient), 107},
      {EntryOf(&IEngineServer::IsObjectOnClient), 108},
      {EntryOf(&IEngineServer::GetPlayerId), 109},
      {EntryOf(&IEngineServer::IsPlayerLocal), 110},
      {EntryOf(&IEngineServer::IsClientLocal), 111},
      {EntryOf(&IEngineServer::GetClientRoundTripTime), 112},
      {EntryOf(&IEngineServer::GetClientMaxRate), 113},
      {EntryOf(&IEngineServer::SetClientMaxRate), 114},
      {EntryOf(&IEngineServer::SetTotalRate), 115},
      {EntryOf(&IEngineServer::AddPlayerOp), 116},
      {EntryOf(&IEngineServer::RemovePlayerOp), 117},
      {EntryOf(&IEngineServer::AdmitClient), 118},
      {EntryOf(&IEngineServer::DisconnectClient), 119},
      {EntryOf(&IEngineServer::SetPlayerPosition), 120},
      {EntryOf(&IEngineServer::AttachObject), 121},
      {EntryOf(&IEngineServer::DetachObject), 122},
      {EntryOf(&IEngineServer::FindAttachment), 123},
      {EntryOf(&IEngineServer::IsObjectFlag0x10), 124},
      {EntryOf(&IEngineServer::GetObjectReplicationFlags), 125},
      {EntryOf(&IEngineServer::SetObjectReplicationFlags), 126},
      {EntryOf(&IEngineServer::SetObjectUserValue), 127},
      {EntryOf(&IEngineServer::SaveWorld), 128},
      {EntryOf(&IEngineServer::RestoreWorld), 129},
      {EntryOf(&IEngineServer::LoadWorld), 130},
      {EntryOf(&IEngineServer::UnloadWorld), 131},
      {EntryOf(&IEngineServer::RunWorld), 132},
      {EntryOf(&IEngineServer::GetUdpSocket), 133},
      {EntryOf(&IEngineServer::SetErrorMessage), 134},
      {EntryOf(&IEngineServer::SetClientReady), 135},
      {EntryOf(&IEngineServer::GetModelInterfaceAgain), 136},
      {EntryOf(&IEngineServer::SetConsoleVarFromFloat), 137},
      {EntryOf(&IEngineServer::SetConsoleVarFromString), 138},
      {EntryOf(&IEngineServer::SetConsoleVarBool), 139},
      {EntryOf(&IEngineServer::SetConsoleVarFromBool), 140},
  });
}

}  // namespace
}  // namespace qv
