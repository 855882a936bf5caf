#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// Without a server link nothing is replicated: there are never pending objects.
class CReplicationStub final : public IClientReplication {
 public:
  void ApplyPending() override {}
  void Delete() override {}
};
}  // namespace qv
