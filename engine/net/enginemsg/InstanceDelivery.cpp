/*
 * Hands an engine message to an object's game instance. Both entry points share one template,
 * which builds a read object of the server or client kind and passes it to OnMessage or
 * OnClientMessage.
 */
#include "engine/net/enginemsg/EngineMessages.h"
#include "engine/net/netmessage/NetMessageKinds.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/object/EngineObject.h"

namespace qv {
namespace {

template <class Kind, class Call>
bool Deliver(CEngineObject* object, const CMessageReader& message, Call call) {
  if (object == nullptr || object->gameInstance == nullptr) return false;
  Kind* read = Kind::Make(message);
  if (read == nullptr) return false;
  // This reference is held across the handler, and the matching Release follows the call.
  read->AddRef();
  call(object->gameInstance, read);
  read->Release();
  return true;
}

}  // namespace

bool DeliverToServerInstance(CEngineObject* object, const CMessageReader& message) {
  return Deliver<CNetMessageReadServer>(
      object, message, [](IGameInstance* instance, CNetMessageRead* m) { instance->OnMessage(m); });
}

bool DeliverToClientInstance(CEngineObject* object, const CMessageReader& message) {
  return Deliver<CNetMessageReadClient>(
      object, message, [](IGameInstance* instance, CNetMessageRead* m) { instance->OnClientMessage(m); });
}

}  // namespace qv
