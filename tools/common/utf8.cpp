#include "common/utf8.h"

namespace tools {

namespace {

// The payload bits of a lead byte and how many continuation bytes follow it;
// -1 for a byte that cannot start a sequence.
int SequenceLength(unsigned char lead, char32_t& code) {
    if (lead < 0x80) {
        code = lead;
        return 0;
    }
    if ((lead & 0xE0) == 0xC0) {
        code = lead & 0x1F;
        return 1;
    }
    if ((lead & 0xF0) == 0xE0) {
        code = lead & 0x0F;
        return 2;
    }
    if ((lead & 0xF8) == 0xF0) {
        code = lead & 0x07;
        return 3;
    }
    return -1;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const int extra = SequenceLength(static_cast<unsigned char>(text[i]), code);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace tools
