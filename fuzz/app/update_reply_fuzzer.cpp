// An endpoint's reply and the signature text in it come from the network:
// any bytes must give a release, no release or a clear error, never a crash.
// The first byte picks which reader gets the rest.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/update/minisign.hpp"
#include "app/update/release_reply.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrune;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        static const SemanticVersion running = *parse_semantic_version("2.0.43");
        auto release = read_release_reply(text, running, "windows-x86_64");
        if (!release && release.error().text().empty()) __builtin_trap();
        return 0;
    }
    auto signature = parse_minisign_signature(text);
    if (!signature) {
        if (signature.error().text().empty()) __builtin_trap();
        return 0;
    }
    // A well-formed signature goes on to verification against a key with its id.
    auto verified = verify_minisign(MinisignPublicKey{signature->key_id, {}}, *signature,
                                    {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!verified && verified.error().text().empty()) __builtin_trap();
    return 0;
}
