// Keys typed in a terminal, as the bytes it sends, to BIOS key words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbex::host {

// A mouse report of the terminal's SGR mode (ESC [ < b ; column ; row M,
// or m for a release): the cell is 0-based, the button the mouse driver's
// (0 left, 1 right, 2 middle; -1 for a motion with none held or a wheel).
struct MouseReport {
    int button = -1;
    bool down = false;    // pressed (or held during a motion)
    bool motion = false;  // the pointer moved; no button changed
    uint32_t column = 0, row = 0;
};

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
    // The mouse reports decoded since the last call, oldest first.
    void TakeMouseReports(std::vector<MouseReport>& reports) { reports.swap(mouse_); mouse_.clear(); }

private:
    // Decodes the front of pending_; false when it needs more bytes.
    bool DecodeOne(std::vector<uint16_t>& keys);

    std::string pending_;
    std::vector<MouseReport> mouse_;
};

}  // namespace orbex::host
