/// \file
/// The virtual PC that Orbex runs on.
///
/// The library is a DOS program's library: it runs under a 16-bit DPMI host
/// with a VBE video BIOS.  This layer provides exactly those services,
/// in-process:
/// a 32-bit linear address space with a real descriptor table, a global heap
/// of fixed blocks, conventional memory with the BIOS data area, the text
/// screen and the video window, a video BIOS with a VBE card behind interrupt
/// 10h, the interval timer, the keyboard buffer, CPUID, and the runtime's
/// console, files, exit procedures and random generator.
///
/// The library reaches hardware only through this header.  Every memory access
/// of the library goes through Resolve(), which checks the selector's limit:
/// an access outside a block is a fault that the machine reports and ends the
/// program on, like the protection fault it would be on the real machine.
///
/// One machine per process.  Boot() builds it from a Config (programs take the
/// config from the ORBEX_* environment variables, tests build their own); a
/// second Boot() tears the first machine down and starts a fresh one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbex::machine {

// ---------------------------------------------------------------------------
// Configuration: the machine's settings, like an emulator's.
// ---------------------------------------------------------------------------
/// The machine's settings.  FromEnvironment reads them from the ORBEX_*
/// variables; a program (or a test) may also fill one and Boot with it, for
/// example to write a screenshot (`screenshot`) or run headless.
struct Config {
    std::string display = "auto";  ///< ORBEX_DISPLAY: auto or a kind of display (machine/display.h)
    std::string card = "vbe2";     ///< ORBEX_CARD: vbe2 | vbe12 | split | vbe15 | none
    std::string cpu = "host";      ///< ORBEX_CPU: host or a profile (IsCpuProfile)
    std::string clock = "host";    ///< ORBEX_CLOCK: host | virtual
    std::string wide = "auto";     ///< ORBEX_WIDE: auto | off (see WideVectorsAllowed)
    uint32_t memoryBytes = 64u << 20;  ///< ORBEX_MEMORY: global heap size, 64K to 3000M (suffix K/M/G allowed)
    std::string keys;              ///< ORBEX_KEYS: key script (see keyboard below)
    std::string mouse;             ///< ORBEX_MOUSE: mouse script (machine/mouse.cpp), or
                                   ///< "none": no mouse driver
    std::string screenshot;        ///< ORBEX_SCREENSHOT: PNG file written on leaving graphics
                                   ///< mode and at exit
    std::string drive;             ///< ORBEX_DRIVE: the host directory that is drive C:;
                                   ///< empty = the current directory
    std::string stdinText;         ///< tests only: console input; empty = real standard input
    bool captureConsole = false;   ///< tests only: console output goes to ConsoleCapture()
                                   ///< instead of standard output

    /// Reads the ORBEX_* variables; a value it does not take is reported on
    /// standard error (what is wrong with it, the values or range it could
    /// have, what is used instead, control characters escaped) and the
    /// default is used.
    static Config FromEnvironment();
};

/// Builds the virtual PC with `config` (a machine already booted is shut
/// down first): memory, BIOS, video card, timer, keyboard and the display.
void Boot(const Config& config);
/// Writes the screenshot, closes the display and releases the machine.
void Shutdown();  ///< also run by Halt(); safe to call when not booted
/// True between Boot and Shutdown.
bool IsBooted();
/// The settings of the running machine.
const Config& CurrentConfig();

// ---------------------------------------------------------------------------
// Memory: selectors, descriptors, DPMI services.
// ---------------------------------------------------------------------------
/// A descriptor table selector (0 is the null selector).
using Selector = uint16_t;

/// Selectors are LDT selectors with RPL 3: index << 3 | 7.  Consecutive
/// descriptors (the tiles of a large block) are this far apart.
inline constexpr Selector kSelectorIncrement = 8;

