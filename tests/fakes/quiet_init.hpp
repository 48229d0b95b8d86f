// Storage initialised for a test without its diagnostic lines in the output.
#pragma once

#include <gtest/gtest.h>

#include "core/result.hpp"
#include "database/spine/init_database.hpp"

namespace kestrune::testing {

inline Status quiet_init() {
    ::testing::internal::CaptureStdout();
    Status status = init_database();
    ::testing::internal::GetCapturedStdout();
    return status;
}

}  // namespace kestrune::testing
