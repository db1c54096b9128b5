// Keys typed in a terminal, as the bytes it sends, to BIOS key words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbex::host {

// Turns the terminal's bytes into key words (scan code << 8 | ASCII):
// characters, control keys, and the escape sequences of the usual terminals
// for the arrows, the editing keys and the function keys.  An Esc byte may
// begin a sequence or be the Esc key itself; the decoder holds it until
// more bytes tell, or until the caller has waited long enough with nothing
// more arriving and calls Flush.
class KeyDecoder {
public:
    void Feed(std::string_view bytes, std::vector<uint16_t>& keys);
    // Bytes held back, waiting to see whether a sequence follows.
    bool Pending() const { return !pending_.empty(); }
    // Nothing more came: what is held back was typed as it stands (a lone Esc).
    void Flush(std::vector<uint16_t>& keys);

private:
    // Decodes the front of pending_; false when it needs more bytes.
    bool DecodeOne(std::vector<uint16_t>& keys);

    std::string pending_;
};

}  // namespace orbex::host
