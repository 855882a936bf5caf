// The length-code reader over arbitrary bits: every value it reads encodes back to a code no
// longer than the one read and reads back the same; refused codes leave the position alone.
#include <cstddef>
#include <cstdint>

#include "engine/net/message/Message.h"
#include "engine/net/reliable/LengthCode.h"
#include "fuzz/common/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  qv::CMessageReader reader;
  reader.InitFromBytes(data, static_cast<uint32_t>(size));
  for (;;) {
    const uint32_t before = reader.GetPosition();
    uint32_t n = 0;
    const qv::LengthCodeRead result = qv::ReadLengthCode(reader, &n);
    if (result != qv::LengthCodeRead::kOk) {
      qv::fuzz::Check(reader.GetPosition() == before);
      return 0;
    }
    const uint32_t consumed = reader.GetPosition() - before;
    qv::fuzz::Check(consumed >= 8 && consumed <= 56);
    qv::CMessageWriter writer;
    qv::WriteLengthCode(n, writer);
    qv::fuzz::Check(writer.GetBitCount() == qv::LengthCodeBits(n) && qv::LengthCodeBits(n) <= consumed);
    qv::CMessageReader again(writer);
    uint32_t back = 0;
    qv::fuzz::Check(qv::ReadLengthCode(again, &back) == qv::LengthCodeRead::kOk && back == n &&
                    again.GetBitsLeft() == 0);
  }
}
