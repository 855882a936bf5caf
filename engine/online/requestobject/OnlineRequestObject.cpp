#include "engine/online/requestobject/OnlineRequestObject.h"

namespace qv {

namespace {

IOnlineRequestObject* g_requestObject = nullptr;

}  // namespace

IOnlineRequestObject::IOnlineRequestObject() { g_requestObject = this; }

IOnlineRequestObject::~IOnlineRequestObject() {
  // A newer object published since keeps its place.
  if (g_requestObject == this) g_requestObject = nullptr;
  // The rings' own destructors unlink their listeners.
}

IOnlineRequestObject* GetProcessRequestObject() { return g_requestObject; }

}  // namespace qv
