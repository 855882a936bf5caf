/*
 * Wires up the services a client runs on when its creator passes none. One StubSet per process
 * holds the service objects, and two interface holders supply the input and the renderer by name.
 * DefaultClientServices builds the set on its first call, joins the parts that need each other and
 * returns a struct of pointers into it, so clients built from these defaults share the same
 * objects.
 */
#include "engine/app/window/MessagePump.h"
#include "engine/client/ClientAnimation.h"
#include "engine/client/ClientArchives.h"
#include "engine/client/ClientBundles.h"
#include "engine/client/ClientNet.h"
#include "engine/client/ClientPhysics.h"
#include "engine/client/ClientReplication.h"
#include "engine/client/ClientResources.h"
#include "engine/client/ClientServices.h"
#include "engine/client/ClientSound.h"
#include "engine/client/ClientStorage.h"
#include "engine/client/ClientUI.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/client/stubs/OnlineStub.h"
#include "engine/input/actions/InputFace.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/renderer/VideoGlue.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/resource/storage/StorageRequestMgr.h"
#include "engine/sound/backend/SoundKitBackend.h"
#include "engine/sound/manager/SoundMgr.h"

namespace qv {

namespace {

// The state flags of the process's current client, as the request object reads them.
class CurrentClientFlags final : public IClientStateFlags {
 public:
  // Looks the client up on each call, because the set can be built before the client is:
  // DefaultClientServices runs as a default argument of the CZTClient constructor. With no current
  // client, no flag is set.
  uint32_t GetClientStateFlags() const override {
    const CZTClient* client = GetCurrentEngineClient();
    return client != nullptr ? client->GetStateFlags() : 0;
  }
};

// Members are built in declaration order, and later ones take earlier ones in their initialisers:
// archives before online, net before serverLink, serverLink before bundles and localServer, world
// before replication. Moving one above what it uses would hand over an object not yet built.
struct StubSet {
  CurrentClientFlags clientFlags;
  CClientArchives archives;
  COnlineStub online{archives.GetContentPackages(), &clientFlags};
  CClientResources resources;
  CClientNet net;
  CClientServerLink serverLink{net.GetNetMgr(), net.GetClientListener()};
  CClientBundles bundles{serverLink};
  CClientLocalServer localServer{serverLink};
  CClientWorld world;
  CClientPhysics physics;
  CClientUI ui;
  CClientSound sound{GetClientSoundMgr(), GetSoundBackend()};
  CClientReplication replication{world};
  CClientAnimation animation;
  CClientStorage storage{GetStorageRequestMgr()};
};

// Never destroyed: the client's Terminate is the one teardown of these services. A process that
// ends without it (exit() called from a library, say) must not tear them down from a static
// destructor, where the statics they reach may be gone already.
StubSet& Stubs() {
  static StubSet& stubs = *new StubSet;
  return stubs;
}

TInterfaceHolder<IEngineInput>& InputHolder() {
  static TInterfaceHolder<IEngineInput> holder(kEngineInputInterfaceName);
  return holder;
}

TInterfaceHolder<IRenderer>& RendererHolder() {
  static TInterfaceHolder<IRenderer> holder(kRendererInterfaceName);
  return holder;
}

}  // namespace

ClientServices DefaultClientServices() {
  StubSet& s = Stubs();
  ClientServices services;
  services.online = &s.online;
  services.archives = &s.archives;
  services.bundles = &s.bundles;
  services.resources = &s.resources;
  services.net = &s.net;
  services.serverLink = &s.serverLink;
  services.world = &s.world;
  services.physics = &s.physics;
  services.input = InputHolder().GetInterface();
  services.ui = &s.ui;
  services.sound = &s.sound;
  services.replication = &s.replication;
  services.animation = &s.animation;
  services.storage = &s.storage;
  services.renderer = RendererHolder().GetInterface();
  // Without a renderer there is no video service, and the client then skips registering as its
  // listener.
  services.video = services.renderer != nullptr ? &GetVideoGlue() : nullptr;
  s.ui.SetRenderer(services.renderer);
  services.localServer = &s.localServer;
  s.serverLink.SetStreamReader(&s.replication.GetStreamReader());
  // The claim happens when this function is called, not while the struct is being filled.
  services.claimRenderProducer = [] { GetRenderCommandQueue().ClaimProducer(); };
  services.pumpMessages = &PumpMessages;
  services.quitSeen = &IsQuitSeen;
  return services;
}

}  // namespace qv
