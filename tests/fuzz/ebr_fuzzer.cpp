// libFuzzer target: EBR mesh files through the show's loader.
#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzinputs::FeedEbr(data, size);
    return 0;
}
