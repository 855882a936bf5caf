// The interfaces the core demo passes between the executable and its demo module.
#pragma once

#include "engine/core/registry/InterfaceRegistry.h"

// Implemented by both sides; the newest registration wins, as for any interface.
class IDemoGreeter : public qv::IBaseInterface {
 public:
  virtual const char* Greeting() const = 0;
};

inline constexpr char kDemoGreeterName[] = "IDemoGreeter.Default";
inline constexpr char kDemoEngineGreeterName[] = "IDemoGreeter.Engine";  // the executable's only

inline constexpr char kDemoModuleFile[] = "RegistryDemo.so";
// const char* (const char* holderName): what the module's holder of that name reads (null: none).
inline constexpr char kDemoModuleDescribe[] = "RegistryDemo_Describe";
// void (): registers / unregisters the module's second greeter.
inline constexpr char kDemoModuleRegisterLate[] = "RegistryDemo_RegisterLate";
inline constexpr char kDemoModuleUnregisterLate[] = "RegistryDemo_UnregisterLate";
