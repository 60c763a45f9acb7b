// Linked into every program of a sanitizer build.
//
// The GCC 12 and LLVM 14 runtimes' __tls_get_addr interceptor mistakes a
// dynamic TLS block that happens to start 16 bytes into a page for an old
// glibc layout and records a bogus range, which the leak checker's tracer
// then faults on at exit ("Tracer caught signal 11"). Mesa's driver is
// loaded with dlopen and has dynamic TLS, so every GL program hit this now
// and then. glibc allocates those blocks with malloc, so the checker still
// sees them without the interceptor.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
