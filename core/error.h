/// \file
/// Error codes and their report.
///
/// An ErrorCode carries the message to show (low byte: index into the message
/// table) and how grave the failure is (bits 12-15: 0 no reason to stop,
/// 1 middle, 2 and above fatal).  0 is success.
#pragma once

#include <cstdint>
#include <string_view>

namespace orbex {

/// A result code: 0 (kOk) is success; the low byte indexes the message
/// table, bits 12-15 tell how grave the failure is.
using ErrorCode = uint16_t;

/// @{
/// The codes the library's own operations return.
inline constexpr ErrorCode kOk = 0x0000;
inline constexpr ErrorCode kErrorWrongSize = 0x000A;          ///< cross-fade images differ
inline constexpr ErrorCode kErrorFormat = 0x1002;             ///< "Format not supported"
inline constexpr ErrorCode kErrorFile = 0x1003;               ///< "File error"
inline constexpr ErrorCode kErrorEndOfFile = 0x1004;          ///< "Unexpected end of file"
inline constexpr ErrorCode kErrorColorResolution = 0x1007;    ///< "Color resolution not supported"
inline constexpr ErrorCode kErrorGeneric = 0x1008;            ///< "Generic error"
inline constexpr ErrorCode kErrorNoData = 0x1009;             ///< "File doesn't contain data"
inline constexpr ErrorCode kErrorTooLarge = 0x100B;           ///< "Image too large"
inline constexpr ErrorCode kErrorVideoMemory = 0x1005;        ///< "Out of memory": video memory too small
inline constexpr ErrorCode kErrorNotOpened = 0x100C;          ///< "Object not opened"
inline constexpr ErrorCode kErrorLocked = 0x100D;             ///< "Object is memory locked"
inline constexpr ErrorCode kErrorDeviceNotFound = 0x1012;     ///< "Device not found": no mouse driver
inline constexpr ErrorCode kErrorPaletteExpected = 0x1013;    ///< "Palette expected"
inline constexpr ErrorCode kErrorNotSupported = 0x100F;       ///< "Function not supported by device"
inline constexpr ErrorCode kErrorOutOfRange = 0x1015;         ///< "Command exceeds maximum range"
inline constexpr ErrorCode kErrorOutOfMemory = 0x2005;        ///< "Out of memory"
inline constexpr ErrorCode kErrorAllocation = 0x200E;         ///< "Memory allocation error"
/// @}

/// @{
/// The message of a code (its low byte; 22 and above give "Generic error").
std::string_view ErrorMessage(ErrorCode code);
/// The importance text of a code's bits 12-15, without its line end.
std::string_view ImportanceText(ErrorCode code);
/// @}

/// What reports a failed operation's code (ErrorReportHook).
using ErrorReportProc = void (*)(ErrorCode code);
extern ErrorReportProc ErrorReportHook;   ///< empty until LibraryStartup
/// Makes `hook` the report of failed operations (null: no report).
void SetErrorReportHook(ErrorReportProc hook);
/// The report LibraryStartup installs: nothing for kOk; otherwise ends the
/// program through the fatal text device with "Importance:", the code's
/// importance text and its message.
void DefaultErrorReport(ErrorCode code);

}  // namespace orbex