/// 8-byte descriptor in processor format.
struct Descriptor {
    uint8_t bytes[8];             ///< the descriptor as the processor stores it
    uint32_t Base() const;        ///< the 32-bit base
    uint32_t LimitField() const;  ///< the 20-bit field as stored
    uint32_t Limit() const;       ///< in bytes, granularity applied
    bool PageGranular() const;    ///< byte 6 bit 7
    uint8_t AccessRights() const; ///< byte 5
    void SetBase(uint32_t base);  ///< stores the 32-bit base
    /// Stores the 20-bit limit field and the granularity bit.
    void SetLimitField(uint32_t limit20, bool pageGranular);
};
static_assert(sizeof(Descriptor) == 8);

/// @{
/// DPMI 0000h..000Ch.  Allocated descriptors start as present, writable data
/// segments with base 0 and limit 0.
Selector AllocateDescriptors(uint16_t count);  ///< 0 on failure or count 0
void FreeDescriptor(Selector selector);        ///< null selector left alone
Selector SegmentToDescriptor(uint16_t segment);///< base segment*16, limit 0xFFFF; kept for life
bool GetDescriptor(Selector selector, Descriptor& out);       ///< false for an unknown selector
bool SetDescriptor(Selector selector, const Descriptor& in);  ///< false for an unknown selector
uint32_t GetSegmentBase(Selector selector);    ///< DPMI 0006h; 0 for an invalid selector
/// @}

/// DPMI 0800h: physical to linear.  The card's frame buffer is the only
/// physical memory outside conventional memory; 0 on failure.
uint32_t MapPhysical(uint32_t physical, uint32_t size);

/// @{
/// Global heap (fixed blocks).  A block of n bytes gets ceil(n / 65536)
/// consecutive ("tiled") descriptors, kSelectorIncrement apart: tile k has
/// base = block base + k * 65536 and a byte-granular limit of
/// min(65535, n - 1 - k * 65536).  Whoever wants one selector over the whole
/// block widens the first tile's limit (the library's AllocBlock does).
/// Blocks are contiguous in linear memory (the flat heap always is).
Selector GlobalAllocFixed(uint32_t size);      ///< first selector, 0 on failure (or size 0)
void GlobalFreeBlock(Selector first);          ///< frees the block whose first selector it is
uint32_t LargestFreeBlock();                   ///< bytes of the largest block that can be allocated
uint32_t TotalFreeMemory();                    ///< bytes free in all
/// For tests and fuzzing: the next `count` heap allocations behave as usual,
/// and every one after them fails as if the heap were full, until the limit
/// is set again (kNoAllocationLimit: none, as after boot).
inline constexpr uint32_t kNoAllocationLimit = UINT32_MAX;
/// Lets the next `count` heap allocations succeed and fails every later one
/// (kNoAllocationLimit: no limit).
void LimitAllocations(uint32_t count);
/// @}

/// Conventional memory below 1 MiB (DPMI 0100h/0101h), paragraph aligned.
struct DosBlock {
    Selector selector = 0;  ///< reaches the block in protected mode
    uint16_t segment = 0;   ///< its real-mode segment
};
DosBlock AllocDosMemory(uint32_t bytes);       ///< both 0 on failure
void FreeDosMemory(Selector selector);         ///< frees the block of AllocDosMemory

/// @{
/// Predefined selectors of the runtime (Seg0040, SegB800, SegA000, SegB000).
Selector BiosDataSelector();    ///< 0040:0000, limit 0xFFFF
Selector TextScreenSelector();  ///< B800:0000, limit 0xFFFF
Selector VideoWindowSelector(); ///< A000:0000, limit 0xFFFF
/// @}

/// Turns (selector, offset, count) into host memory after checking the
/// selector: it must be allocated, present, and offset + count - 1 must lie
/// within its limit (count 0 is checked as one byte at offset).  Anything else
/// is a fault: the machine reports it on standard error and ends the program.
/// A pointer into a video window shows the bank it was resolved in: resolve
/// again after a bank switch, as each access through the selector would.
inline uint8_t* Resolve(Selector selector, uint32_t offset, uint32_t count);

/// Host memory of a linear address range (the machine's and the host's own use;
/// the library goes through Resolve).  Faults outside the address space.
uint8_t* LinearToHost(uint32_t linear, uint32_t count);

