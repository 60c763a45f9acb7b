// libFuzzer target: MP3 stream creation from memory.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzinputs::FeedMp3(data, size);
    return 0;
}
