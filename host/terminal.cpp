// The terminal display: the card's screen drawn in the terminal that
// standard output is, refreshed at most 30 times a second by a thread of its
// own, with the terminal's keys read in raw mode by another.
//
// While it runs the display owns the terminal: it draws on the alternate
// screen, and what the program writes on standard output (and on standard
// error, when that is the same terminal) is kept in a memory file, to be
// written out after the terminal is restored, so that it ends up where a
// headless run would have left it.  The terminal is restored on every way
// out: shutdown, exit(), and the signals that end a program (Ctrl-C,
// SIGTERM, a crash); the restore is async-signal-safe for the last.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/font.h"
#include "host/render.h"
#include "host/screenshots.h"
#include "host/terminal_keys.h"
#include "host/terminal_screen.h"
#include "machine/display.h"
#include "machine/machine.h"

namespace orbex::host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefreshPeriod = std::chrono::microseconds(33334);  // 30 Hz
constexpr auto kPacePeriod = std::chrono::microseconds(16667);     // polls at 60 Hz, as in a window
constexpr auto kFallBehindLimit = std::chrono::milliseconds(100);
// How long an Esc waits for the rest of a sequence before it is the Esc key.
constexpr int kEscTimeoutMs = 50;
constexpr int kInputPollMs = 20;

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// CAN first: it ends any sequence a refresh was cut off in.  The mouse
// reports go off on every way out, asked for or not: a terminal left
// reporting would fill the shell with escape sequences.
constexpr char kLeave[] = "\x18\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";
// Once the program has reset the mouse driver: every press, release and
// motion, reported in the SGR form (no limit on the cell numbers).
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";

// Everything the restore needs, in plain statics, for the signal handlers.
struct Saved {
    std::atomic<int> active{0};
    int ttyFd = -1;                // the terminal, where the display draws
    int inputFd = -1;              // where keys come from; -1: none
    bool ownInput = false;         // inputFd was opened here (/dev/tty)
    bool haveTermios = false;
    termios original{};
    int realStdout = -1, realStderr = -1;  // fds 1 and 2 as they were
    int transcriptFd = -1;         // what the program wrote meanwhile
};
Saved g_saved;
static_assert(std::atomic<int>::is_always_lock_free, "read and written in signal handlers");

// The thread writing a picture to the terminal, 0 when none is: the restore
// waits for that write to end, so that no picture lands on the terminal
// after it has been given back (and no sequence is left cut off where the
// shell's output follows).
std::atomic<pid_t> g_writer{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in signal handlers");
constexpr int kWriterWaitMs = 2000;  // a terminal that takes nothing more is not waited for

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};
struct sigaction g_previous[std::size(kSignals)];

