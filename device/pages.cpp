// Pages of a screen device: where each lies in video memory, which one the
// device draws into and which one the display start names, and the copied
// form for cards that cannot flip.
//
// Page p of a device is a whole virtual screen from line p x height on.  A
// linear device draws into it through baseOffset, a banked one through
// lineOffset, so every drawing routine reaches the page unchanged.  The
// copied form points the device's drawing target (selectors, line length,
// slots) at an off-screen image and keeps the screen's own target in
// CopiedPages, through which FlipPage copies the visible part.
#include "device/pages.h"

#include <algorithm>

#include "device/device_internal.h"
#include "draw/binders.h"
#include "machine/machine.h"
#include "transfer/transfer.h"
#include "video/driver.h"

namespace orbex {

struct CopiedPages {
    Device screen;  // the screen's own drawing target, as the device had it
    Image image;    // what the device draws into
};

namespace {

constexpr uint32_t kMostPages = 3;
constexpr uint32_t kLargestSide = 0xFFFF;

bool IsOpenScreen(const Device& device) { return device.kind == kDeviceKindScreen && device.open; }

// Pages a device has to show and draw into: 1 but in the flipped form.
uint32_t PageTotal(const Device& device) { return device.pageMode == kPagesFlipped ? device.pages : 1u; }

// The fields that say where and how a device draws.
void TakeTarget(Device& to, const Device& from) {
    to.flags = from.flags;
    to.writeSelector = from.writeSelector;
    to.readSelector = from.readSelector;
    to.baseOffset = from.baseOffset;
    to.lineOffset = from.lineOffset;
    to.bytesPerLine = from.bytesPerLine;
    to.memorySize = from.memorySize;
    to.PixelOffset = from.PixelOffset;
    CopyDrawingSlots(to, from);
    to.AcceleratedA = from.AcceleratedA;
    to.AcceleratedB = from.AcceleratedB;
    to.AcceleratedC = from.AcceleratedC;
}

// The screen's own record: the device itself, or in the copied form the
// target it kept.
const Device& ScreenTarget(const Device& device) { return device.copied ? device.copied->screen : device; }

void SelectPage(Device& device, uint32_t page) {
    device.drawPage = uint8_t(page);
    if (device.copied) return;  // the image is the one page
    const uint32_t line = page * device.height;
    if (IsLinear(device)) {
        device.baseOffset = line * device.bytesPerLine;
        device.lineOffset = 0;
    } else {
        device.baseOffset = 0;
        device.lineOffset = line;
    }
}

// The display start of `page` at the scroll position: at the next retrace
// and returning once shown (`wait`), else from the next retrace on.  A card
// without the retrace form sets the start and then waits for the retrace.
void ShowStart(const Device& device, uint32_t page, bool wait) {
    const Driver& driver = *device.driver;
    const auto x = uint16_t(device.scrollX);
    const auto y = uint16_t(page * device.height + device.scrollY);
    if (wait && driver.SetDisplayStartAtRetrace) {
        driver.SetDisplayStartAtRetrace(x, y);
        return;
    }
    if (driver.SetDisplayStart) driver.SetDisplayStart(x, y);
    if (wait) machine::WaitForRetrace();
}

// The flipped form with `count` pages (one: the single form): page 0
// shown, the next drawn into.
void UseVideoPages(Device& device, uint32_t count) {
    device.pageMode = count > 1 ? kPagesFlipped : kPagesSingle;
    device.pages = uint8_t(count);
    device.shownPage = 0;
    device.requestedPage = kNoPage;
    SelectPage(device, count > 1 ? 1 : 0);
    ShowStart(device, 0, false);
}

bool PagesFit(const Device& device, uint32_t count, uint32_t height, uint32_t bytesPerLine) {
    return uint64_t(count) * height * bytesPerLine <= ScreenTarget(device).memorySize;
}

ErrorCode FlipRefusal(const Device& device, uint32_t count) {
    if (count == 1) return kOk;
    if (!device.driver->SetDisplayStartAtRetrace) return kErrorNotSupported;
    if (!PagesFit(device, count, device.height, device.bytesPerLine)) return kErrorVideoMemory;
    return kOk;
}

// Back to the screen's own target; the image goes.
void LeaveCopiedForm(Device& device) {
    if (!device.copied) return;
    TakeTarget(device, device.copied->screen);
    FreeImage(device.copied->image);
    delete device.copied;
    device.copied = nullptr;
}

// The device draws into an image of its size that FlipPage copies.
ErrorCode TakeCopiedForm(Device& device) {
    auto* copied = new CopiedPages{};
    const ErrorCode code = AllocImage(copied->image, device.width, device.height, device.depth, 1, 0);
    if (code != kOk) {
        delete copied;
        UseVideoPages(device, 1);
        return code;
    }
    copied->image.flags &= ~ImageAlpha;  // a copy, not a blend, at 32 bits
    copied->screen = device;
    copied->screen.baseOffset = copied->screen.lineOffset = 0;
    device.copied = copied;
    device.flags = kDeviceLinear;
    device.writeSelector = device.readSelector = copied->image.memory;
    device.baseOffset = copied->image.dataOffset;
    device.lineOffset = 0;
    device.bytesPerLine = copied->image.bytesPerLine;
    device.memorySize = copied->image.size;
    BindLinearPrimitives(device);
    BindTransferSlots(device, true);
    device.AcceleratedA = device.AcceleratedB = device.AcceleratedC = nullptr;  // they reach the screen
    device.pageMode = kPagesCopied;
    device.pages = 1;
    device.shownPage = device.drawPage = 0;
    device.requestedPage = kNoPage;
    ShowStart(device, 0, false);
    return kOk;
}

// The visible part of the image onto the screen, where the scroll position
// shows it.
void CopyVisible(Device& device) {
    CopiedPages& copied = *device.copied;
    Device& screen = copied.screen;
    const auto x = int32_t(device.scrollX), y = int32_t(device.scrollY);
    StoreViewport(screen, x, y, x + device.visibleWidth - 1, y + device.visibleHeight - 1);
    PutImage(-x, -y, copied.image, kTransferCopy, screen);
}

// A request whose retrace has come: its page is the one shown.
void SettleRequest(Device& device) {
    if (device.requestedPage == kNoPage || machine::RetraceCount() == device.requestRetrace) return;
    device.shownPage = device.requestedPage;
    device.requestedPage = kNoPage;
}

// The line length of the screen's target for lines of `pixels` pixels, in
// bytes; 0 when the card refuses it.  The driver answers a linear device
// in pixels, a banked one in bytes.
uint32_t SetLineBytes(const Device& device, uint32_t pixels) {
    const uint16_t answer = device.driver->SetLineLength ? device.driver->SetLineLength(uint16_t(pixels)) : 0;
    return IsLinear(device) ? uint32_t(answer) * device.bytesPerPixel : answer;
}

}  // namespace

void InitialisePages(Device& device) {
    device.pageMode = kPagesSingle;
    device.pages = 1;
    device.drawPage = device.shownPage = 0;
    device.requestedPage = kNoPage;
    device.visibleWidth = device.width;
    device.visibleHeight = device.height;
    device.copied = nullptr;
}

void ReleasePages(Device& device) { LeaveCopiedForm(device); }

namespace {

ErrorCode ChoosePages(Device& screen, uint32_t count, uint32_t flags) {
    if (count < 1 || count > kMostPages) return kErrorOutOfRange;
    LeaveCopiedForm(screen);
    if ((flags & kPagesCopy) == 0) {
        const ErrorCode refusal = FlipRefusal(screen, count);
        if (refusal == kOk || (flags & kPagesOrCopy) == 0) {
            UseVideoPages(screen, refusal == kOk ? count : 1);
            return refusal;
        }
    }
    return TakeCopiedForm(screen);
}

ErrorCode ChooseVirtualScreen(Device& screen, uint32_t width, uint32_t height) {
    if (width < screen.visibleWidth || width > kLargestSide || height > kLargestSide ||
        (height != 0 && height < screen.visibleHeight))
        return kErrorOutOfRange;
    const bool copiedForm = screen.copied != nullptr;
    const uint32_t count = PageTotal(screen);
    LeaveCopiedForm(screen);
    const uint32_t oldPixels = screen.bytesPerLine / screen.bytesPerPixel;
    const uint32_t bytes = SetLineBytes(screen, width);
    ErrorCode code = kOk;
    uint32_t lines = height;
    if (bytes == 0) {
        code = kErrorNotSupported;
    } else {
        if (lines == 0) lines = std::min(screen.memorySize / bytes / count, kLargestSide);
        if (lines < screen.visibleHeight || !PagesFit(screen, count, lines, bytes)) code = kErrorVideoMemory;
    }
    if (code != kOk) {
        if (bytes != 0) SetLineBytes(screen, oldPixels);
    } else {
        screen.bytesPerLine = bytes;
        screen.width = uint16_t(width);
        screen.height = uint16_t(lines);
        screen.lastLine = screen.memorySize / bytes - 1;
        screen.scrollX = screen.scrollY = 0;
        SetWholeViewport(screen);
    }
    if (copiedForm) {
        const ErrorCode taken = TakeCopiedForm(screen);
        if (code == kOk) code = taken;
    } else {
        UseVideoPages(screen, count);
    }
    return code;
}

// The mouse cursor out of every page that may hold it, before they change.
void CursorOutOfEveryPage(Device& screen) {
    if (screen.pageMode == kPagesCopied) return CursorOutOfPage(screen, screen.copied->screen);
    if (screen.pageMode != kPagesFlipped) return;
    const uint32_t drawn = screen.drawPage;
    for (uint32_t page = 0; page < screen.pages; ++page) {
        SelectPage(screen, page);
        CursorOutOfPage(screen, screen);
    }
    SelectPage(screen, drawn);
}

}  // namespace

// The mouse cursor steps aside while the pages change under it.
ErrorCode SetScreenPages(Device& screen, uint32_t count, uint32_t flags) {
    if (!IsOpenScreen(screen)) return kErrorNotOpened;
    CursorOutOfEveryPage(screen);
    CursorSuspend(screen);
    const ErrorCode code = ChoosePages(screen, count, flags);
    CursorResume(screen);
    return code;
}

ErrorCode SetVirtualScreen(Device& screen, uint32_t width, uint32_t height) {
    if (!IsOpenScreen(screen)) return kErrorNotOpened;
    CursorOutOfEveryPage(screen);
    CursorSuspend(screen);
    const ErrorCode code = ChooseVirtualScreen(screen, width, height);
    CursorResume(screen);
    return code;
}

ErrorCode ShowPage(Device& screen, uint32_t page, bool waitForRetrace) {
    if (!IsOpenScreen(screen)) return kErrorNotOpened;
    if (page >= PageTotal(screen)) return kErrorOutOfRange;
    ShowStart(screen, page, waitForRetrace);
    screen.shownPage = uint8_t(page);
    screen.requestedPage = kNoPage;
    return kOk;
}

ErrorCode SetDrawPage(Device& screen, uint32_t page) {
    if (!IsOpenScreen(screen)) return kErrorNotOpened;
    if (page >= PageTotal(screen)) return kErrorOutOfRange;
    SelectPage(screen, page);
    return kOk;
}

ErrorCode RequestPage(Device& screen, uint32_t page) {
    if (!IsOpenScreen(screen)) return kErrorNotOpened;
    if (page >= PageTotal(screen)) return kErrorOutOfRange;
    SettleRequest(screen);
    ShowStart(screen, page, false);
    // Counted after the start is set: a retrace in between only makes the
    // request look pending a frame longer, never shown too early.
    screen.requestRetrace = machine::RetraceCount();
    screen.requestedPage = uint8_t(page);
    return kOk;
}

bool PagePending(Device& screen) {
    SettleRequest(screen);
    return screen.requestedPage != kNoPage;
}

void FlipPage(Device& screen, bool waitForRetrace) {
    if (!IsOpenScreen(screen)) return;
    if (screen.pageMode == kPagesCopied) {
        CursorCopyOverwrites(screen);
        CopyVisible(screen);
    }
    // The mouse cursor goes into the picture about to be shown.
    CursorBeforeShow(screen, screen.copied ? screen.copied->screen : screen);
    if (screen.pageMode != kPagesFlipped) {
        ShowStart(screen, 0, waitForRetrace);
        return;
    }
    if (screen.pages == 2) {
        ShowPage(screen, screen.drawPage, waitForRetrace);
        SelectPage(screen, 1u - screen.shownPage);
        CursorOutOfPage(screen, screen);
        return;
    }
    // Three pages: the page drawn is requested, and the next frame goes
    // into one that is neither shown nor requested.
    RequestPage(screen, screen.drawPage);
    uint32_t next = 0;
    while (next == screen.shownPage || next == screen.requestedPage) ++next;
    SelectPage(screen, next);
    CursorOutOfPage(screen, screen);
}

void WaitRetrace() { machine::WaitForRetrace(); }

void SetScrollPosition(Device& screen, int32_t x, int32_t y) {
    if (!IsOpenScreen(screen)) return;
    const int32_t mostX = int32_t(screen.width) - screen.visibleWidth;
    const int32_t mostY = int32_t(screen.height) - screen.visibleHeight;
    screen.scrollX = uint32_t(std::clamp(x, 0, std::max(mostX, 0)));
    screen.scrollY = uint32_t(std::clamp(y, 0, std::max(mostY, 0)));
    if (screen.pageMode == kPagesSingle) ShowStart(screen, 0, false);
}

void GetScrollPosition(const Device& screen, uint32_t& x, uint32_t& y) {
    x = screen.scrollX;
    y = screen.scrollY;
}

}  // namespace orbex
