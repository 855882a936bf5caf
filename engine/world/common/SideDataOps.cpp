/*
 * Carries out console, timing, compression, world-name and message-creation requests on whatever
 * part of a side the caller passes in. No side state is kept here; the one thing that outlives a
 * call is the holder of the compression interface, shared by the three compression functions.
 * Console setters come in two forms, by name and by record, and both Boolean forms end in
 * WriteBoolText.
 */
#include "engine/world/common/SideDataOps.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/timer/Timer.h"
#include "engine/net/compress/ICompress.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/world/helpers/ObjectHelpers.h"

namespace qv::common {
namespace {

// The holder is built on the first call, so it does not depend on the order in which static
// objects of other source files are constructed. The interface can still be null, so each caller
// checks it.
TInterfaceHolder<ICompress>& Compress() {
  static TInterfaceHolder<ICompress> holder("ICompress.Default");
  return holder;
}

// The state's setter skips a text equal ignoring case; a Boolean text must land exactly, or a
// stored "true" would stay and keep reading false.
void WriteBoolText(CConsoleState& state, CConsoleValue& value, bool flag) {
  const char* text = flag ? kConsoleTextTrue : kConsoleTextFalse;
  state.SetValueFromString(&value, text);
  // The comparison is case-sensitive, so it catches a text the setter left because only its case
  // differed. This second write goes straight to the record, bypassing the state.
  if (std::strcmp(value.GetText(), text) != 0) value.SetString(text);
}

}  // namespace

// There is no result code to report a missing state through, so that case also gives null.
CConsoleValue* FindConsoleVar(CConsoleState* state, const char* name) {
  return state != nullptr ? state->FindValue(name) : nullptr;
}

int32_t ExecuteConsoleCommand(CConsoleState* state, const char* line) {
  if (line == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  // Nothing is taken back from the executed line, so kHelperOk means it was handed over, not that
  // its command succeeded.
  ExecuteConsoleLine(*state, line);
  return kHelperOk;
}

int32_t SetConsoleVarFloat(CConsoleState* state, const char* name, float value) {
  if (name == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  return state->SetValueFloat(name, value) != nullptr ? kHelperOk : kHelperFailed;
}

int32_t SetConsoleVarString(CConsoleState* state, const char* name, const char* text) {
  if (name == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  // Null text is accepted and replaced, so the state is not handed a null pointer.
  return state->SetValueString(name, text != nullptr ? text : "") != nullptr ? kHelperOk : kHelperFailed;
}

int32_t SetConsoleVarBool(CConsoleState* state, const char* name, bool flag) {
  if (name == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  // The Boolean form needs the record itself for WriteBoolText, so it gets one first instead of
  // setting by name in one step.
  CConsoleValue* value = state->AddValue(name);
  if (value == nullptr) return kHelperFailed;
  WriteBoolText(*state, *value, flag);
  return kHelperOk;
}

// The caller already holds the record, so unlike the setters by name this form has no
// kHelperFailed result.
int32_t SetConsoleVarFromFloat(CConsoleState* state, CConsoleValue* value, float number) {
  if (value == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  state->SetValueFromFloat(value, number);
  return kHelperOk;
}

int32_t SetConsoleVarFromString(CConsoleState* state, CConsoleValue* value, const char* text) {
  if (value == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  state->SetValueFromString(value, text != nullptr ? text : "");
  return kHelperOk;
}

int32_t SetConsoleVarFromBool(CConsoleState* state, CConsoleValue* value, bool flag) {
  if (value == nullptr) return kHelperNullArgument;
  if (state == nullptr) return kHelperMissing;
  WriteBoolText(*state, *value, flag);
  return kHelperOk;
}

// A caller cannot tell a missing timer from one that reads zero; the same holds for the three
// functions below.
double GetGameTimeSeconds(const CEngineTimer* timer) {
  return timer != nullptr ? timer->GetTotalSeconds() : 0.0;
}
uint32_t GetGameTimeMs(const CEngineTimer* timer) { return timer != nullptr ? timer->GetTotalMs() : 0; }
uint32_t GetFrameTimeMs(const CEngineTimer* timer) { return timer != nullptr ? timer->GetFrameMs() : 0; }
float GetFrameTimeSeconds(const CEngineTimer* timer) {
  return timer != nullptr ? timer->GetFrameSeconds() : 0.0f;
}

int32_t GetMaxCompressedSize(uint32_t size, uint32_t* maxSize) {
  if (maxSize == nullptr) return kHelperNullArgument;
  *maxSize = 0;
  ICompress* compress = Compress().GetInterface();
  if (compress == nullptr) return kHelperMissing;
  // The bound is a size_t and can be wider than the result. Without the check below, a bound of
  // 4294967296 would be cast to 0 and the caller would allocate nothing.
  const size_t bound = compress->GetMaxCompressedSize(size);
  // A bound past 32 bits cannot be told to the caller.
  if (bound > std::numeric_limits<uint32_t>::max()) return kHelperFailed;
  *maxSize = static_cast<uint32_t>(bound);
  return kHelperOk;
}

int32_t CompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                     uint32_t* outSize) {
  // Cleared before the argument check, so even a call refused for a null source leaves 0 and not
  // an old count.
  if (outSize != nullptr) *outSize = 0;
  // Empty input may come with a null source; DecompressData refuses a null source whatever its
  // size.
  if ((source == nullptr && sourceSize != 0) || destination == nullptr || outSize == nullptr)
    return kHelperNullArgument;
  ICompress* compress = Compress().GetInterface();
  if (compress == nullptr) return kHelperMissing;
  size_t written = 0;
  // A count above the capacity is treated as failure even if the service reports success. Since
  // capacity is 32 bits wide, the cast below then cannot lose anything.
  if (!compress->CompressData(source, sourceSize, destination, capacity, written) || written > capacity)
    return kHelperFailed;
  *outSize = static_cast<uint32_t>(written);
  return kHelperOk;
}

int32_t DecompressData(const void* source, uint32_t sourceSize, void* destination, uint32_t capacity,
                       uint32_t* outSize) {
  if (outSize != nullptr) *outSize = 0;
  if (source == nullptr || destination == nullptr || outSize == nullptr) return kHelperNullArgument;
  ICompress* compress = Compress().GetInterface();
  if (compress == nullptr) return kHelperMissing;
  size_t written = 0;
  if (!compress->DecompressData(source, sourceSize, destination, capacity, written) || written > capacity)
    return kHelperFailed;
  *outSize = static_cast<uint32_t>(written);
  return kHelperOk;
}

int32_t CopyWorldName(const char* name, char* buffer, uint32_t size) {
  if (buffer == nullptr) return kHelperNullArgument;
  if (name == nullptr) return kHelperMissing;
  // Must come before size - 1 is computed: for 0 that would wrap to 4294967295 and the whole name
  // would be copied.
  if (size == 0) return kHelperFailed;
  const size_t length = std::strlen(name);
  // One byte is kept for the terminator. A name of 6 characters with size 4 keeps 3 and returns
  // kHelperFailed; size 7 holds it whole.
  const size_t kept = std::min<size_t>(length, size - 1);
  std::memcpy(buffer, name, kept);
  buffer[kept] = '\0';
  return kept == length ? kHelperOk : kHelperFailed;
}

// The factory is called unchecked, so it must not be null. If it makes nothing, the caller's
// pointer has already been set to null.
int32_t CreateWriteMessage(CNetMessageWrite* (*factory)(), CNetMessageWrite** message) {
  if (message == nullptr) return kHelperNullArgument;
  *message = factory();
  if (*message == nullptr) return kHelperFailed;
  (*message)->AddRef();
  return kHelperOk;
}

}  // namespace qv::common
