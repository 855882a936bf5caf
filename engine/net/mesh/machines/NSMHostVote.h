// The host vote: every node proposes a candidate, the initiator counts and announces the winner;
// the initiator's mesh then migrates to it (NSMMigrateHost.h).
//
// States: 1 start (participants mark their mesh as electing), then the initiator waits
// "Net.NSM.HostVote.PauseInStart" ms after every participant reached 1; 6 participants vote
// ({5, election id, candidate}); 7 all votes are in; 8 the result ({6, election id, winner}); 2;
// 3 the initiator's end. The machine id is the type id, so a mesh runs one vote at a time and
// competing starts are settled by the lower initiator id. A start is taken from the host, or from
// any node once this node has lost the host too (CNetMesh::AcceptsHostVoteFrom). A participant
// keeps the initiator and the announced winner, from which alone it then takes a migration.
// A vote that runs out of time with nobody having taken its start, while nobody else called an
// election, was refused: the others still have their host (CNetMesh::OnHostVoteDone). A
// participant whose initiator is gone ends its instance at once and elects again, as a timeout
// would, instead of holding the fixed id (and ignoring every other node's election) for the rest
// of the timeout.
//
// Candidate: the mesh's listeners' proposal, else the current host when it is listed, else the
// lowest listed id. Count: most votes, ties to the lowest id; no votes: the initiator itself. Only
// votes for nodes the initiator lists as active count: a vote for a node that is gone (the lost
// host, a node that left, a made-up id) would win nothing but another election.
// A participant that disconnects aborts the vote (the initiator's mesh retries through
// CNetMesh::OnHostVoteDone, at most 8 times); a participant whose vote times out or is aborted by
// a disconnect asks its mesh for a new vote.
#pragma once

#include <vector>

#include "engine/core/console/ConsoleVars.h"
#include "engine/net/mesh/statemachine/NetStateMachine.h"

namespace qv {

class CNetMesh;

extern CConsoleVarUInt g_netNsmHostVoteTimeout;       // "Net.NSM.HostVote.Timeout"
extern CConsoleVarUInt g_netNsmHostVotePauseInStart;  // "Net.NSM.HostVote.PauseInStart"

enum NSMHostVoteState : uint32_t {
  kNSMHostVote_Vote = 6,
  kNSMHostVote_Tally = 7,
  kNSMHostVote_Result = 8,
};

inline constexpr uint32_t kNSMVoteStartKind = 4;
inline constexpr uint32_t kNSMVoteKind = 5;
inline constexpr uint32_t kNSMVoteResultKind = 6;

// The 12-byte vote and result records: kind, election id, a node id and three zero bytes.
struct NSMVoteMessage {
  static constexpr uint32_t kBits = 96;
  uint32_t kind = 0;
  uint32_t electionId = 0;
  uint8_t node = kMeshNoNode;
  void WriteTo(CMessageWriter& writer) const;
  bool ReadFrom(CMessageReader& reader);
  // A plain read message of the record (one reference).
  CNetMessageRead* ToReadMessage() const;
};

class CNSMHostVote final : public CNetStateMachine {
 public:
  explicit CNSMHostVote(CNetMesh* mesh);

  void OnDisconnect(uint8_t node, uint32_t endType, uint8_t detail, INetMesh* mesh) override;
  void OnUpdate(bool finishing) override;
  CNetMessageRead* CreateStartData(uint8_t parameter) override;
  void OnStateMessage(const NSMStateMessage& message, CMessageReader& extra) override;
  void OnParticipantState(uint8_t node, uint32_t state, CMessageReader& extra) override;
  void OnComplete() override;

  uint8_t GetWinner() const { return winner_; }
  // Initiator: the vote timed out with every participant still listed and none of them having
  // taken its start, while no other node has called an election since this one lost its host
  // (CNetMesh::HasSeenOtherElection).
  bool WasRefused() const;
  uint8_t ChooseCandidate();

  // The count: most votes, ties to the lowest id; votes for anyone outside `candidates` (255, a
  // node that is gone or never was) count for nobody; `fallback` when nobody got a vote.
  static uint8_t CountVotes(const std::vector<uint8_t>& votes, const std::vector<uint8_t>& candidates,
                            uint8_t fallback);
  // The candidate rule without a proposal: the host when met, else the lowest id.
  static uint8_t PickCandidate(const uint8_t* ids, uint32_t count, uint8_t host);

  uint32_t GetElectionId() const { return electionId_; }
  const std::vector<uint8_t>& GetVotes() const { return votes_; }
  bool IsAbortedByDisconnect() const { return abortedByDisconnect_; }

 private:
  CNetMesh* NetMesh() const;

  uint32_t electionId_ = 0;
  uint32_t electionIdCopy_ = 0;
  std::vector<uint8_t> votes_;
  uint8_t winner_ = kMeshNoNode;
  uint32_t startReachedTime_ = 0;
  bool startReached_ = false;
  uint32_t lastWaitTrace_ = 0;
  bool abortedByDisconnect_ = false;
};

}  // namespace qv
