// The links the multi-node mesh tests run over: each kind of mesh with 20-50 ms of delay and
// jitter, and a little loss where it is asked for. Also what those tests share: forming a mesh
// under delay, and raw bits sent in a node's name.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "engine/net/netmessage/NetMessage.h"
#include "tests/net/mesh/harness/MeshHarness.h"

namespace qv::test {

struct MeshLink {
  MeshKind kind;
  double lossRate;
  const char* name;
};

inline void PrintTo(const MeshLink& link, std::ostream* out) { *out << link.name; }

// 20 ms of delay plus 0..30 ms of jitter on every link, and `lossRate`.
inline ImpairmentSettings DelayedLink(double lossRate) {
  ImpairmentSettings settings;
  settings.delayMs = 20;
  settings.jitterMs = 30;
  settings.lossRate = lossRate;
  return settings;
}

inline std::string LinkName(const ::testing::TestParamInfo<MeshLink>& info) { return info.param.name; }

// A host and `joiners` nodes that joined one after the other; false when they did not all agree.
inline bool FormDelayedMesh(CMeshHarness& h, size_t joiners) {
  if (!h.Host(h.Add())) return false;
  for (size_t i = 0; i < joiners; ++i) {
    CMeshHarness::Node& node = h.Add();
    h.Join(node, h[0]);
    const bool formed =
        h.RunUntil([&] { return h.CountConnected() == h.Size() && h.CheckAgreement().empty(); }, 60000);
    if (!formed) return false;
  }
  return true;
}

// Bits sent verbatim through SendToNode (no prefix): lets a node send what it is not entitled to.
inline TCountedRef<CNetMessageRead> RawMessage(const std::function<void(CMessageWriter&)>& write) {
  CMessageWriter writer;
  write(writer);
  CMessageReader bits(writer);
  return TCountedRef<CNetMessageRead>(CreatePlainReadMessage(bits));
}

}  // namespace qv::test
