// Peer-to-peer through engine clients: the session request arrives only in the receiver's pump,
// an accept from its handler lets the waiting packets in, and the sender a reader sees is the
// signed-in client whatever the packet says.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/online/local/universe/LocalClient.h"

namespace qv {
namespace {

// Accepts every session request, as the engine's session listener does.
struct Acceptor {
  PlatformNetworking* networking = nullptr;
  std::vector<OnlineId> requests;
  void OnRequest(const P2PSessionRequest& request) {
    requests.push_back(request.remote);
    networking->AcceptP2PSessionWithUser(request.remote);
  }
};

struct Failures {
  std::vector<P2PSessionConnectFailed> seen;
  void OnFailed(const P2PSessionConnectFailed& failed) { seen.push_back(failed); }
};

class P2PClients : public ::testing::Test {
 protected:
  P2PClients() {
    EXPECT_TRUE(host_.Init());
    EXPECT_TRUE(joiner_.Init());
  }
  ~P2PClients() override {
    joiner_.Shutdown();
    host_.Shutdown();
  }

  LocalUniverse universe_;
  OnlineId hostId_ = universe_.CreateUser("host");
  OnlineId joinerId_ = universe_.CreateUser("joiner");
  LocalClient host_{universe_, hostId_};
  LocalClient joiner_{universe_, joinerId_};
};

TEST_F(P2PClients, RequestArrivesInThePumpAndAnAcceptFromItsHandlerLetsThePacketIn) {
  Acceptor acceptor;
  acceptor.networking = host_.Networking();
  TPlatformCallback<Acceptor, P2PSessionRequest> listener(&acceptor, &Acceptor::OnRequest);
  listener.Register(host_);

  // The packet claims to come from someone else; only the universe's word counts.
  const OnlineId claimed{999, hostId_.high};
  uint8_t packet[8];
  std::memcpy(packet, &claimed, sizeof claimed);
  ASSERT_TRUE(joiner_.Networking()->SendP2PPacket(hostId_, packet, sizeof packet, P2PSendType::kReliable, 0));
  EXPECT_TRUE(acceptor.requests.empty()) << "nothing arrives inside the send";

  uint8_t buffer[16];
  uint32_t size = 0;
  OnlineId sender;
  EXPECT_FALSE(host_.Networking()->ReadP2PPacket(buffer, sizeof buffer, &size, &sender, 0));
  host_.RunCallbacks();
  ASSERT_EQ(acceptor.requests.size(), 1u);
  EXPECT_TRUE(acceptor.requests[0].Equals(joinerId_));

  ASSERT_TRUE(host_.Networking()->ReadP2PPacket(buffer, sizeof buffer, &size, &sender, 0));
  EXPECT_EQ(size, sizeof packet);
  EXPECT_TRUE(sender.Equals(joinerId_)) << "stamped with the sending client's user";
  P2PSessionState state;
  ASSERT_TRUE(joiner_.Networking()->GetP2PSessionState(hostId_, &state));
  EXPECT_TRUE(state.active);
  listener.Unregister();
}

TEST_F(P2PClients, PeerNotSignedInReachesTheSenderAsAConnectFailureInItsPump) {
  const OnlineId absent = universe_.CreateUser("absent");
  Failures failures;
  TPlatformCallback<Failures, P2PSessionConnectFailed> listener(&failures, &Failures::OnFailed);
  listener.Register(joiner_);
  const char byte = 'x';
  EXPECT_TRUE(joiner_.Networking()->SendP2PPacket(absent, &byte, 1, P2PSendType::kUnreliable, 0));
  EXPECT_TRUE(failures.seen.empty());
  joiner_.RunCallbacks();
  ASSERT_EQ(failures.seen.size(), 1u);
  EXPECT_TRUE(failures.seen[0].remote.Equals(absent));
  EXPECT_EQ(failures.seen[0].error, P2PSessionError::kPeerNotConnected);
  listener.Unregister();
}

}  // namespace
}  // namespace qv
