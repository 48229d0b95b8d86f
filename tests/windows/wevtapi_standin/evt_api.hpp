// The part of the Event Log API contract that the stand-in serves, declared
// from the documented types and values: handles, the variant that log
// properties come in, flags, property numbers and error codes.
#pragma once

#include <windows.h>

#include <cstdint>

namespace standin {

using EvtHandle = void*;

// A log property's value: 8 bytes of value, a count and a type tag (16 bytes).
struct EvtVariant {
    union {
        std::uint64_t uint64_value;
        BOOL boolean_value;
    };
    DWORD count;
    DWORD type;
};
static_assert(sizeof(EvtVariant) == 16);

inline constexpr DWORD kEvtVarTypeNull = 0;
inline constexpr DWORD kEvtVarTypeUInt64 = 10;
inline constexpr DWORD kEvtVarTypeBoolean = 13;

// EvtQuery flags.
inline constexpr DWORD kEvtQueryChannelPath = 0x1;
inline constexpr DWORD kEvtQueryFilePath = 0x2;
inline constexpr DWORD kEvtQueryForwardDirection = 0x100;
inline constexpr DWORD kEvtQueryReverseDirection = 0x200;
inline constexpr DWORD kEvtQueryTolerateQueryErrors = 0x1000;

// EvtRender flags.
inline constexpr DWORD kEvtRenderEventValues = 0;
inline constexpr DWORD kEvtRenderEventXml = 1;

// EvtOpenLog flags.
inline constexpr DWORD kEvtOpenChannelPath = 0x1;

// EvtGetLogInfo property ids.
inline constexpr DWORD kEvtLogNumberOfLogRecords = 5;
inline constexpr DWORD kEvtLogOldestRecordNumber = 6;
inline constexpr DWORD kEvtLogFull = 7;

inline constexpr DWORD kInfinite = 0xFFFFFFFF;

// Win32 error codes the calls set.
inline constexpr DWORD kErrorInvalidHandle = 6;
inline constexpr DWORD kErrorNotSupported = 50;
inline constexpr DWORD kErrorInvalidParameter = 87;
inline constexpr DWORD kErrorInsufficientBuffer = 122;
inline constexpr DWORD kErrorNoMoreItems = 259;
inline constexpr DWORD kErrorTimeout = 1460;
inline constexpr DWORD kRpcCallFailed = 1726;
inline constexpr DWORD kErrorEvtInvalidQuery = 15001;
inline constexpr DWORD kErrorEvtChannelNotFound = 15007;

}  // namespace standin
