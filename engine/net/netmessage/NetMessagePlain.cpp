/*
 * Creates and destroys the plain read and write messages on the general heap, with no pool. The
 * nothrow form of new turns a failed allocation into the null that the factories return, where
 * ordinary new would throw. Destroy must stay paired with it through delete.
 */
#include <new>

#include "engine/net/netmessage/NetMessageKinds.h"

namespace qv {

CNetMessageReadPlain* CNetMessageReadPlain::Make(const CMessageReader& reader, uint32_t owner) {
  return new (std::nothrow) CNetMessageReadPlain(reader, owner);
}

void CNetMessageReadPlain::Destroy(CNetMessageReadPlain* message) { delete message; }

CNetMessageRead* CNetMessageReadPlain::MakeFromReader(const CMessageReader& reader, uint32_t owner) {
  return Make(reader, owner);
}

CNetMessageWritePlain* CNetMessageWritePlain::Make() { return new (std::nothrow) CNetMessageWritePlain(); }

void CNetMessageWritePlain::Destroy(CNetMessageWritePlain* message) { delete message; }

CNetMessageWrite* CreatePlainWriteMessage() { return CNetMessageWritePlain::Make(); }

CNetMessageRead* CreatePlainReadMessage(const CMessageReader& reader) {
  return CNetMessageReadPlain::Make(reader);
}

}  // namespace qv
