// Keeps the system's GL driver modules (the ".../dri/*_dri.so" libraries the GL library loads for
// the display) loaded until the process ends. The GL library unloads its driver when the display
// connection closes at shutdown, while the driver's own globals still point at memory it made:
// unloaded, that memory is unreachable, and the leak checker of sanitizer builds reports it as
// the program's. Kept loaded, it stays reachable until exit, as any library's state does.
//
// Threads: main thread, after a GL window was made (the GL library has loaded its driver then).
#pragma once

namespace qv {

// Marks every GL driver module loaded now as never to be unloaded. Answers how many it found.
int KeepGlDriversLoaded();

}  // namespace qv
