/*
 * Fetches the message for an error code from Windows and copies it into a string of its own.
 */
#include "platform/win/system_error_text.hpp"

#include <windows.h>

#include <memory>

namespace kestrune::platform {

namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t* text) const { ::LocalFree(text); }
};

}  // namespace

std::u16string system_error_text(std::uint32_t code) {
    wchar_t* raw = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory it allocated, hence the cast of
    // &raw; that memory must go back through LocalFree.
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    std::unique_ptr<wchar_t, LocalFreeDeleter> text(raw);
    if (length == 0 || !text) return {};
    return std::u16string(text.get(), text.get() + length);
}

}  // namespace kestrune::platform