/// The exit code of a program the machine ends for a protection fault: an
/// access outside a block, or any other fault below.
inline constexpr int kFaultExitCode = 216;

/// The exit code when the host refuses what the machine is made of (its
/// memory files under a file-size limit, its address space under a memory
/// limit): the machine says why on standard error and ends the program.
inline constexpr int kMachineFailureExitCode = 1;

/// @{
/// What a fault does.  The default reports and ends the program with
/// kFaultExitCode.  Tests may install a
/// handler that throws or longjmps; it must not return.
using FaultHandler = void (*)(const char* message);
FaultHandler SetFaultHandler(FaultHandler handler);  ///< returns the previous one
/// Raises a fault with `message` through the fault handler.
[[noreturn]] void Fault(const char* message);
/// @}

// ---------------------------------------------------------------------------
// Real-mode interrupts (DPMI 0300h).
// ---------------------------------------------------------------------------
#pragma pack(push, 1)
/// The register block of DPMI 0300h, in its layout.
struct RealModeRegisters {
    /// @{
    /// The 32-bit registers, in the block's order.
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    /// @}
    /// @{
    /// Flags, segment registers, ip and sp.
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
    /// @}
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegisters) == 50);

/// Runs interrupt `number` with the block's registers and writes them back.
/// Interrupt 10h is the video BIOS with its VBE functions; 16h the keyboard
/// BIOS; 1Ah the time of day; 33h the mouse driver (machine/mouse.cpp).  False for an interrupt the machine lacks.
bool SimulateRealModeInterrupt(uint8_t number, RealModeRegisters& regs);

/// @{
/// What a VBE function (interrupt 10h, AH 4Fh) leaves in AX: AL 4Fh says the
/// function exists, AH its status.
inline constexpr uint16_t kVbeOk = 0x004F;
inline constexpr uint16_t kVbeFailed = 0x014F;
inline constexpr uint16_t kVbeNotInHardware = 0x024F;
inline constexpr uint16_t kVbeInvalidInMode = 0x034F;
/// @}

/// @{
/// The real-mode interrupt vectors (DPMI 0200h/0201h).  A handler returns
/// false for an interrupt it does not answer.  A program may hook a vector,
/// as a resident program would, and call the previous handler itself; each
/// boot puts the machine's own handlers back.
using InterruptHandler = bool (*)(RealModeRegisters& regs);
InterruptHandler GetRealModeInterruptVector(uint8_t number);  ///< null when none
void SetRealModeInterruptVector(uint8_t number, InterruptHandler handler);
/// @}

// ---------------------------------------------------------------------------
// Video card state, for the host display and for tests.
// ---------------------------------------------------------------------------
/// What the card shows: its mode, geometry and memory (CurrentVideoState).
struct VideoState {
    uint16_t biosMode;         ///< 3 for colour text, else the VBE mode number (no flag bits)
    bool graphics;             ///< a VBE graphics mode is set
    bool linear;               ///< set with the linear frame buffer bit
    /// @{
    /// Pixels (graphics) or columns, rows (text).
    uint16_t width, height;
    /// @}
    uint8_t bitsPerPixel;      ///< 8, 15, 16, 24, 32
    uint8_t greenMaskSize;     ///< 5 or 6 at 15/16 bits
    uint32_t bytesPerLine;     ///< current logical line length
    /// @{
    /// The first pixel shown (VBE 4F07h).
    uint32_t displayStartX, displayStartY;
    /// @}
    uint8_t charHeight;        ///< text: 16 (25 lines) or 8 (43/50 lines)
    /// @{
    /// Text: the cursor.
    uint8_t cursorColumn, cursorRow;
    /// @}
    const uint8_t* videoMemory;  ///< whole video memory
    uint32_t videoMemorySize;    ///< bytes
    const uint8_t* textMemory;   ///< B800:0000 (text modes)
    const uint8_t* dacPalette;   ///< 256 x (r, g, b), 6 bits each
    uint64_t generation;         ///< changes whenever the card state or a mode changes
};
/// The card's state now; the pointers stay valid until the next mode set.
VideoState CurrentVideoState();
/// What the monitor shows: the same with the display start and line length
/// that the last retrace latched (see WaitForRetrace).
VideoState PresentedVideoState();

