// The card's refresh: the machine's one retrace clock.
//
// The card refreshes once a frame of machine time (kFrameNanoseconds, the
// step a keyboard poll has always moved the virtual clock by).  At each
// retrace it latches its display start and line length: every display
// shows the video memory from there until the next retrace, so a page that
// a program flips to at a retrace is shown whole, and the page it flipped
// away from can be drawn into at once.
//
// A retrace happens
// - when the program waits for one (WaitForRetrace, the keyboard poll,
//   4F07h with BL=80h):
//   the wait takes the display's refresh where the display paces (a
//   window, the terminal, the page) and a frame of machine time under the
//   virtual clock; headless it ends at once.  The retrace comes at the end
//   of the wait, and the schedule runs on from there;
// - when machine time has passed the schedule, a frame after the last
//   retrace, and the program touches the hardware (a port, the BIOS's
//   display functions, RetraceCount), or, under
//   the host clock, a display reads the picture (PresentedScreen): a program
//   that never waits is still shown 60 times a second.
// The latch and a display's reading of the picture take the presentation
// lock, so no retrace moves the picture while a display reads it.
#include <atomic>
#include <mutex>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/video_card.h"

namespace orbex::machine {
namespace {

// 525 lines a frame, as in a VGA's 480-line modes: the retrace (the sync
// pulse) is the first two, the vertical blanking the first 45, and every
// line is blanked for its last fifth.
constexpr uint64_t kLinesPerFrame = 525;
constexpr uint64_t kRetraceLines = 2;
constexpr uint64_t kBlankedLines = 45;
constexpr uint64_t kLineNanoseconds = detail::kFrameNanoseconds / kLinesPerFrame;
constexpr uint64_t kLineBlankedFrom = kLineNanoseconds * 4 / 5;

struct RetraceClock {
    std::mutex presentation;
    std::atomic<uint64_t> lastNanoseconds{0};  // machine time of the last retrace
    std::atomic<uint64_t> count{0};
    bool waitedSincePoll = false;              // the program's thread only
};

RetraceClock g_retrace;

// Under the presentation lock: the retrace at `at`, the last of `frames`
// (more than one when nobody looked while the schedule passed several).
void LatchedRetrace(uint64_t at, uint64_t frames = 1) {
    detail::video::LatchDisplayStart();
    g_retrace.lastNanoseconds = at;
    g_retrace.count += frames;
}

// Under the presentation lock: the retraces the schedule has passed, if
// any.  Each counts, though only the last latches what shows.
bool CatchUpLocked() {
    const uint64_t now = detail::NowNanoseconds();
    const uint64_t last = g_retrace.lastNanoseconds;
    if (now < last || now - last < detail::kFrameNanoseconds) return false;
    const uint64_t frames = (now - last) / detail::kFrameNanoseconds;
    LatchedRetrace(last + frames * detail::kFrameNanoseconds, frames);
    return true;
}

// A retrace on the program's thread: the latch, then the display hears of
// it (outside the lock, where it may read the picture).
void Retrace(uint64_t at) {
    {
        std::lock_guard lock(g_retrace.presentation);
        LatchedRetrace(at);
    }
    detail::DisplayRetraced();
}

// The wait itself: the display's refresh where it paces (`mayBlock`: not
// for a display whose waits are yields, which only the direct way from the
// program's poll can make), then a frame of machine time and the retrace.
void WaitAndRetrace(bool mayBlock) {
    if (mayBlock && detail::DisplayPaces()) detail::DisplayWaitForRefresh();
    detail::AdvanceVirtualClock(detail::kFrameNanoseconds / 1000);
    Retrace(detail::NowNanoseconds());
    g_retrace.waitedSincePoll = true;
}

}  // namespace

namespace detail {

void RetraceBoot() {
    std::lock_guard lock(g_retrace.presentation);
    g_retrace.lastNanoseconds = 0;
    g_retrace.count = 0;
    g_retrace.waitedSincePoll = false;
}

void RetraceNow() { Retrace(NowNanoseconds()); }

void RetraceCatchUp() {
    const uint64_t last = g_retrace.lastNanoseconds;
    if (NowNanoseconds() - last < kFrameNanoseconds) return;  // (also when `last` is newer)
    bool happened;
    {
        std::lock_guard lock(g_retrace.presentation);
        happened = CatchUpLocked();
    }
    if (happened) DisplayRetraced();
}

void RetraceWaitForPoll() { WaitAndRetrace(true); }

void RetraceWaitInBios() { WaitAndRetrace(!DisplayWaitsByYielding()); }

uint8_t InputStatus() {
    RetraceCatchUp();
    const uint64_t now = NowNanoseconds();
    const uint64_t last = g_retrace.lastNanoseconds;
    const uint64_t phase = now > last ? now - last : 0;
    const uint64_t line = phase / kLineNanoseconds;
    uint8_t status = 0;
    if (line < kRetraceLines) status |= kInputStatusRetrace;
    if (line < kBlankedLines || phase % kLineNanoseconds >= kLineBlankedFrom)
        status |= kInputStatusDisplayDisabled;
    return status;
}

bool TakeRetraceWaited() {
    const bool waited = g_retrace.waitedSincePoll;
    g_retrace.waitedSincePoll = false;
    return waited;
}

void LatchLastPicture() {
    std::lock_guard lock(g_retrace.presentation);
    video::LatchDisplayStart();
}

}  // namespace detail

void WaitForRetrace() {
    detail::KeyboardCheckQuit();
    detail::RetraceWaitForPoll();
    detail::DisplayYield();
    detail::KeyboardFrame();
}

uint64_t RetraceCount() {
    detail::RetraceCatchUp();
    return g_retrace.count;
}

VideoState PresentedVideoState() { return detail::video::ShownVideoState(); }

// A display's own thread reads the picture at its refresh: under the host
// clock the retraces that time has passed happen then.  (Under the virtual
// clock only the program moves time, and only its thread makes retraces, so
// that the same run gives the same frames.)
PresentedScreen::PresentedScreen() : lock_(g_retrace.presentation) {
    if (CurrentConfig().clock != "virtual") CatchUpLocked();
    state_ = PresentedVideoState();
}

}  // namespace orbex::machine
