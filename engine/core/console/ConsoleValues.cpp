/*
 * Stores named settings as a text and a number side by side, found through a hash table. The
 * setters look up or create the value, then let SetFromText decide whether anything changes;
 * callers holding a value pointer skip the lookup. Each value shares one memory block with its
 * name, and its text lives either inside the object or on the engine heap. Pointers handed out
 * stay usable only until Clear frees the blocks.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"

namespace qv {
namespace {

void PrintThroughConsole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<size_t>(needed));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  va_end(args);
  // Passed through "%s" so that a percent sign in the finished text is not read as a format again.
  GetConsoleRepository().Print(kConsoleColourValue, 0, "%s", text.c_str());
}

void PrintNothing(const char*, ...) {}

float TextToFloat(const char* text) { return text != nullptr ? static_cast<float>(std::atof(text)) : 0.0f; }

// "%f" of a float: at most 39 digits before the point, so it always fits.
constexpr size_t kFloatTextSize = 64;

}  // namespace

// ---- CConsoleValue ----

CConsoleValue::CConsoleValue(const char* name) : name_(name), text_(inline_) {}

// Frees the text only; the name sits in the value's own block and goes with it.
CConsoleValue::~CConsoleValue() {
  if (IsTextOnHeap()) StrFreeEngine(text_);
}

void CConsoleValue::SetString(const char* text) {
  if (text == nullptr) text = "";
  if (text == text_) return;
  const size_t length = std::strlen(text);
  char* copy = inline_;
  // A text exactly kInlineTextSize long goes to the heap too, as its terminator would not fit
  // inline.
  if (length >= kInlineTextSize) {
    try {
      copy = StrDupEngine(text);
    } catch (const std::bad_alloc&) {
      copy = nullptr;
    }
  }
  // The old text may be what `text` points into, so it goes only after the copy is made.
  if (IsTextOnHeap()) StrFreeEngine(text_);
  // When the heap copy could not be made, the value ends up with an empty text rather than the old
  // one.
  if (copy == nullptr) {
    inline_[0] = '\0';
    text_ = inline_;
  } else if (copy == inline_) {
    std::memmove(inline_, text, length + 1);
    text_ = inline_;
  } else {
    text_ = copy;
  }
}

// ---- CConsoleState ----

CConsoleState::CConsoleState() : print_(&PrintThroughConsole) {}

CConsoleValue* CConsoleState::FindValue(const char* name) const {
  if (name == nullptr) return nullptr;
  return values_.Find(ComputeNameHash(name),
                      [name](const CConsoleValue& value) { return StrICompare(value.GetName(), name) == 0; });
}

CConsoleValue* CConsoleState::AddValue(const char* name) {
  if (name == nullptr) return nullptr;
  if (CConsoleValue* existing = FindValue(name)) return existing;
  const size_t nameSize = std::strlen(name) + 1;
  // The name is placed directly behind the object, so a single MemFree releases both and name_
  // stays valid for the value's whole life.
  void* block = MemAlloc(sizeof(CConsoleValue) + nameSize);
  if (block == nullptr) return nullptr;
  char* storedName = static_cast<char*>(block) + sizeof(CConsoleValue);
  std::memcpy(storedName, name, nameSize);
  auto* value = new (block) CConsoleValue(storedName);
  values_.Insert(*value, ComputeNameHash(storedName));
  return value;
}

// The text alone decides: if StrICompare finds it equal to the stored one, the number is left as
// it was too, even if a different one is passed.
void CConsoleState::SetFromText(CConsoleValue& value, const char* text, float number) {
  if (StrICompare(value.GetText(), text != nullptr ? text : "") == 0) return;
  value.SetString(text);
  value.value_ = number;
}

CConsoleValue* CConsoleState::SetValue(const char* name, const char* text, float number) {
  if (name == nullptr) return nullptr;
  CConsoleValue* value = FindValue(name);
  if (value != nullptr) {
    SetFromText(*value, text, number);
    return value;
  }
  value = AddValue(name);
  if (value == nullptr) return nullptr;
  // A new value is written directly, because its text starts empty: through SetFromText, an empty
  // text would count as unchanged and the number would be lost.
  value->SetString(text);
  value->value_ = number;
  return value;
}

CConsoleValue* CConsoleState::SetValueString(const char* name, const char* text) {
  return SetValue(name, text, TextToFloat(text));
}

CConsoleValue* CConsoleState::SetValueFloat(const char* name, float number) {
  char text[kFloatTextSize];
  // The text has six decimals, so 0.5 is stored as "0.500000", while the number keeps the float as
  // given.
  StrFormat(text, sizeof(text), "%f", static_cast<double>(number));
  return SetValue(name, text, number);
}

void CConsoleState::SetValueFromString(CConsoleValue* target, const char* text) {
  if (target != nullptr) SetFromText(*target, text, TextToFloat(text));
}

void CConsoleState::SetValueFromFloat(CConsoleValue* target, float number) {
  if (target == nullptr) return;
  char text[kFloatTextSize];
  StrFormat(text, sizeof(text), "%f", static_cast<double>(number));
  SetFromText(*target, text, number);
}

void CConsoleState::Clear() {
  for (CConsoleValue& value : values_) {
    // Unlinked while the object is still alive; the destructor is then called by hand because the
    // value was built with placement new in a MemAlloc block.
    Table::Remove(value);
    value.~CConsoleValue();
    MemFree(&value);
  }
}

// Replaces the callback set by the constructor with one that discards its output.
void InstallConsoleOutputHook(CConsoleState& state) { state.SetPrintCallback(&PrintNothing); }

}  // namespace qv
