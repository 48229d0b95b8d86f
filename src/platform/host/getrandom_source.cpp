// Random bytes from the kernel's generator.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/utf16.hpp"
#include "platform/random_source.hpp"

namespace kestrune::platform {

namespace {

class GetrandomSource final : public RandomSource {
public:
    // Fills the whole span or reports failure; after a failure the span may be partly filled and
    // must not be used. An empty span succeeds without a system call.
    RandomResult fill(std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            // getrandom may return fewer bytes than asked, so each call requests only the rest.
            // With flags 0 it waits until the kernel's generator is initialised.
            ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
            if (n < 0) {
                // A signal can interrupt the call before it delivers anything; that is no failure,
                // so the same request is repeated.
                if (errno == EINTR) continue;
                int error = errno;
                return RandomResult{false, static_cast<std::uint32_t>(error),
                                    utf8_to_utf16(std::strerror(error))};
            }
            done += static_cast<std::size_t>(n);
        }
        return RandomResult{true, 0, {}};
    }
};

}  // namespace

std::shared_ptr<RandomSource> make_system_random_source() {
    return std::make_shared<GetrandomSource>();
}

}  // namespace kestrune::platform