/// Physical address of the frame buffer that VBE 2.0 reports.
inline constexpr uint32_t kFrameBufferPhysical = 0xE0000000u;

// ---------------------------------------------------------------------------
// Processor.
// ---------------------------------------------------------------------------
/// The registers CPUID returns.
struct CpuidResult {
    /// @{
    /// As CPUID leaves them.
    uint32_t eax, ebx, ecx, edx;
    /// @}
};
/// @{
/// The feature bits that the profiles report and the library tests: MMX in
/// function 1's EDX; extended MMX (Cyrix) and 3DNow! in EDX of the extended
/// function 0x80000001.
inline constexpr uint32_t kCpuidExtendedFeatures = 0x80000001u;
inline constexpr uint32_t kCpuidMmxBit = 1u << 23;
inline constexpr uint32_t kCpuidExtendedMmxBit = 1u << 24;
inline constexpr uint32_t kCpuid3DNowBit = 1u << 31;
bool CanToggleEflagsId();   ///< bit 21: CPUID present
bool CanToggleEflagsAc();   ///< bit 18: 486 or later
CpuidResult Cpuid(uint32_t leaf);  ///< zeros when CPUID is absent
bool HasFpu();                     ///< the profile has a floating-point unit
uint64_t ReadTimeStampCounter();   ///< 0 when the profile has no TSC
/// A count-down loop (DEC, JNZ) of `passes` passes, as a delay calibration
/// runs it: the machine charges the time that the loop takes the profile's
/// processor, its cycles per pass at its clock rate.
void CountDown(uint32_t passes);
/// Whether the library may bind its 256-bit forms where the processor
/// running the program has them: ORBEX_WIDE=off keeps the 128-bit forms for
/// the whole run, so that tests and benchmarks can run each form.  The
/// machine's profile has no say (its processors predate such vectors: the
/// wide forms are the host's, with the same results).  True when no machine
/// is booted.
bool WideVectorsAllowed();
/// "host", "386", "486", "pentium", "mmx", "k6-2", "k5", "6x86mx", "c3",
/// "p3", "6x86", "winchip", "u5s", "nx586".
bool IsCpuProfile(std::string_view name);
/// @}

// ---------------------------------------------------------------------------
// Ports: the interval timer (40h-43h).  Channel 0 runs at 1193181 Hz; the
// BIOS tick count at 0040:006C advances at each wrap of channel 0.
// ---------------------------------------------------------------------------
inline constexpr uint32_t kPitHz = 1193181;          ///< channel 0's rate
inline constexpr uint16_t kPitChannel0Port = 0x40;   ///< channel 0's count
inline constexpr uint16_t kPitCommandPort = 0x43;    ///< the mode and latch command port
/// The VGA input status register, read at 3DAh: bit 3 while the vertical
/// retrace lasts (the first two of a frame's 525 lines), bit 0 while the
/// display is blanked (the first 45 lines, and the last fifth of every
/// line).  It follows the retrace clock (WaitForRetrace): 60 frames a second
/// of host time under the host clock, of machine time under the virtual one,
/// where every read moves machine time on, so a loop that waits on it ends.
inline constexpr uint16_t kInputStatusPort = 0x3DA;
inline constexpr uint8_t kInputStatusDisplayDisabled = 1u << 0;  ///< 3DAh bit 0: blanked
inline constexpr uint8_t kInputStatusRetrace = 1u << 3;          ///< 3DAh bit 3: vertical retrace
void OutPort(uint16_t port, uint8_t value);  ///< writes a byte to an I/O port
uint8_t InPort(uint16_t port);               ///< reads a byte from an I/O port
void DisableInterrupts();                    ///< CLI: the timer tick waits
void EnableInterrupts();                     ///< STI

