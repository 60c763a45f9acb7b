// Loads the TLS module, lets 300 threads touch its thread-local block and
// exits with them all alive, so the leak checker must stop and scan every
// one. With the runtime's __tls_get_addr interceptor on, about one block in
// 64 lands where the interceptor misreads it, and the checker's tracer dies
// with "LeakSanitizer has encountered a fatal error".
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace {

using TouchFunction = int (*)();
TouchFunction touch = nullptr;
pthread_barrier_t allTouched;

void* TouchAndWait(void*) {
    touch();
    pthread_barrier_wait(&allTouched);
    for (;;) pause();
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tls module>\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    touch = reinterpret_cast<TouchFunction>(dlsym(module, "Touch"));
    if (touch == nullptr) {
        std::fprintf(stderr, "no Touch in %s\n", argv[1]);
        return 2;
    }
    constexpr unsigned kThreads = 300;
    pthread_barrier_init(&allTouched, nullptr, kThreads + 1);
    for (unsigned i = 0; i < kThreads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, TouchAndWait, nullptr) != 0) {
            std::fprintf(stderr, "could not start thread %u\n", i);
            return 2;
        }
    }
    pthread_barrier_wait(&allTouched);
    std::printf("%u threads touched the module's TLS\n", kThreads);
    return 0;
}
