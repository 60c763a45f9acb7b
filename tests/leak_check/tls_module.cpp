// A library, loaded with dlopen, whose small thread-local block glibc
// allocates with malloc for each thread that touches it: the kind of dynamic
// TLS the GL driver has.
extern "C" {
__attribute__((visibility("default"))) thread_local int counters[4];

__attribute__((visibility("default"))) int Touch() { return ++counters[0]; }
}
