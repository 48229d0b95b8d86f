/*
 * Pins down how operating-system errors become text and numbers. A message loses its trailing
 * blanks and line break and is followed by its code, and with nothing left the code stands alone.
 * A last error of 0 after a failed call must still give a failure code.
 */
#include "platform/os_error_text.hpp"

#include <gtest/gtest.h>

namespace kestrune::platform {
namespace {

TEST(OsErrorText, HresultFormTrimsTheSystemLineBreakAndStandsAloneWithoutText) {
    EXPECT_EQ(os_error_text({0x80070005, u"Access is denied.\r\n"}), "Access is denied. (0x80070005)");
    EXPECT_EQ(os_error_text({0x8007007A, u""}), "0x8007007A");
    EXPECT_EQ(os_error_text({0x1, u" \r\n"}), "0x00000001");
    // A lone 0xD800 is half a surrogate pair and has no UTF-8 form, so it comes out as U+FFFD, the
    // bytes EF BF BD.
    EXPECT_EQ(os_error_text({0x1, std::u16string{u'x', char16_t(0xD800)}}), "x\xEF\xBF\xBD (0x00000001)");
}

TEST(OsErrorText, NumberedFormTrimsTheSystemLineBreakAndStandsAloneWithoutText) {
    EXPECT_EQ(describe_os_error("Exec format error", 8), "Exec format error (os error 8)");
    EXPECT_EQ(describe_os_error("Access is denied.\r\n", 5), "Access is denied. (os error 5)");
    EXPECT_EQ(describe_os_error("", 1783), "os error 1783");
}

TEST(OsErrorText, ACallThatFailedWithoutACodeIsUnspecifiedNeverSuccess) {
    struct Case {
        std::uint32_t last_error, code, hresult;
    };
    // 0 becomes 0x80004005. Small codes go into the low 16 bits of 0x80070000: 1783 is 0x6F7,
    // giving 0x800706F7. 0x80073A9F already has its top bit set and stays unchanged.
    for (const Case& c : {Case{0, 0x80004005, 0x80004005}, Case{5, 5, 0x80070005},
                          Case{0x80073A9F, 0x80073A9F, 0x80073A9F}, Case{1783, 1783, 0x800706F7}}) {
        EXPECT_EQ(failed_call_code(c.last_error), c.code) << c.last_error;
        EXPECT_EQ(failed_call_hresult(c.last_error), c.hresult) << c.last_error;
    }
}

}  // namespace
}  // namespace kestrune::platform
