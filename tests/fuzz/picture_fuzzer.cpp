// libFuzzer target: JPEG and PNG pictures through the picture decoder.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzinputs::FeedPicture(data, size);
    return 0;
}
