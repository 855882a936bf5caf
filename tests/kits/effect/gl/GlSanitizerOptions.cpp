// AddressSanitizer options of the GL test programs. LeakSanitizer finds dynamic thread-local
// blocks by watching __tls_get_addr; Mesa's driver reaches its thread-locals through TLS
// descriptors instead, so the blocks LeakSanitizer records for it can be stale and its exit-time
// scan then crashes (depending on the memory layout: under CTest it did every time). Without the
// watch it scans static TLS only, which is where the engine's thread-locals live.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
