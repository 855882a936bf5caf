// An audio kit bank from arbitrary bytes. A refused bank gives a reason; an accepted one keeps
// every borrowed span inside the bytes, every reference resolves inside the bank, every float is
// finite, and writing what was read and reading it again gives the same bank.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/common/FuzzCheck.h"
#include "kits/audio/bank/Bank.h"
#include "tools/sound/bank/BankWriter.h"

namespace {

using qv::fuzz::Check;

// An empty span passes whatever its pointer is, null included. Otherwise the end may touch the end
// of the input but not pass it: with size 10, four bytes at offset 6 pass and five fail.
bool Inside(const void* p, size_t n, const uint8_t* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(p);
  return n == 0 || (b >= data && b + n <= data + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto bank = audiokit::Bank::Read({data, size}, error);
  if (bank == nullptr) {
    Check(!error.empty());
    return 0;
  }
  Check(bank->Id() != 0);
  for (const audiokit::Media& media : bank->AllMedia()) {
    // Streamed media carry no bytes in the bank; the others must hold at least 4.
    Check(media.streamed ? media.bytes.empty() : media.bytes.size() >= 4);
    Check(Inside(media.bytes.data(), media.bytes.size(), data, size));
    // Comparing addresses, not contents, also rules out two media sharing an id, since the lookup
    // could return only one of them.
    Check(bank->FindMedia(media.id) == &media);
    for (const audiokit::Marker& marker : media.markers) {
      Check(!marker.label.empty() && marker.label.size() <= audiokit::kMaxLabelLength);
      // The extra byte is the terminator. It must be shown to lie in the input before the next
      // check reads it, one past the label's end.
      Check(Inside(marker.label.data(), marker.label.size() + 1, data, size));
      Check(marker.label.data()[marker.label.size()] == '\0');
    }
  }
  for (const audiokit::Event& event : bank->Events()) {
    Check(std::isfinite(event.radius) && event.radius > 0.0f);
    Check(bank->FindEvent(event.id) == &event);
    for (const audiokit::Action& action : event.actions) {
      switch (action.type) {
        case audiokit::ActionType::Play:
          Check(action.onContainer ? bank->FindContainer(action.target) != nullptr
                                   : bank->FindMedia(action.target) != nullptr);
          Check(std::isfinite(action.gain) && std::isfinite(action.radius));
          break;
        case audiokit::ActionType::Stop:
        case audiokit::ActionType::Pause:
        case audiokit::ActionType::Resume:
          Check(action.onMedia ? bank->FindMedia(action.target) != nullptr
                               : bank->FindEvent(action.target) != nullptr);
          break;
        default:
          // The remaining action types are not resolved against the bank; only a zero target or
          // value is ruled out.
          Check(action.target != 0 && action.value != 0);
      }
    }
  }
  for (const audiokit::SwitchContainer& container : bank->Containers()) {
    Check(bank->FindMedia(container.defaultMediaId) != nullptr);
    for (const audiokit::SwitchCase& entry : container.cases) {
      Check(bank->FindMedia(entry.mediaId) != nullptr);
      // Two cases with the same switch id pass only if they name the same medium.
      Check(container.MediaFor(entry.switchId) == entry.mediaId);
    }
  }

  const qv::tools::SoundBankSource source = qv::tools::SoundBankSourceOf(*bank);
  std::vector<uint8_t> rewritten;
  Check(qv::tools::WriteSoundBank(source, rewritten, error));
  // The new bank may borrow from the rewritten bytes, so that vector must stay unchanged and
  // outlive it.
  const auto again = audiokit::Bank::Read(rewritten, error);
  Check(again != nullptr);
  // The comparison is between source forms, so the rewritten bytes may differ from the input's.
  Check(qv::tools::SoundBankSourceOf(*again) == source);
  return 0;
}
