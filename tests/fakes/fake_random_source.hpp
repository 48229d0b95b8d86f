// A random source that counts its calls and can be made to fail.
#pragma once

#include <atomic>

#include "platform/random_source.hpp"

namespace kestrune::testing {

class FakeRandomSource final : public platform::RandomSource {
public:
    platform::RandomResult fill(std::span<std::uint8_t> out) override {
        ++calls;
        if (failing) return {false, 87, u"The parameter is incorrect."};
        for (auto& byte : out) byte = static_cast<std::uint8_t>(next++ * 37 + 11);
        return {true, 0, {}};
    }

    std::atomic<bool> failing{false};
    std::atomic<int> calls{0};

private:
    std::atomic<unsigned> next{1};
};

}  // namespace kestrune::testing
