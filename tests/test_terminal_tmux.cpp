// The terminal display in a real terminal: each demo and vbeinfo run in a
// tmux pane, keys are typed with send-keys and the screen is read back with
// capture-pane.  The picture's colours are checked against the screenshot
// of the same moment (the last picture before the program leaves graphics
// mode); that moment is replayed from a recording of everything the program
// sent, in a second pane of the same size.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/render.h"
#include "host/terminal_screen.h"

namespace orbex::testing {
namespace {

namespace fs = std::filesystem;
using host::TermColour;

constexpr uint32_t kColumns = 120, kRows = 40;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A process that has ended but was not yet reaped (its parent, the pane's
// shell, went with the server; whoever inherits it may reap it late).
bool Exited(int pid) {
    const std::string stat = FileText("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'Z';
}

bool HaveTmux() { return Shell("command -v tmux").find("tmux") != std::string::npos; }

// One cell as capture-pane -e shows it.
struct PaneCell {
    std::string ch;
    TermColour fg, bg;
    bool fgSet = false, bgSet = false;
};
using Pane = std::vector<std::vector<PaneCell>>;

void ApplySgr(const std::string& params, PaneCell& pen) {
    std::vector<uint32_t> p;
    size_t start = 0;
    while (start <= params.size()) {
        size_t end = params.find(';', start);
        if (end == std::string::npos) end = params.size();
        p.push_back(uint32_t(std::atoi(params.substr(start, end - start).c_str())));
        start = end + 1;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        uint32_t v = p[i];
        bool bg = v == 48 || v == 49 || (v >= 40 && v <= 47) || (v >= 100 && v <= 107);
        TermColour& c = bg ? pen.bg : pen.fg;
        bool& set = bg ? pen.bgSet : pen.fgSet;
        if (v == 0) {
            pen.fgSet = pen.bgSet = false;
        } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            c = {TermColour::kRgb, p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]};
            set = true;
            i += 4;
        } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            c = {TermColour::kIndex256, p[i + 2]};
            set = true;
            i += 2;
        } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47)) {
            c = {TermColour::kAnsi16, v % 10};
            set = true;
        } else if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) {
            c = {TermColour::kAnsi16, v % 10 + 8};
            set = true;
        } else if (v == 39 || v == 49) {
            set = false;
        }
    }
}

Pane ParsePane(const std::string& text) {
    Pane pane;
    PaneCell pen;
    std::vector<PaneCell> line;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') {
            pane.push_back(std::move(line));
            line.clear();
            ++i;
        } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            size_t end = text.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
            if (end == std::string::npos) break;
            if (text[end] == 'm') ApplySgr(text.substr(i + 2, end - i - 2), pen);
            i = end + 1;
        } else {
            size_t n = (c & 0x80) == 0 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            PaneCell cell = pen;
            cell.ch = text.substr(i, n);
            line.push_back(cell);
            i += n;
        }
    }
    if (!line.empty()) pane.push_back(std::move(line));
    return pane;
}

