/*
 * Turns a 16-bit error code into two texts, importance from its top four bits and message from its
 * low byte, and reports both through the fatal text device. The default report ends the program
 * when that device is open; LibraryStartup puts it in the hook.
 */
#include "core/error.h"

#include <array>
#include <string>

#include "core/graphics_core.h"

namespace orbex {
namespace {

// Each message is stored length-prefixed in at most 45 characters.
constexpr size_t kMaxMessageLength = 45;

// The position is the code's low byte, so inserting a message before the end renumbers those after
// it.
constexpr std::array<std::string_view, 22> kMessages = {
    "No error occured",
    "File not found",
    "Format not supported",
    "File error",
    "Unexpected end of file",
    "Out of memory",
    "Disk full",
    "Color resolution not supported",
    "Generic error",
    "File doesn't contain data",
    "Image has got wrong size",
    "Image too large",
    "Object not opened",
    "Object is memory locked",
    "Memory allocation error",
    "Function not supported by device",
    "File write error",
    "Device error",
    "Device not found",
    "Palette expected",
    "Internal data buffer too small for process",
    "Command exceeds maximum range",
};

constexpr bool MessagesFit() {
    for (std::string_view message : kMessages) {
        if (message.size() > kMaxMessageLength) return false;
    }
    return true;
}
static_assert(MessagesFit());

constexpr size_t kGenericMessage = 8;

// Line feed before carriage return: the order the report has always used.
constexpr std::string_view kReportLineEnd = "\n\r";

}  // namespace

ErrorReportProc ErrorReportHook = nullptr;

// Code 0x1003 picks entry 3, "File error"; 0x10FF gives 255, past the table, and falls back to
// entry 8.
std::string_view ErrorMessage(ErrorCode code) {
    size_t index = code & 0xFF;
    return kMessages[index < kMessages.size() ? index : kGenericMessage];
}

std::string_view ImportanceText(ErrorCode code) {
    switch (code >> 12) {
        case 0: return "No reason to stop program";
        case 1: return "Middle";
        default: return "Fatal";
    }
}

void SetErrorReportHook(ErrorReportProc hook) { ErrorReportHook = hook; }

void DefaultErrorReport(ErrorCode code) {
    if (code == kOk) return;
    // Joined into one string because the first finished statement halts the program. At most 88
    // characters result, so the 128-character buffer cannot fill and cut the message short.
    std::string text = "Importance: ";
    text += kReportLineEnd;
    text += ImportanceText(code);
    text += kReportLineEnd;
    text += ErrorMessage(code);
    FatalWriteLine(text);
}

}  // namespace orbex
