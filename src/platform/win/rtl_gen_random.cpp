// Random bytes from the system's generator (RtlGenRandom, exported as
// SystemFunction036 by advapi32).
#include <windows.h>
#include <ntsecapi.h>

#include <algorithm>

#include "platform/random_source.hpp"

namespace kestrune::platform {

namespace {

class RtlGenRandomSource final : public RandomSource {
public:
    // An empty span succeeds without a call. On failure the front of out may already have been
    // overwritten.
    RandomResult fill(std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            // ULONG has 32 bits and a span may be longer, so the work is split: 2.5 GiB takes
            // three calls, of 1, 1 and 0.5 GiB.
            ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
            if (!::SystemFunction036(out.data() + done, chunk))
                return RandomResult{false, 0, u"RtlGenRandom failed"};
            done += chunk;
        }
        return RandomResult{true, 0, {}};
    }
};

}  // namespace

std::shared_ptr<RandomSource> make_system_random_source() {
    return std::make_shared<RtlGenRandomSource>();
}

}  // namespace kestrune::platform
