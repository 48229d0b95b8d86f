// The system's cryptographically secure random generator.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kestrune::platform {

struct RandomResult {
    bool ok = false;
    std::uint32_t error_code = 0;
    std::u16string error_text;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills every byte of out, or fails and says why.
    virtual RandomResult fill(std::span<std::uint8_t> out) = 0;
};

std::shared_ptr<RandomSource> make_system_random_source();

// The source every caller in the process uses; the system's by default.
std::shared_ptr<RandomSource> random_source();

// Replaces the process-wide source; nullptr goes back to the system's.
void set_random_source(std::shared_ptr<RandomSource> source);

}  // namespace kestrune::platform
