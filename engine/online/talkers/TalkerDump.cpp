// DumpVoiceState: a text report of the registries, at most 2048 characters. Every piece is
// written with bounded formatting; what does not fit is cut (many links make a long associations
// line).
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/online/talkers/TalkerRecords.h"

namespace qv {
namespace {

constexpr size_t kDumpCharacters = 2048;

class BoundedText {
 public:
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    const size_t room = sizeof(text_) - length_;
    if (room <= 1) return;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text_ + length_, room, format, args);
    va_end(args);
    if (written > 0) length_ += std::min(static_cast<size_t>(written), room - 1);
  }
  void Append(const char* piece) { Printf("%s", piece); }
  const char* Data() const { return text_; }
  size_t Length() const { return length_; }

 private:
  char text_[kDumpCharacters + 1] = {};
  size_t length_ = 0;
};

}  // namespace

const char* COnlineTalkers::DumpVoiceState() {
  BoundedText text;
  if (local_ != nullptr) {
    text.Printf("Local User: %d Any Session: %d Talking: %d Reg: %d\n", local_->user,
                local_->sessions.IsEmpty() ? 0 : 1, local_->talking ? 1 : 0, local_->registered ? 1 : 0);
    text.Append(" - Associations: ");
    for (const std::unique_ptr<TalkerLink>& link : local_->links)
      text.Append(link->listenValue == 1 ? "1:" : "0:");
    text.Append("\n");
  }
  for (const std::unique_ptr<RemoteTalker>& remote : remotes_) {
    text.Printf("Remote User: %d Any Session: %d Talking: %d Reg: %d\n", remote->user,
                remote->sessions.IsEmpty() ? 0 : 1, remote->talking ? 1 : 0, remote->registered ? 1 : 0);
  }
  dump_.assign(text.Data(), text.Length());
  return dump_.c_str();
}

}  // namespace qv
