/*
 * Checks reading an environment variable as UTF-16 when it is unset, valid UTF-8, not valid UTF-8,
 * or empty. An empty value must stay distinct from an unset one.
 */
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include "fakes/scoped_env.hpp"

namespace kestrune::platform {
namespace {

using kestrune::testing::ScopedEnv;

TEST(EnvironmentTest, ValuesArriveAsUtf16WithInvalidBytesAsLoneSurrogates) {
    ScopedEnv unset("KESTRUNE_TEST_VALUE", std::nullopt);
    EXPECT_EQ(environment_variable(u"KESTRUNE_TEST_VALUE"), std::nullopt);
    {
        ScopedEnv value("KESTRUNE_TEST_VALUE", "C:\\Users\\Jos\xc3\xa9");
        EXPECT_EQ(environment_variable(u"KESTRUNE_TEST_VALUE"), u"C:\\Users\\Jos\u00e9");
    }
    {
        // Neither byte forms a valid sequence, so each becomes 0xDC00 plus its value: 0xFF gives
        // 0xDCFF, and 0xC3, a lead byte with nothing after it, gives 0xDCC3.
        ScopedEnv value("KESTRUNE_TEST_VALUE", "a\xff\xc3");
        EXPECT_EQ(environment_variable(u"KESTRUNE_TEST_VALUE"), (std::u16string{u'a', char16_t(0xDCFF), char16_t(0xDCC3)}));
    }
    ScopedEnv empty("KESTRUNE_TEST_VALUE", "");
    EXPECT_EQ(environment_variable(u"KESTRUNE_TEST_VALUE"), u"");
}

}  // namespace
}  // namespace kestrune::platform
