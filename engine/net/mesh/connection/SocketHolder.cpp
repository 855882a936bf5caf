/*
 * Shares one datagram socket by reference count: the Release that reaches zero deletes the holder,
 * whose destructor closes the socket.
 */
#include "engine/net/mesh/connection/NetConnection.h"

namespace qv {

CSocketHolder::CSocketHolder(std::unique_ptr<IDatagramSocket> socket) : socket_(std::move(socket)) {}

CSocketHolder::~CSocketHolder() {
  if (socket_ != nullptr) socket_->Close();
}

uint32_t CSocketHolder::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

}  // namespace qv