// ---------------------------------------------------------------------------
// The card's refresh: a retrace 60 times a second of machine time.  At each
// retrace the card latches its display start and line length, and every
// display shows the frame from there until the next one.
// ---------------------------------------------------------------------------
/// Waits for the next retrace: the display's refresh where it paces (a
/// window, the terminal, the page, to which it also gives way), a frame of
/// machine time under the virtual clock, at once headless.  Then, once the
/// program has looked at the keyboard (KeyPressed, ReadKey), delivers the
/// scripted keys that are due and ends the program (exit code 0) when no key
/// can come and none has for 10 s of machine time, as a keyboard poll does.
void WaitForRetrace();
/// Retraces since boot.  A display start set now is shown once this has
/// moved on.
uint64_t RetraceCount();

// ---------------------------------------------------------------------------
// Keyboard: the BIOS buffer.  An extended key reads as 0, then its scan code.
// ---------------------------------------------------------------------------
/// A frame's poll: waits for the frame's retrace (WaitForRetrace) unless the
/// program has waited for one since its last poll, then tells whether a key
/// waits.
bool KeyPressed();
uint8_t ReadKey();   ///< waits for a key (advancing the virtual clock)
/// False when no key can ever arrive: no window and the key and mouse
/// scripts used up (a wait for a key would end the program; a mouse script
/// still to come keeps it going).
bool KeysCanArrive();

// ---------------------------------------------------------------------------
// Runtime services.
// ---------------------------------------------------------------------------
/// Console: text as written (the caller writes "\r\n" where DOS would).  Also
/// shown on the emulated text screen while a text mode is set.
void ConsoleWrite(std::string_view text);
/// @{
/// A line from the keyboard (Enter in the window or the key script), echoed
/// as DOS echoes it; without a window and with the script used up, from a
/// redirected standard input.  False at the end of that input.
bool ConsoleReadLine(std::string& line);
std::string& ConsoleCapture();            ///< with Config::captureConsole
/// @}

/// @{
/// The PNG encoder of the screenshots (ORBEX_SCREENSHOT): `width` x `height`
/// pixels of 0x00RRGGBB, rows `width` apart, into the bytes of a PNG file;
/// false with the reason in `error`.  The library's PNG unit sets its
/// writer at start-up; until then (a program of the machine alone) there is
/// none and a screenshot is reported as not written.
using ScreenshotEncoder = bool (*)(const uint32_t* pixels, uint32_t width, uint32_t height,
                                   std::string& file, std::string& error);
void SetScreenshotEncoder(ScreenshotEncoder encoder);  ///< replaces the encoder (null: none)
ScreenshotEncoder GetScreenshotEncoder();              ///< the encoder, or null
/// @}

/// @{
/// The exit-procedure chain.  The runtime keeps one procedure variable; a
/// unit that installs its own remembers the previous value and puts it back
/// when it runs, and Halt() keeps calling the variable until it is empty.
using ExitProcedure = void (*)();
ExitProcedure GetExitProcedure();               ///< the procedure variable
void SetExitProcedure(ExitProcedure procedure); ///< sets the procedure variable
/// Ends the program with `exitCode`: runs the exit procedures, then
/// Shutdown (the screenshot is written there).
[[noreturn]] void Halt(int exitCode);
[[noreturn]] void RunError(int errorNumber);  ///< records the run-time error, then halts
bool RunErrorRaised();                        ///< RunError has run
int ExitCode();                               ///< the code Halt was given
/// @}

/// @{
/// Random generator: RandomSeed = RandomSeed * 134775813 + 1.
uint32_t& RandomSeed();
void Randomize();               ///< seeds from the time of day (the virtual clock when set)
uint32_t Random(uint32_t range); ///< advances the seed; the high 32 bits of seed * range
/// @}

