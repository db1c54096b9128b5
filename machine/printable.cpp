#include "machine/printable.h"

#include <cstdint>

namespace orbex::machine {
namespace {

void AppendHex(std::string& out, uint8_t byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
}

// The length of the well-formed UTF-8 sequence of two or more bytes at
// the start of `text`, 0 when there is none (overlong forms, surrogates
// and values past U+10FFFF are none).
size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(0);
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4                                  ? 4
                                                                                          : 0;
    if (length == 0 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    const uint8_t second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return length;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const uint8_t c = uint8_t(text[0]);
        size_t taken = 1;
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else if (c == '\t' || c == '\n' || c == '\r' || c == 0x1B) {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\e";
        } else if (const size_t length = c >= 0x80 ? Utf8SequenceLength(text) : 0;
                   length != 0 && !(c == 0xC2 && uint8_t(text[1]) < 0xA0)) {
            out.append(text.substr(0, length));  // not a C1 control (U+0080..U+009F)
            taken = length;
        } else {
            AppendHex(out, c);
        }
        text.remove_prefix(taken);
    }
    return out;
}

}  // namespace orbex::machine
