// Loaded by the module tests from the test program's folder.

extern "C" __attribute__((visibility("default"))) int PlatformTestModuleAnswer() { return 42; }
