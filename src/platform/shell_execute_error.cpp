#include "platform/shell_execute_error.hpp"

namespace kestrune::platform {

namespace {

// Win32 error codes.
constexpr std::uint32_t kNotEnoughMemory = 8;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kNoAssociation = 1155;
constexpr std::uint32_t kDdeFail = 1156;
constexpr std::uint32_t kDllNotFound = 1157;

}  // namespace

std::uint32_t shell_execute_error_code(std::intptr_t returned, std::uint32_t last_error) {
    if (last_error != 0) return last_error;
    switch (returned) {
        case 26:  // SE_ERR_SHARE
            return kSharingViolation;
        case 27:  // SE_ERR_ASSOCINCOMPLETE
        case 31:  // SE_ERR_NOASSOC
            return kNoAssociation;
        case 28:  // SE_ERR_DDETIMEOUT
        case 29:  // SE_ERR_DDEFAIL
        case 30:  // SE_ERR_DDEBUSY
            return kDdeFail;
        case 32:  // SE_ERR_DLLNOTFOUND
            return kDllNotFound;
        default:
            // The other values (file or path not found, access denied, bad format) are Win32 codes already.
            return returned > 0 ? static_cast<std::uint32_t>(returned) : kNotEnoughMemory;
    }
}

}  // namespace kestrune::platform
