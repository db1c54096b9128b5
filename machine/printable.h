// Text from outside (file names, setting values) made safe to echo in a
// diagnostic line: a terminal that shows the line must not take part of it
// for a command (an escape sequence that recolours or clears the screen,
// a carriage return that overwrites what came before).
#pragma once

#include <string>
#include <string_view>

namespace orbex::machine {

// `text` with every control character written as an escape: \t, \n, \r and
// \e by name, the others as \xHH; so are the C1 controls (U+0080 to U+009F)
// and bytes that are not UTF-8, which some terminals also obey.  A
// backslash is kept as it is (DOS names are full of them); printable
// ASCII and UTF-8 text pass unchanged.
std::string Printable(std::string_view text);

}  // namespace orbex::machine