host::Frame ReadScreenshot(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    host::Frame frame;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return frame;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return frame;
    frame.width = image.width;
    frame.height = image.height;
    for (size_t i = 0; i < rgb.size(); i += 3)
        frame.pixels.push_back(uint32_t(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return frame;
}

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) s += char(c);
    else {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// A tmux server of the test's own, with its panes and files.
class TerminalRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
        dir_ = fs::temp_directory_path() /
               ("orbex_tmux_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // tmux wants to know the terminal it is started from, even detached.
        tmux_ = "TERM=${TERM:-xterm} tmux -L " + Quote(dir_.filename().string()) + " -f /dev/null ";
    }
    void TearDown() override {
        if (tmux_.empty()) return;
        EndServer();
        fs::remove_all(dir_);
    }

    // Kills the test's tmux server and waits until it has gone: a server
    // that is still ending takes a new client's connection and drops it
    // ("server exited unexpectedly"), so a session started at once on the
    // same socket may never be made.
    void EndServer() {
        const std::string pid = Shell(tmux_ + "display -p '#{pid}' 2>/dev/null");
        Shell(tmux_ + "kill-server 2>/dev/null");
        if (!pid.empty()) {
            const int server = std::stoi(pid);
            EXPECT_TRUE(WaitUntil([&] { return kill(server, 0) != 0 || Exited(server); }))
                << "the tmux server has not ended";
        }
        // tmux leaves its socket behind when its server is killed.
        const char* tmp = std::getenv("TMUX_TMPDIR");
        std::error_code ignored;
        fs::remove(fs::path(tmp && *tmp ? tmp : "/tmp") / ("tmux-" + std::to_string(getuid())) / dir_.filename(),
                   ignored);
    }

    // Until `done()` holds; false after `seconds`, a bound against a hang
    // only.
    template <typename Done>
    static bool WaitUntil(Done done, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Starts `program` with the terminal display in a pane, everything it
    // sends recorded in dir_/sent, its process id in dir_/pid; the pane then
    // shows "exit=N" and keeps the terminal's settings from before and after
    // in dir_ (the second file appears whole, by a rename).  `before` is
    // shell code run first in the program's shell.
    // The files of an earlier run in the same test are removed first.
    void Start(const std::string& program, const std::string& environment, const std::string& before = "") {
        for (const char* file : {"go", "pid", "before", "after", "after.part", "sent", "shot.png", "replay"})
            fs::remove(dir_ / file);
        std::string d = dir_.string();
        std::string run = before + "echo $$ > " + Quote(d + "/pid") + "; exec env ORBEX_DISPLAY=terminal ORBEX_SCREENSHOT=" +
                          Quote(d + "/shot.png") + " " + environment + " " +
                          Quote(std::string(ORBEX_BINARY_DIR) + "/" + program);
        // The pane's shell outlives a Ctrl-C that ends the program.
        std::string script = "trap : INT; cd " + Quote(ORBEX_SOURCE_DIR) + "; while [ ! -e " + Quote(d + "/go") +
                             " ]; do sleep 0.05; done; stty -g > " + Quote(d + "/before") + "; sh -c " +
                             Quote(run) + "; echo exit=$?; stty -g > " + Quote(d + "/after.part") + "; mv " + Quote(d + "/after.part") + " " +
                             Quote(d + "/after") + "; sleep 600";
        Shell(tmux_ + "new-session -d -s run -x " + std::to_string(kColumns) + " -y " + std::to_string(kRows) +
              " " + Quote(script));
        Shell(tmux_ + "pipe-pane -t run " + Quote("cat > " + Quote(d + "/sent")));
        std::ofstream(dir_ / "go") << "";
    }

    std::string Capture(const std::string& target, bool colours) {
        return Shell(tmux_ + "capture-pane -p " + (colours ? "-N -e " : "") + "-t " + target);
    }

    bool WaitFor(const std::string& target, const std::string& text, int seconds = 60) {
        return WaitUntil([&] { return Capture(target, false).find(text) != std::string::npos; }, seconds);
    }

    void SendKeys(const std::string& keys) { Shell(tmux_ + "send-keys -t run " + keys); }

    // The program has ended with status 0 and the terminal is as it was.
    void ExpectEndedAndRestored(const std::string& status = "exit=0") {
        ASSERT_TRUE(WaitFor("run", status, 60)) << Capture("run", false);
        ASSERT_TRUE(WaitForFile(dir_ / "after"));
        EXPECT_EQ(FileText(dir_ / "before"), FileText(dir_ / "after")) << "terminal settings";
        EXPECT_EQ(Shell(tmux_ + "display -p -t run '#{alternate_on} #{cursor_flag}'"), "0 1\n")
            << "back on the main screen with the cursor shown";
        EXPECT_EQ(MouseFlags(), "0 0 0 0\n") << "no mouse reports left on";
    }

    // What the pane's terminal reports of the mouse: any motion, button
    // motion, presses, the SGR form.
    std::string MouseFlags() {
        return Shell(tmux_ +
                     "display -p -t run '#{mouse_any_flag} #{mouse_button_flag} #{mouse_standard_flag} "
                     "#{mouse_sgr_flag}'");
    }

    // Until `path` exists, or holds `text` where one is given.
    bool WaitForFile(const fs::path& path, const std::string& text = "", int seconds = 60) {
        return WaitUntil(
            [&] { return fs::exists(path) && (text.empty() || FileText(path).find(text) != std::string::npos); },
            seconds);
    }

    // How often `text` occurs in what the program has sent so far.
    size_t SentCount(const std::string& text) {
        const std::string sent = FileText(dir_ / "sent");
        size_t count = 0;
        for (size_t at = sent.find(text); at != std::string::npos; at = sent.find(text, at + text.size())) ++count;
        return count;
    }

    // What the program had sent up to the last occurrence of `mark`, shown
    // in a fresh pane (of the run's size, or the one given).  With `fromMark`
    // only what it sent from the occurrence before: a screen drawn afresh.
    // The pane is read once the terminal has taken in all of it: the title
    // set after it is seen only then.
    Pane Replay(const std::string& mark, const std::string& shows, bool fromMark = false,
                uint32_t columns = kColumns, uint32_t rows = kRows) {
        // The pane's "exit=" comes after everything the program sent.
        EXPECT_TRUE(WaitForFile(dir_ / "sent", "exit=")) << "the recording is not complete";
        std::string sent = FileText(dir_ / "sent");
        size_t cut = sent.rfind(mark);
        EXPECT_NE(cut, std::string::npos);
        size_t from = fromMark && cut != std::string::npos && cut > 0 ? sent.rfind(mark, cut - 1) : 0;
        EXPECT_NE(from, std::string::npos);
        if (from == std::string::npos) from = 0;
        std::ofstream(dir_ / "replay", std::ios::binary) << sent.substr(from, cut - from);
        std::string show = "cat " + Quote((dir_ / "replay").string()) + "; printf '\\033]2;replayed\\033\\\\'; sleep 600";
        Shell(tmux_ + "new-session -d -s replay -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
              " " + Quote(show));
        WaitUntil([&] { return Shell(tmux_ + "display -p -t replay '#{pane_title}'") == "replayed\n"; });
        EXPECT_TRUE(WaitFor("replay", shows, 1));
        return ParsePane(Capture("replay", true));
    }

    // A demo: it draws, Esc (alone, as a real Esc key) ends it, and the
    // colours on the terminal are those of its last picture.
    void RunDemo(const std::string& program, host::ColourDepth depth = host::ColourDepth::kTrue) {
        const char* environment = depth == host::ColourDepth::kTrue  ? "COLORTERM=truecolor"
                                  : depth == host::ColourDepth::k256 ? "COLORTERM= TERM=xterm-256color"
                                                                     : "COLORTERM= TERM=xterm";
        Start(program, environment);
        ASSERT_TRUE(WaitFor("run", "\u2580")) << Capture("run", false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SendKeys("Escape");
        ExpectEndedAndRestored();
        EXPECT_NE(Capture("run", false).find("Registered drivers: "), std::string::npos)
            << "the console's lines are left in the terminal";

        host::Frame shot = ReadScreenshot(dir_ / "shot.png");
        ASSERT_EQ(shot.width, 640u);
        host::Grid expected = host::PictureGrid(shot, kColumns, kRows, depth);
        ExpectCells(Replay("\x1b[2J", "\u2580"), expected, 6, 8);
    }

    // Every few cells of the pane against the cells expected there.
    static void ExpectCells(const Pane& pane, const host::Grid& expected, uint32_t rowStep,
                            uint32_t columnStep) {
        int compared = 0;
        for (uint32_t r = 1; r < expected.rows; r += rowStep) {
            for (uint32_t c = 1; c < expected.columns; c += columnStep) {
                const host::Cell& want = expected.At(c, r);
                ASSERT_LT(r, pane.size());
                ASSERT_LT(c, pane[r].size());
                const PaneCell& got = pane[r][c];
                EXPECT_EQ(got.ch, Utf8(want.ch)) << "cell " << c << "," << r;
                EXPECT_EQ(got.bg, want.bg) << "cell " << c << "," << r;
                if (want.ch != U' ') {
                    EXPECT_EQ(got.fg, want.fg) << "cell " << c << "," << r;
                }
                ++compared;
            }
        }
        EXPECT_GT(compared, 50);
    }

    fs::path dir_;
    std::string tmux_;
};

TEST_F(TerminalRun, Reliefview) { RunDemo("reliefview"); }
TEST_F(TerminalRun, Frondview) { RunDemo("frondview"); }
TEST_F(TerminalRun, Tubeview) { RunDemo("tubeview"); }
// Terminals of fewer colours get the palette's colours, never 24-bit ones.
TEST_F(TerminalRun, TubeviewIn256Colours) { RunDemo("tubeview", host::ColourDepth::k256); }
TEST_F(TerminalRun, ReliefviewIn16Colours) { RunDemo("reliefview", host::ColourDepth::k16); }

// Typed keys reach the program: the start-up's wait for Enter (no card)
// reads them from the terminal and echoes them on the text screen, shown
// live; Backspace takes one back.
TEST_F(TerminalRun, TypedKeysReachTheProgramsConsole) {
    Start("reliefview", "ORBEX_CARD=none");
    ASSERT_TRUE(WaitFor("run", "Press enter to continue...")) << Capture("run", false);
    SendKeys("x Y 7 BSpace");
    ASSERT_TRUE(WaitFor("run", "continue...\nxY\n")) << Capture("run", false);
    SendKeys("Enter");
    ExpectEndedAndRestored();
    EXPECT_NE(Capture("run", false).find("Error while initializing video mode"), std::string::npos);
}

// A smaller terminal gets the picture refitted to it: drawn afresh at once,
// and what was last drawn there, replayed in a pane of that size, is the
// last picture fitted to it.
TEST_F(TerminalRun, PictureIsRefittedWhenTheTerminalIsResized) {
    Start("frondview", "COLORTERM=truecolor");
    ASSERT_TRUE(WaitFor("run", "\u2580")) << Capture("run", false);
    const std::string kDrawnAfresh = "\x1b[2J";
    const size_t drawnBefore = SentCount(kDrawnAfresh);
    Shell(tmux_ + "resize-window -t run -x 80 -y 24");
    WaitUntil([&] { return SentCount(kDrawnAfresh) > drawnBefore; });
    ASSERT_GT(SentCount(kDrawnAfresh), drawnBefore) << "not drawn again after the resize";
    SendKeys("Escape");
    ExpectEndedAndRestored();
    // The last picture drawn afresh, up to the text screen drawn afresh.
    const Pane pane = Replay(kDrawnAfresh, "\u2580", true, 80, 24);
    host::Grid expected =
        host::PictureGrid(ReadScreenshot(dir_ / "shot.png"), 80, 24, host::ColourDepth::kTrue);
    ExpectCells(pane, expected, 2, 3);
}

// vbeinfo's text screen as text, in the terminal's colours, with the cursor
// where the BIOS has it; then its lines are left as a headless run leaves them.
TEST_F(TerminalRun, VbeinfoReadsAsText) {
    Start("vbeinfo", "");
    ExpectEndedAndRestored();
    std::string headless = Shell("cd " + Quote(ORBEX_SOURCE_DIR) + " && ORBEX_DISPLAY=headless " +
                               Quote(std::string(ORBEX_BINARY_DIR) + "/vbeinfo"));
    std::string shown = Capture("run", false);
    std::erase(headless, '\r');
    size_t from = headless.find("Card profile");
    ASSERT_NE(from, std::string::npos);
    std::string block = headless.substr(from, headless.find('\n', from + 200) - from);
    EXPECT_NE(shown.find(block), std::string::npos) << shown;

    Pane pane = Replay("\x18", "Card profile");
    std::string cursor = Shell(tmux_ + "display -p -t replay '#{cursor_x} #{cursor_y} #{cursor_flag}'");
    int lastText = -1;
    for (size_t r = 0; r < pane.size(); ++r) {
        for (const PaneCell& cell : pane[r])
            if (cell.ch != " ") lastText = int(r);
    }
    EXPECT_EQ(cursor, "0 " + std::to_string(lastText + 1) + " 1\n") << "below the last line";
    // Grey on black: the terminal's own white and black.
    const PaneCell& c = pane[1][0];
    EXPECT_EQ(c.ch, "O");
    EXPECT_TRUE(c.fgSet && c.fg == (TermColour{TermColour::kAnsi16, 7}));
}

// Every way out restores the terminal: Ctrl-C, SIGTERM, and the program's
// own error report (pictures it cannot load) with its lines left behind.
TEST_F(TerminalRun, CtrlCRestoresTheTerminal) {
    Start("tubeview", "");
    ASSERT_TRUE(WaitFor("run", "\u2580")) << Capture("run", false);
    SendKeys("C-c");
    ExpectEndedAndRestored("exit=130");
}

TEST_F(TerminalRun, SigtermRestoresTheTerminal) {
    Start("reliefview", "");
    ASSERT_TRUE(WaitFor("run", "\u2580")) << Capture("run", false);
    std::string pid = FileText(dir_ / "pid");
    ASSERT_FALSE(pid.empty());
    Shell("kill -TERM " + std::to_string(std::stoi(pid)));
    ExpectEndedAndRestored("exit=143");
}

TEST_F(TerminalRun, ErrorReportRestoresTheTerminalAndIsLeftInIt) {
    fs::create_directories(dir_ / "empty");
    Start("reliefview", "ORBEX_DRIVE=" + Quote((dir_ / "empty").string()));
    ExpectEndedAndRestored();
    std::string shown = Capture("run", false);
    EXPECT_NE(shown.find("Orbex -- application error"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Quitting..."), std::string::npos) << shown;
    EXPECT_NE(shown.find("cannot open"), std::string::npos) << "standard error's line too: " << shown;
}

// A pane closed under a program that ignores the hangup signal (as under a
// session leader that ignores it): the display sees its terminal end and
// ends the program, as closing the window does.
TEST_F(TerminalRun, ClosedTerminalEndsAProgramThatIgnoresHangups) {
    Start("tubeview", "", "trap '' HUP; ");
    ASSERT_TRUE(WaitFor("run", "\u2580")) << Capture("run", false);
    const int pid = std::stoi(FileText(dir_ / "pid"));
    Shell(tmux_ + "kill-server");
    const bool ended = WaitUntil([&] { return kill(pid, 0) != 0 || Exited(pid); });
    if (!ended) kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "still running a minute after its terminal went away";
}

// A program that has reset the mouse driver gets the terminal's mouse
// reports: a drag in the pane paints a stroke in paintview; the reports
// go off again at its end, by Esc or by Ctrl-C.
TEST_F(TerminalRun, MouseReportsReachTheProgramAndGoOffAtEveryEnd) {
    // Any motion (tmux keeps one mode), in the SGR form.
    auto reporting = [&] { return WaitUntil([&] { return MouseFlags() == "1 0 0 1\n"; }); };
    // Where the stroke's middle is drawn (away from both its ends, and so
    // from the cursor), in cells of the canvas's colour and others.
    auto strokeCells = [&](bool canvas) {
        const Pane pane = ParsePane(Capture("run", true));
        if (pane.size() <= 30 || pane[30].size() <= 20 || !pane[30][20].bgSet) return 0;
        const TermColour paper = pane[30][20].bg;
        int count = 0;
        for (uint32_t r = 14; r <= 17; ++r)
            for (uint32_t c = 43; c <= 47 && c < pane[r].size(); ++c)
                count += (pane[r][c].ch == " " && pane[r][c].bgSet && pane[r][c].bg == paper) == canvas;
        return count;
    };
    Start("paintview", "COLORTERM=truecolor");
    ASSERT_TRUE(reporting()) << MouseFlags();
    ASSERT_TRUE(WaitUntil([&] { return strokeCells(true) == 20; })) << "the bare canvas is not shown";
    // Left button down over the picture, dragged across, let go; Esc only
    // once the program has read the drag, or it would end first.
    for (const char* report : {"\x1b[<0;40;15M", "\x1b[<32;50;18M", "\x1b[<32;70;20M", "\x1b[<0;70;20m"})
        Shell(tmux_ + "send-keys -t run -l " + Quote(report));
    ASSERT_TRUE(WaitUntil([&] { return strokeCells(false) > 0; })) << Capture("run", false);
    SendKeys("Escape");
    ExpectEndedAndRestored();
    const host::Frame shot = ReadScreenshot(dir_ / "shot.png");
    ASSERT_EQ(shot.width, 640u);
    int black = 0;
    for (uint32_t y = 24; y < 456; ++y)
        for (uint32_t x = 0; x < 640; ++x) black += shot.pixels[y * 640 + x] == 0;
    EXPECT_GT(black, 100) << "the stroke";

    EndServer();
    Start("paintview", "");
    ASSERT_TRUE(reporting()) << MouseFlags();
    SendKeys("C-c");
    ExpectEndedAndRestored("exit=130");
}

TEST_F(TerminalRun, WithoutATerminalItRunsHeadless) {
    std::string out = Shell("cd " + Quote(ORBEX_SOURCE_DIR) + " && ORBEX_DISPLAY=terminal " +
                          Quote(std::string(ORBEX_BINARY_DIR) + "/vbeinfo") + " 2>&1 < /dev/null");
    EXPECT_EQ(out.rfind("Orbex: standard output is not a terminal; running headless\n", 0), 0u) << out;
    EXPECT_NE(out.find("Card profile"), std::string::npos);
}

}  // namespace
}  // namespace orbex::testing
