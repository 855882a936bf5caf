// Interfaces shared by the registry tests and the test module they load.
#pragma once

#include "engine/core/registry/InterfaceRegistry.h"

// Implemented on both sides; says who it is.
class ITestGreeter : public qv::IBaseInterface {
 public:
  virtual const char* Who() const = 0;
};

inline constexpr char kGreeterName[] = "ITestGreeter.Default";    // engine and module
inline constexpr char kMultiName[] = "ITestGreeter.Multi";        // two in the module
inline constexpr char kServiceName[] = "ITestGreeter.Service";    // engine only
inline constexpr char kLeftoverName[] = "ITestGreeter.Leftover";  // left behind by the module

// The module's exports besides "SetMasterDatabase". Strings answered point into the module.
using TestModuleSeenFunction = const char* (*)(const char* holderName);  // null: holder reads null
using TestModuleActionFunction = void (*)();
using TestModulePointerFunction = void* (*)();
inline constexpr char kTestModuleFile[] = "RegistryTestModule.so";
inline constexpr char kTestModuleSeen[] = "TestModule_Seen";                    // holder -> Who()
inline constexpr char kTestModuleRegisterExtra[] = "TestModule_RegisterExtra";  // "extra" greeter
inline constexpr char kTestModuleUnregisterExtra[] = "TestModule_UnregisterExtra";
inline constexpr char kTestModuleLeaveLeftovers[] = "TestModule_LeaveLeftovers";
inline constexpr char kTestModuleRoot[] = "TestModule_RegistryRoot";
inline constexpr char kTestModuleDatabase[] = "TestModule_InterfaceDatabase";
