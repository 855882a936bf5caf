// A saved timer list from anywhere (a world save, a message). Checks: a failed load leaves the
// list as it was and every new timer given back; a load that succeeds saves bytes that load again
// and save the same bytes; the loaded trees can be driven; nothing leaks.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/timer/EngineTimer.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

bool Load(qv::CTimerList& list, const uint8_t* data, size_t size) {
  qv::StreamInPtr in(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  Check(in != nullptr);
  return list.Load(*in);
}

std::vector<uint8_t> Save(qv::CTimerList& list, size_t capacity) {
  std::vector<uint8_t> bytes(capacity);
  qv::StreamOutPtr out(qv::CreateMemoryOutStream(bytes.data(), bytes.size()));
  Check(out != nullptr);
  Check(list.Save(*out));
  bytes.resize(out->Tell());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const uint32_t liveBefore = qv::CEngineTimer::LiveCount();
  {
    qv::CTimerList list;
    qv::CEngineTimer* kept = list.CreateTimer();
    Check(kept != nullptr);
    kept->AddRef();  // survives a load, so the commit has something to keep
    kept->SetId(0);

    if (!Load(list, data, size)) {
      Check(list.Count() == 1 && list.First() == kept && kept->GetId() == 0 && kept->GetRefCount() == 2);
      Check(qv::CEngineTimer::LiveCount() == liveBefore + 1);
      kept->Release();  // the extra reference; the list's goes with Destroy
    } else {
      Check(list.First() == kept && kept->GetId() == -1 && kept->GetRefCount() == 1);
      kept->Release();  // now only the fresh timers remain

      // A save never holds more than the input did (ids are 4 bytes, records 49).
      const std::vector<uint8_t> first = Save(list, size + 4);
      qv::CTimerList again;
      Check(Load(again, first.data(), first.size()));
      Check(again.Count() == list.Count());
      Check(Save(again, first.size()) == first);
      again.Destroy();

      // Drive every tree from its top.
      qv::CGameTimer game;
      for (qv::CEngineTimer* t = list.First(); t != nullptr; t = list.Next(*t)) {
        if (!t->IsAttached()) qv::CTimerList::Link(game.TopLevel(), *t);
      }
      game.Init(0xfffffff0u);
      game.Update(0x20);
      game.Update(0x7fffffff);
    }
    list.Destroy();
  }
  Check(qv::CEngineTimer::LiveCount() == liveBefore);
  return 0;
}