/// DOS-like files with a record size of 1.  Names use DOS syntax
/// ("images\map08.png") and resolve inside the drive (Config::drive): ".."
/// at its root stays there, another drive letter is "path not found".
struct DosFile {
    int handle = -1;       ///< the host file, -1 when closed
    std::string name;      ///< the DOS name bound by FileBindName
    bool isOpen = false;   ///< between FileOpen or FileCreate and FileClose
};
uint8_t& FileOpenMode();        ///< access-and-sharing byte for FileOpen (default 2)
int LastIoResult();             ///< returns and clears the pending error number
void FileBindName(DosFile& file, std::string_view name);  ///< the name the next open uses
void FileOpen(DosFile& file);   ///< open existing with FileOpenMode(); 2 when missing
void FileCreate(DosFile& file); ///< create or truncate
/// @{
/// Block transfers of at most 32768 bytes.  With `moved` given, a short read
/// or write is no error; without it, a short read sets error 100 (read past
/// end) and a short write error 101 (disk full).
void FileBlockRead(DosFile& file, void* buffer, uint32_t count, uint32_t* moved);
void FileBlockWrite(DosFile& file, const void* buffer, uint32_t count, uint32_t* moved);
/// @}
void FileSeek(DosFile& file, uint32_t position);  ///< moves to `position` bytes from the start
uint32_t FilePosition(DosFile& file);             ///< bytes from the start
uint32_t FileSize(DosFile& file);                 ///< bytes
void FileTruncate(DosFile& file);                 ///< ends the file at the position
void FileClose(DosFile& file);                    ///< closes it; the record may be opened again
/// Erase and rename of the bound file, which must be closed (DOS 41h, 56h;
/// 5 for an open file).  Rename gives the file the name `newName`; an
/// existing regular file of that name is replaced in one step (never a
/// directory: 5), so a reader sees the old file or the new one, never none.
void FileErase(DosFile& file);
void FileRename(DosFile& file, std::string_view newName);  ///< see FileErase
/// @{
/// DOS 4300h: the attributes of the bound regular file (archive, and
/// read-only where it cannot be written), without opening it for the
/// program and without the report a failed open gives; 0 with the error
/// (2: file not found) for a name that names none.
inline constexpr uint16_t kFileReadOnly = 0x01;
inline constexpr uint16_t kFileArchive = 0x20;
uint16_t FileAttributes(DosFile& file);
/// @}

// --- Resolve's fast path, inline: one table load and one compare. ----------
namespace detail {
/// @{
/// A selector as Resolve sees it: host address of its base and the first
/// offset past what it may reach (0 = nothing).  Indexed by the selector
/// value itself, so a malformed selector finds end 0.  Two arrays of 8-byte
/// elements rather than one of pairs: an element is then one scaled index
/// from the selector, so the host address that every run's first access
/// waits for is a single load away (a short row notices the cycles).
extern std::array<uint8_t*, 65536> resolvedHost;
extern std::array<uint64_t, 65536> resolvedEnd;
/// The rest of Resolve: a selector that sees a video window through memory
/// whose mapping is brought up to date only when it is looked through; any
/// other range outside the selector's limit is a fault.
[[gnu::noinline, gnu::cold]] uint8_t* ResolveSlow(Selector selector, uint32_t offset, uint32_t count);
/// @}
}  // namespace detail

// Through data(): a 16-bit selector is always inside the arrays, and under
// the bounds sanitizer an element access through std::array's operator[]
// is an out-of-line call with a check of its own in every resolve.
inline uint8_t* Resolve(Selector selector, uint32_t offset, uint32_t count) {
    if (uint64_t(offset) + (count ? count : 1) > detail::resolvedEnd.data()[selector]) [[unlikely]]
        return detail::ResolveSlow(selector, offset, count);
    return detail::resolvedHost.data()[selector] + offset;
}

/// Resolve's fast path alone, for a routine whose short runs must not carry
/// the slow path's call (a call that returns makes the compiler save
/// registers on the way in, for every run): true with `host` set where the
/// fast path covers the `count` (at least 1) bytes; false where Resolve
/// would take its slow path, which the routine then takes itself, off its
/// own fast path.
inline bool ResolveFast(Selector selector, uint32_t offset, uint32_t count, uint8_t*& host) {
    if (uint64_t(offset) + count > detail::resolvedEnd.data()[selector]) [[unlikely]] return false;
    host = detail::resolvedHost.data()[selector] + offset;
    return true;
}

}  // namespace orbex::machine
