// What the loader tests see of their test game modules: the extra exports they query, and the
// console lines the modules print (the console repository is shared by both sides).
#pragma once

#include <cstdint>

namespace qv::test {

inline constexpr char kGameTestSetMasterCount[] = "GameTest_SetMasterCount";
inline constexpr char kGameTestLastShellSwitch[] = "GameTest_LastShellSwitch";
using GameTestCountFunction = uint32_t (*)();
// The last "shell" switch value CreateClientShell got: "(null)" for null, "" before any call.
using GameTestTextFunction = const char* (*)();
// The input service the module reads through its own holder of "IEngineInput.Default"; null when
// the name does not resolve in the module.
inline constexpr char kGameTestInputService[] = "GameTest_InputService";
using GameTestPointerFunction = void* (*)();

inline constexpr char kGameTestClientDestroyedLine[] = "GameTest: client shell destroyed\n";
inline constexpr char kGameTestServerDestroyedLine[] = "GameTest: server shell destroyed\n";

}  // namespace qv::test
