/*
 * Checks the parsing and verification of minisign public keys and signatures against files the
 * minisign tool itself makes while the tests run. The refusal cases start from that genuine output
 * and cut, swap or re-encode parts of it, then compare the exact error text. Small helpers split a
 * file into lines, replace one and join them again, and check() runs the whole path from the two
 * texts to a verdict on the message.
 */
#include "app/update/minisign.hpp"

#include <gtest/gtest.h>

#include "core/encoding.hpp"
#include "minisign_keys.hpp"

namespace kestrune {
namespace {

using testing::MinisignKeys;

const std::string kPackage = "#!/bin/sh\necho installing\n";

// The span borrows the string's storage, so `text` must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// getline drops the "\n" and adds no empty last line: "a\nb\n" gives two lines, "" gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ends the last line with "\n" too, so it undoes lines_of for text that ends in a newline.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Parses and verifies, as the updater does.
Status check(const std::string& public_key_file, const std::string& signature_file, const std::string& message) {
    // The first failure ends the check, so a malformed signature is reported without verification
    // being reached.
    auto key = parse_minisign_public_key(public_key_file);
    if (!key) return fail(key.error());
    auto signature = parse_minisign_signature(signature_file);
    if (!signature) return fail(signature.error());
    return verify_minisign(*key, *signature, bytes_of(message));
}

class Minisign : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the keys differ from run to run and
    // expected ids have to be read from the key files.
    MinisignKeys keys{{"release", "stranger"}};
};

TEST_F(Minisign, PublicKeyFileGivesTheIdItsCommentNames) {
    auto key = parse_minisign_public_key(keys.public_key_file("release"));
    ASSERT_TRUE(key) << key.error().text();
    EXPECT_EQ(minisign_key_id_text(key->key_id), keys.key_id("release"));
    // One key in sixteen has a leading zero digit, which minisign leaves out.
    EXPECT_EQ(minisign_key_id_text({0xD9, 0x5B, 0xA3, 0x36, 0x4A, 0x9B, 0xE4, 0x0C}), "CE49B4A36A35BD9");
    // The bytes are read last to first: the id above is 0CE49B4A36A35BD9 before its leading zero
    // goes. This one is fifteen zeros and a 1, which shows that all leading zeros go, not just
    // one.
    EXPECT_EQ(minisign_key_id_text({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
}

// Every "\n" as "\r\n", as a file written on Windows has it.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST_F(Minisign, PrehashedAndLegacySignaturesVerify) {
    for (bool legacy : {false, true}) {
        for (bool crlf : {false, true}) {
            const std::string name = std::string(legacy ? "legacy" : "prehashed") + (crlf ? ", CRLF" : "");
            std::string signature = keys.sign("release", kPackage, legacy);
            std::string public_key = keys.public_key_file("release");
            // Only the two minisign files change their line ends. The package keeps its bytes,
            // since the signature covers them.
            if (crlf) {
                signature = with_crlf(signature);
                public_key = with_crlf(public_key);
            }
            auto parsed = parse_minisign_signature(signature);
            ASSERT_TRUE(parsed) << name << ": " << parsed.error().text();
            EXPECT_EQ(parsed->prehashed, !legacy) << name;
            // In the CRLF rounds this also shows that no "\r" stays at the end of the comment.
            EXPECT_EQ(parsed->trusted_comment, "kestrune release") << name;
            auto verified = check(public_key, signature, kPackage);
            EXPECT_TRUE(verified) << name << ": " << verified.error().text();
        }
    }
}

TEST_F(Minisign, EachFaultIsRefusedWithItsOwnText) {
    const std::string pub = keys.public_key_file("release");
    const std::string prehashed = keys.sign("release", kPackage);
    const std::string legacy = keys.sign("release", kPackage, true);
    // `index` is not checked, so it must name a line the signature has.
    const auto with_line = [](const std::string& signature, std::size_t index, std::string line) {
        auto lines = lines_of(signature);
        lines[index] = std::move(line);
        return joined(lines);
    };
    // The signature line re-encoded with another algorithm tag.
    const auto with_algorithm = [&](const std::string& signature, const char* algorithm) {
        // The tag is the first two bytes of the decoded line. The key id and signature after it
        // stay as they were, so the length is still right and the result depends on the tag alone.
        auto bytes = *base64_decode(lines_of(signature)[1]);
        bytes[0] = static_cast<std::uint8_t>(algorithm[0]);
        bytes[1] = static_cast<std::uint8_t>(algorithm[1]);
        return with_line(signature, 1, base64_encode(bytes));
    };
    const std::vector<std::string> prehashed_lines = lines_of(prehashed);
    const std::string signature_line = prehashed_lines[1];
    const std::string global_line = prehashed_lines[3];

    struct Case {
        const char* name;
        std::string signature;
        std::string message;
        std::string expected;
    };
    // The cut lengths decide which check answers: 60 Base64 characters decode cleanly to 60 / 4 *
    // 3 = 45 bytes and fail on size, while 50 is no multiple of 4 and fails in decoding. Lines are
    // counted before their content is read, so the half file, which ends inside its second line,
    // reports 2 of 4. The trusted comment taken from another signature is genuine in itself, but
    // the global signature binds it to the signature it was made with.
    const std::vector<Case> cases{
        {"another key", keys.sign("stranger", kPackage), kPackage,
         "update signature was made with another key: key id " + keys.key_id("stranger") + ", expected " +
             keys.key_id("release")},
        {"changed package", prehashed, kPackage + " ", "update signature does not match the package"},
        {"changed package, legacy", legacy, "#" + kPackage.substr(1, 10) + "X" + kPackage.substr(11),
         "update signature does not match the package"},
        {"legacy tag on a prehashed signature", with_algorithm(prehashed, "Ed"), kPackage,
         "update signature does not match the package"},
        {"unknown algorithm", with_algorithm(prehashed, "EX"), kPackage,
         "update signature uses an unknown algorithm"},
        {"changed trusted comment", with_line(prehashed, 2, "trusted comment: kestrune release 9.9.9"), kPackage,
         "update signature's trusted comment does not match its global signature"},
        {"trusted comment of another signature", with_line(prehashed, 2, lines_of(keys.sign("release", kPackage, false, "kestrune 2.1.0"))[2]), kPackage,
         "update signature's trusted comment does not match its global signature"},
        {"cut after three lines", joined({prehashed_lines.begin(), prehashed_lines.begin() + 3}), kPackage,
         "update signature is incomplete: 3 of 4 lines"},
        {"empty", "", kPackage, "update signature is incomplete: 0 of 4 lines"},
        {"cut inside the signature line", with_line(prehashed, 1, signature_line.substr(0, 60)), kPackage,
         "update signature has 45 bytes, expected 74"},
        {"cut inside the global signature", with_line(prehashed, 3, global_line.substr(0, 50)), kPackage,
         "update global signature is not Base64: invalid length 50 (not a multiple of 4)"},
        {"cut in the middle", prehashed.substr(0, prehashed.size() / 2), kPackage,
         "update signature is incomplete: 2 of 4 lines"},
        {"no untrusted comment", with_line(prehashed, 0, "comment: x"), kPackage,
         "update signature has no untrusted comment line"},
        {"no trusted comment", with_line(prehashed, 2, "comment: x"), kPackage,
         "update signature has no trusted comment line"},
        {"a fifth line", prehashed + "extra\n", kPackage, "update signature has more than 4 lines"},
    };
    for (const Case& c : cases) {
        auto result = check(pub, c.signature, c.message);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().text(), c.expected) << c.name;
    }
}

TEST_F(Minisign, MalformedPublicKeyFilesAreRefused) {
    const std::string file = keys.public_key_file("release");
    const std::string comment = file.substr(0, file.find('\n') + 1);
    // The last - 1 leaves out the file's final newline, so the pieces below can add their own.
    const std::string key_line = file.substr(comment.size(), file.size() - comment.size() - 1);
    auto raw = *base64_decode(key_line);
    // Turns the tag "Ed" into "ED" and leaves the length at 42 bytes, so the refusal comes from
    // the tag.
    raw[1] = 'D';
    // The first two texts each lack one of the two lines. A whole key line is 56 characters for 42
    // bytes: 40 of them decode to 30 bytes, and 55 cannot be decoded.
    const std::vector<std::pair<std::string, std::string>> cases{
        {comment, "update public key is not a minisign public-key file"},
        {key_line + "\n", "update public key is not a minisign public-key file"},
        {comment + key_line.substr(0, 40) + "\n", "update public key has 30 bytes, expected 42"},
        {comment + key_line.substr(0, 55) + "\n", "update public key is not Base64: invalid length 55 (not a multiple of 4)"},
        {comment + base64_encode(raw) + "\n", "update public key is not an Ed25519 minisign key"},
    };
    for (const auto& [text, expected] : cases) {
        auto key = parse_minisign_public_key(text);
        ASSERT_FALSE(key) << text;
        EXPECT_EQ(key.error().text(), expected) << text;
    }
}

}  // namespace
}  // namespace kestrune
