// The core demo, run by the executable until the engine's own start-up arrives: it loads the demo
// module (RegistryDemo.so, from the executable's folder), hands it the registry's database
// through "SetMasterDatabase", and prints how holders in both modules switch implementations as
// the module registers and unregisters. Main thread only.
#pragma once

namespace qv {

// 0 when every holder read what it should at every step; 1 otherwise (each mismatch is printed).
int RunCoreDemo();

}  // namespace qv
