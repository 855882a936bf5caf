#include "engine/net/netmessage/NetMessageBits.h"

#include "engine/net/netmessage/NetMessageRead.h"
#include "engine/net/netmessage/NetMessageWrite.h"

namespace qv {

bool CopyWrittenBits(CNetMessageWrite* message, CMessageReader* bits) {
  if (bits == nullptr) return false;
  bits->InitEmpty();
  if (message == nullptr) return false;
  // Taking a read message empties the writer; its bits are written straight back, so the caller
  // may send the same message again or keep writing into it.
  CNetMessageRead* read = message->CreateReadMessage();
  if (read == nullptr) return false;
  *bits = read->GetReader();
  message->WriteMessageRaw(read);
  read->Release();
  bits->Seek(0);
  return true;
}

}  // namespace qv