// False when the descriptor took not all of it (the terminal is gone).
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Async-signal-safe (the thread's id, atomics and sleeps).  A handler that
// interrupted the writer itself does not wait: the write never resumes.
void WaitForTheWriter() {
    const pid_t self = pid_t(syscall(SYS_gettid));
    const timespec millisecond{0, 1000000};
    for (int i = 0; i < kWriterWaitMs; ++i) {
        const pid_t writer = g_writer.load();
        if (writer == 0 || writer == self) return;
        nanosleep(&millisecond, nullptr);
    }
}

// A picture written while the terminal is still the display's.  (The writer
// is announced before `active` is read and the restore clears `active`
// before it looks for a writer: one of the two sees the other.)
bool WritePicture(const std::string& out) {
    g_writer.store(pid_t(syscall(SYS_gettid)));
    const bool written = !g_saved.active.load() || WriteAll(g_saved.ttyFd, out.data(), out.size());
    g_writer.store(0);
    return written;
}

// Async-signal-safe: only system calls on what Saved holds.
void RestoreTerminal() {
    if (!g_saved.active.exchange(0)) return;
    WaitForTheWriter();
    WriteAll(g_saved.ttyFd, kLeave, sizeof kLeave - 1);
    if (g_saved.haveTermios) tcsetattr(g_saved.inputFd, TCSANOW, &g_saved.original);
    if (g_saved.realStdout >= 0) dup2(g_saved.realStdout, STDOUT_FILENO);
    if (g_saved.realStderr >= 0) dup2(g_saved.realStderr, STDERR_FILENO);
    if (g_saved.transcriptFd >= 0) {
        char buffer[4096];
        lseek(g_saved.transcriptFd, 0, SEEK_SET);
        ssize_t n;
        while ((n = ::read(g_saved.transcriptFd, buffer, sizeof buffer)) > 0)
            WriteAll(STDOUT_FILENO, buffer, size_t(n));
    }
}

void OnSignal(int signal) {
    RestoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RestoreAtExit() { RestoreTerminal(); }

void CloseSaved() {
    for (int* fd : {&g_saved.ttyFd, &g_saved.realStdout, &g_saved.realStderr, &g_saved.transcriptFd})
        if (*fd >= 0) close(*fd), *fd = -1;
    if (g_saved.ownInput && g_saved.inputFd >= 0) close(g_saved.inputFd);
    g_saved.inputFd = -1;
    g_saved.ownInput = false;
    g_saved.haveTermios = false;
}

// The file that keeps standard output while the display draws.
int MakeTranscript() {
    int fd = memfd_create("orbex-console", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    FILE* f = std::tmpfile();
    if (!f) return -1;
    fd = fcntl(fileno(f), F_DUPFD_CLOEXEC, 3);
    std::fclose(f);
    return fd;
}

// Takes the terminal: raw keys, the alternate screen, standard output kept
// aside.  False (with nothing changed) when it cannot.
bool TakeTerminal() {
    g_saved.ttyFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (g_saved.ttyFd < 0) return false;
    if (isatty(STDIN_FILENO)) {
        g_saved.inputFd = STDIN_FILENO;
    } else {
        g_saved.inputFd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
        g_saved.ownInput = g_saved.inputFd >= 0;
    }
    if (g_saved.inputFd >= 0 && tcgetattr(g_saved.inputFd, &g_saved.original) == 0) {
        termios raw = g_saved.original;
        // Keys one by one, unechoed, Enter as typed; Ctrl-C still interrupts,
        // but flushes nothing: a flush empties the terminal's side of a
        // pseudo-terminal while a picture's write waits there for room, and
        // that write is then never woken (no more is read to make room), so
        // the restore, which waits for it, hangs the program.
        raw.c_lflag &= tcflag_t(~(ICANON | ECHO | IEXTEN));
        raw.c_lflag |= NOFLSH;
        raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VSUSP] = _POSIX_VDISABLE;  // a stopped program would leave the terminal raw
        g_saved.haveTermios = tcsetattr(g_saved.inputFd, TCSANOW, &raw) == 0;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    g_saved.transcriptFd = MakeTranscript();
    if (g_saved.transcriptFd >= 0) {
        g_saved.realStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        dup2(g_saved.transcriptFd, STDOUT_FILENO);
        if (isatty(STDERR_FILENO)) {
            g_saved.realStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
            dup2(g_saved.transcriptFd, STDERR_FILENO);
        }
    }
    WriteAll(g_saved.ttyFd, kEnter, sizeof kEnter - 1);
    g_saved.active = 1;
    static const bool atExit = (std::atexit(RestoreAtExit), true);
    (void)atExit;
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &g_previous[i]);
        // A signal the program was started ignoring (nohup) stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    return true;
}

void GiveTerminalBack() {
    std::fflush(stdout);
    std::fflush(stderr);
    RestoreTerminal();
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    CloseSaved();
}

class TerminalDisplay final : public machine::Display {
public:
    explicit TerminalDisplay(const machine::DisplayOptions& options)
        : screenshots_(options.screenshotPath),
          depth_(DetectColourDepth(std::getenv("COLORTERM"), std::getenv("TERM"))) {
        Refresh();
        refresher_ = std::thread([this] { RefreshLoop(); });
        if (g_saved.inputFd >= 0) reader_ = std::thread([this] { ReadLoop(); });
    }
    ~TerminalDisplay() override { Stop(); }

    // The last picture is shown as the screenshot takes it, before text
    // mode replaces it.
    void LeavingGraphics() override {
        Refresh();
        screenshots_.LeavingGraphics();
    }
    void Shutdown() override {
        screenshots_.Shutdown();
        Stop();
    }
    // A fault ends the program with _exit: no shutdown, no exit handlers.
    void Abandon() override { RestoreTerminal(); }
    bool DeliversKeys() const override { return g_saved.inputFd >= 0; }
    void WaitForRefresh() override {
        auto now = Clock::now();
        if (pace_ < now - kFallBehindLimit) pace_ = now;
        pace_ += kPacePeriod;
        std::this_thread::sleep_until(pace_);
    }

private:
    void Stop() {
        if (stopped_.exchange(true)) return;
        if (refresher_.joinable()) refresher_.join();
        if (reader_.joinable()) reader_.join();
        Refresh();
        GiveTerminalBack();
    }

    void RefreshLoop() {
        auto next = Clock::now();
        while (!stopped_) {
            next += kRefreshPeriod;
            std::this_thread::sleep_until(next);
            Refresh();
            // A slow link: the write took longer than a period, so send less often.
            auto now = Clock::now();
            if (next < now) next = now;
        }
    }

    void Refresh() {
        std::lock_guard lock(mutex_);
        if (!g_saved.active) return;
        winsize size{};
        uint32_t columns = 80, rows = 24;
        if (ioctl(g_saved.ttyFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
            columns = size.ws_col, rows = size.ws_row;
        if (!mouseOn_ && machine::MouseInUse()) mouseOn_ = WriteAll(g_saved.ttyFd, kMouseOn, sizeof kMouseOn - 1);
        Grid next;
        bool graphics;
        {
            // Only the reading of video memory holds the picture.
            machine::PresentedScreen screen;
            const machine::VideoState& state = screen.State();
            graphics = state.graphics;
            pointer_ = PointerGeometryOf(state);
            if (graphics) RenderScreen(state, frame_, false);
            else next = TextGrid(state, columns, rows);
        }
        if (graphics) next = PictureGrid(frame_, columns, rows, depth_);
        // Cells beyond a grid bounded by its picture are not redrawn by
        // the grid itself: a resize draws everything afresh.
        if (columns != shownColumns_ || rows != shownRows_) haveShown_ = false;
        shownColumns_ = columns;
        shownRows_ = rows;
        out_.clear();
        WriteChanges(haveShown_ ? &shown_ : nullptr, next, out_);
        if (!out_.empty() && !WritePicture(out_) && errno != EAGAIN)
            TerminalGone();
        shown_ = std::move(next);
        haveShown_ = true;
    }

    // The terminal went away (its window or pane closed) without a hangup
    // signal ending the program, as under a session leader that ignores
    // it: end the program as closing the window does.
    void TerminalGone() {
        if (!gone_.exchange(true)) machine::RequestQuit();
    }

    void ReadLoop() {
        std::vector<uint16_t> keys;
        char buffer[256];
        while (!stopped_) {
            pollfd p{g_saved.inputFd, POLLIN, 0};
            int ready = poll(&p, 1, decoder_.Pending() ? kEscTimeoutMs : kInputPollMs);
            keys.clear();
            if (ready > 0 && (p.revents & POLLIN)) {
                ssize_t n = ::read(g_saved.inputFd, buffer, sizeof buffer);
                if (n > 0) decoder_.Feed(std::string_view(buffer, size_t(n)), keys);
                else if (n == 0 || (p.revents & (POLLHUP | POLLERR))) return TerminalGone();
            } else if (ready == 0 && decoder_.Pending()) {
                decoder_.Flush(keys);
            } else if (ready > 0) {
                return TerminalGone();  // hung up, or no terminal any more
            }
            for (uint16_t key : keys) machine::PushKey(key);
            decoder_.TakeMouseReports(reports_);
            for (const MouseReport& r : reports_) Pointer(r);
        }
    }

    // A report's cell as the picture's pixel, and its button.
    void Pointer(const MouseReport& r) {
        int32_t fx = 0, fy = 0, x = 0, y = 0;
        {
            std::lock_guard lock(mutex_);
            if (pointer_.graphics) {
                PicturePoint(frame_.width, frame_.height, shownColumns_, shownRows_, r.column, r.row, fx, fy);
            } else {  // a text cell is 8 x 8 positions: its top-left
                fx = int32_t(r.column * CellWidth(pointer_.charHeight));
                fy = int32_t(r.row * pointer_.charHeight);
            }
            PointerOnCard(pointer_, fx, fy, x, y);
        }
        machine::MouseMoveTo(x, y);
        if (!r.motion && r.button >= 0) machine::MouseButton(r.button, r.down);
    }

    Screenshots screenshots_;
    const ColourDepth depth_;
    std::mutex mutex_;  // one refresh at a time: the thread's or the program's
    Frame frame_;
    Grid shown_;
    bool haveShown_ = false;
    std::string out_;
    KeyDecoder decoder_;
    std::vector<MouseReport> reports_;
    PointerGeometry pointer_;  // of the last refresh, under mutex_
    bool mouseOn_ = false;     // the terminal reports the mouse (under mutex_)
    Clock::time_point pace_ = Clock::now();
    uint32_t shownColumns_ = 0, shownRows_ = 0;  // the terminal's size at the last refresh
    std::atomic<bool> stopped_{false};
    std::atomic<bool> gone_{false};
    std::thread refresher_, reader_;
};

std::unique_ptr<machine::Display> OpenTerminal(const machine::DisplayOptions& options) {
    if (!isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "Orbex: standard output is not a terminal; running headless\n");
        return nullptr;
    }
    // (Active already: another display has the terminal, and keeps it.)
    if (g_saved.active || !TakeTerminal()) {
        if (!g_saved.active) CloseSaved();
        std::fprintf(stderr, "Orbex: the terminal cannot be used; running headless\n");
        return nullptr;
    }
    return std::make_unique<TerminalDisplay>(options);
}

// Chosen only by name: auto never draws in the terminal it was started from.
const bool registered = (machine::RegisterDisplay({.name = "terminal", .open = OpenTerminal}), true);

}  // namespace
}  // namespace orbex::host
