#include "engine/world/object/EngineObject.h"
#include "engine/world/side/SideServices.h"

namespace qv {
namespace {

// Registered by the engine client and the engine server.
ObjectLinkAttacher g_clientAttacher = nullptr;
ObjectLinkAttacher g_serverAttacher = nullptr;

}  // namespace

void SetObjectLinkAttacher(int32_t side, ObjectLinkAttacher attacher) {
  if (side == kSideClient) g_clientAttacher = attacher;
  if (side == kSideServer) g_serverAttacher = attacher;
}

CObjectLink::~CObjectLink() { Detach(); }

void CObjectLink::AttachToObject(CEngineObject* object) {
  if (object == nullptr) {
    target_ = nullptr;
    return;
  }
  // Both sides link alike, so the server's is used whenever it exists.
  ObjectLinkAttacher attacher = g_serverAttacher != nullptr ? g_serverAttacher : g_clientAttacher;
  if (attacher == nullptr) return;
  target_ = attacher(object, this) == 0 ? object : nullptr;
}

void CObjectLink::Detach() {
  ListNode<ObjectLinkTag>::Unlink();
  target_ = nullptr;
}

}  // namespace qv
