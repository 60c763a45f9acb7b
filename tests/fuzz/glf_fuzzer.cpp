// libFuzzer target: GLF font files through the reader and the string drawer.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzinputs::FeedGlf(data, size);
    return 0;
}
