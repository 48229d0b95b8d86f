#include "platform/shell_execute_error.hpp"

#include <gtest/gtest.h>

namespace kestrune::platform {
namespace {

TEST(ShellExecuteError, TheLastErrorWinsElseTheReturnedValueNamesACodeThatIsNeverSuccess) {
    struct Case {
        std::intptr_t returned;
        std::uint32_t last_error;
        std::uint32_t expected;
    };
    const Case cases[]{
        {5, 1223, 1223},  // a declined elevation prompt: ERROR_CANCELLED, not access denied
        {0, 0, 8},        // out of memory or resources
        {2, 0, 2},        // file not found: the same number as the Win32 code
        {11, 0, 11},      // bad format
        {26, 0, 32},      // sharing violation, not "The specified disk cannot be accessed"
        {27, 0, 1155},    // incomplete association
        {29, 0, 1156},    // DDE failure
        {31, 0, 1155},    // no association, not "A device attached to the system is not functioning"
        {32, 0, 1157},    // DLL not found, not a sharing violation
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell_execute_error_code(c.returned, c.last_error), c.expected) << c.returned << ", " << c.last_error;
}

}  // namespace
}  // namespace kestrune::platform
