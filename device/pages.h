/// \file
/// Pages, the retrace and hardware scrolling of a screen device.
///
/// A screen device can keep two or three pages in video memory and show one
/// while it draws into another: FlipPage for double buffering, RequestPage
/// and PagePending for triple buffering, ShowPage and SetDrawPage for a
/// program that chooses itself.  The card shows a page from its display
/// start, which it takes at a vertical retrace, so a page flipped to at the
/// retrace is shown whole.  A virtual screen larger than the visible one
/// (SetVirtualScreen: a longer logical line and more lines) scrolls in
/// hardware with SetScrollPosition.
///
/// Where the card cannot flip (no display start at the retrace, as on VBE
/// 1.2 cards, or too little video memory), SetScreenPages with kPagesOrCopy
/// gives the copied form instead: the device draws into an off-screen image
/// that FlipPage copies to the screen, and `pageMode` says kPagesCopied.  A
/// program written for flipping then runs on every card.
///
///     Device screen;
///     CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0);
///     SetScreenPages(screen, 2, kPagesOrCopy);
///     while (!machine::KeyPressed()) {
///         DrawFrame(screen);  // into the page not shown
///         FlipPage(screen);   // shown at the retrace; the next frame goes into the other
///     }
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/device.h"

namespace orbex {

/// @{
/// Device::pageMode: how a screen device keeps its pages.
inline constexpr uint8_t kPagesSingle = 0;   ///< one page, drawn as it is shown (as created)
inline constexpr uint8_t kPagesFlipped = 1;  ///< pages in video memory; flips move the display start
inline constexpr uint8_t kPagesCopied = 2;   ///< drawn into an off-screen image that FlipPage copies
/// @}

/// Device::requestedPage when no request waits for its retrace.
inline constexpr uint8_t kNoPage = 0xFF;

/// @{
/// Flags of SetScreenPages.
inline constexpr uint32_t kPagesOrCopy = 1u << 0;  ///< where the card cannot flip, the copied form
inline constexpr uint32_t kPagesCopy = 1u << 1;    ///< the copied form even where it can
/// @}

/// Gives the open screen device `count` pages (1 to 3) in video memory, each
/// a whole virtual screen (`width` x `height`), and starts drawing into page
/// 1 while page 0 is shown (with one page: into page 0).  The display shows
/// page 0 from the scroll position.  What was drawn before is not kept.
/// Returns kOk; kErrorNotOpened when `screen` is not an open screen device;
/// kErrorOutOfRange for a count outside 1..3; and where the card cannot
/// flip, kErrorNotSupported (its BIOS has no display start at the retrace)
/// or kErrorVideoMemory (the pages do not fit): then the device is left
/// with one page, unless `flags` has kPagesOrCopy, which takes the copied
/// form instead and returns kOk.  With kPagesCopy the copied form is taken
/// in any case.  The copied form allocates an image of the virtual screen's
/// size and depth; its failure codes (kErrorOutOfMemory, kErrorAllocation)
/// leave one page.
ErrorCode SetScreenPages(Device& screen, uint32_t count, uint32_t flags);

/// Makes the screen drawn into `width` x `height` pixels, a virtual screen
/// at least as large as the visible one: lines of `width` pixels (the
/// card's logical line length) and `height` lines per page; a height of 0
/// takes every line that the video memory holds for the device's pages.
/// The viewport becomes the whole virtual screen and the scroll position
/// (0, 0).  The device keeps its form and number of pages, laid out anew
/// (SetScreenPages keeps the virtual screen in turn); what was drawn is not
/// kept.  Returns kOk;
/// kErrorNotOpened when `screen` is not an open screen device;
/// kErrorOutOfRange for a size below the visible one or above 65535;
/// kErrorNotSupported when the card refuses the line length;
/// kErrorVideoMemory when the pages would not fit.  A refusal changes
/// nothing.
ErrorCode SetVirtualScreen(Device& screen, uint32_t width, uint32_t height);

/// Shows page `page`: the display start becomes the page's first line plus
/// the scroll position.  With `waitForRetrace` the card sets it at the next
/// vertical retrace and the call returns once the page is shown; without,
/// it is shown from the next retrace and the call returns at once.  Returns
/// kOk, or kErrorOutOfRange for a page the device does not have (a copied
/// or single device has page 0 only, which this shows).
ErrorCode ShowPage(Device& screen, uint32_t page, bool waitForRetrace);

/// Selects the page that the device draws into (0 to pages - 1): every
/// drawing, transfer and ClearDevice goes there.  Returns kOk, or
/// kErrorOutOfRange.
ErrorCode SetDrawPage(Device& screen, uint32_t page);

/// Shows the page drawn into and draws the next frame into another one.
/// Double buffering (two pages): ShowPage(drawPage, waitForRetrace), then
/// the device draws into the page shown before.  Three pages: RequestPage
/// of the page drawn, which never waits, then the device draws into the
/// page neither shown nor requested.  The copied form: waits for the
/// retrace (`waitForRetrace`), copies the visible part of the image to the
/// screen and sets the scroll position.  One page: waits for the retrace
/// (`waitForRetrace`) and sets the scroll position.
void FlipPage(Device& screen, bool waitForRetrace = true);

/// Asks for page `page` to be shown at the next retrace and returns at once:
/// triple buffering, where the program draws on into the third page.  A
/// request that has not been shown yet is replaced.  Returns kOk, or
/// kErrorOutOfRange.
ErrorCode RequestPage(Device& screen, uint32_t page);

/// True while the page of the last RequestPage is not shown yet (no retrace
/// since).  Once it is shown it becomes the shown page.
bool PagePending(Device& screen);

/// Waits for the card's next vertical retrace (machine::WaitForRetrace):
/// the display's refresh in a window, a frame of machine time under the
/// virtual clock, at once headless.
void WaitRetrace();

/// Sets the top-left corner of the visible picture inside the virtual
/// screen, clamped to it (x to width - visibleWidth, y to height -
/// visibleHeight; negative values to 0).  A device with pages takes it with
/// its next ShowPage, FlipPage or RequestPage, so that a frame and its
/// position are shown together; a single page shows it from the next
/// retrace.  Nothing for a device that is not an open screen.
void SetScrollPosition(Device& screen, int32_t x, int32_t y);

/// The scroll position as SetScrollPosition clamped it.
void GetScrollPosition(const Device& screen, uint32_t& x, uint32_t& y);

}  // namespace orbex
