// The argument list: splitting command-line text, filling from argv, and switch lookup.

#include "engine/core/cmdline/CommandLineArgs.h"

#include <cstring>
#include <new>

#include "engine/core/string/Strings.h"

namespace qv {
namespace {

constexpr size_t kArgBufferSize = ICommandLineArgsCommonImp::kMaxArgLength + 1;

// The white space of isspace in the C locale, whatever locale the process runs in.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One argument being read: characters past the limit are dropped, the rest of the argument is
// still consumed.
class ArgumentBuffer {
 public:
  void Put(char c) {
    if (length_ < ICommandLineArgsCommonImp::kMaxArgLength) text_[length_++] = c;
  }
  void Put(char c, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
  const char* Text() {
    text_[length_] = '\0';
    return text_;
  }
  size_t Length() const { return length_; }

 private:
  char text_[kArgBufferSize];
  size_t length_ = 0;
};

// Reads one argument starting at `text` (not white space, not the end) and returns the position
// just after it.
const char* ReadArgument(const char* text, ArgumentBuffer& arg) {
  bool quoted = false;
  while (*text != '\0' && (quoted || !IsSpace(*text))) {
    if (*text == '\\') {
      size_t backslashes = 0;
      while (text[backslashes] == '\\') ++backslashes;
      if (text[backslashes] == '"') {
        arg.Put('\\', backslashes / 2);
        if (backslashes % 2 == 0) {
          quoted = !quoted;
        } else {
          arg.Put('"');
        }
        text += backslashes + 1;
      } else {
        arg.Put('\\', backslashes);
        text += backslashes;
      }
    } else if (*text == '"') {
      quoted = !quoted;
      ++text;
    } else {
      arg.Put(*text++);
    }
  }
  return text;
}

}  // namespace

ICommandLineArgsCommonImp::~ICommandLineArgsCommonImp() { Clear(); }

void ICommandLineArgsCommonImp::Clear() {
  for (char* arg : args_) StrFreeEngine(arg);
  args_.Destroy();
}

bool ICommandLineArgsCommonImp::Append(const char* text, size_t length) {
  char copy[kArgBufferSize];
  if (length > kMaxArgLength) length = kMaxArgLength;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  char* stored = nullptr;
  try {  // the copy comes from new[], which throws rather than answer null
    stored = StrDupEngine(copy);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (args_.PushBack(stored)) return true;
  StrFreeEngine(stored);
  return false;
}

bool ICommandLineArgsCommonImp::Parse(const char* text) {
  Clear();
  if (text == nullptr) return true;
  for (;;) {
    while (IsSpace(*text)) ++text;
    if (*text == '\0') return true;
    ArgumentBuffer arg;
    text = ReadArgument(text, arg);
    if (!Append(arg.Text(), arg.Length())) return false;
  }
}

bool ICommandLineArgsCommonImp::SetFromArgv(int argc, const char* const* argv) {
  Clear();
  if (argv == nullptr) return true;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
    if (!Append(argv[i], strnlen(argv[i], kMaxArgLength))) return false;
  }
  return true;
}

int ICommandLineArgsCommonImp::GetCount() const { return static_cast<int>(args_.Count()); }

const char* ICommandLineArgsCommonImp::GetArg(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= args_.Count()) return nullptr;
  return args_[static_cast<size_t>(index)];
}

const char* ICommandLineArgsCommonImp::GetValue(const char* name) const {
  for (size_t i = 0; i < args_.Count(); ++i) {
    if (args_[i][0] == '-' && StrICompare(args_[i] + 1, name) == 0) {
      return i + 1 < args_.Count() ? args_[i + 1] : "";
    }
  }
  return nullptr;
}

}  // namespace qv
