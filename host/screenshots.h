// Screenshots of what the card shows, for every kind of display: one on
// leaving graphics mode (the picture as it was) and one at shutdown, unless
// the program already left graphics mode and is still in text mode then.
#pragma once

#include <string>

namespace orbex::host {

class Screenshots {
public:
    explicit Screenshots(std::string path) : path_(std::move(path)) {}
    void LeavingGraphics();
    void Shutdown();

private:
    void Take();

    std::string path_;  // empty: none are taken
    bool taken_ = false;
};

}  // namespace orbex::host
