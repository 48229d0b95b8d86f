// The Credential Manager itself: what the credential accessors write is read
// back, in the stored form the program relies on.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/utf16.hpp"
#include "database/spine/credentials.hpp"
#include "platform/credential_backend.hpp"
#include "platform/random_source.hpp"

namespace kestrune {
namespace {

// A service name of its own, whose entries are deleted afterwards.
class TestService {
public:
    // The random number keeps a run from meeting entries of another one, which matters because the
    // first test expects to find nothing before it writes.
    TestService() : name_("KestruneTest" + std::to_string(std::random_device{}())) {}
    ~TestService() {
        // These are the user names the tests below write. A test that writes another one must add
        // it here, or its entry stays in the system's store.
        for (const char* user : {"user", "db_encryption"}) {
            // The target is the user, a dot and the service, the same form the first test reads
            // directly. The cast works because wchar_t has 16 bits on Windows.
            const std::u16string target = utf8_to_utf16(std::string(user) + "." + name_);
            ::CredDeleteW(reinterpret_cast<const wchar_t*>(target.c_str()), CRED_TYPE_GENERIC, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

TEST(CredentialManagerTest, ATextRoundTripsAsUtf16InAGenericCredential) {
    platform::set_credential_backend(nullptr);  // the system's store
    const TestService test_service;
    const std::string& service = test_service.name();
    EXPECT_EQ(read_credential_string(service, "user"), std::nullopt);

    // Characters of two and three UTF-8 bytes make the encodings differ in length: these 11
    // characters take 14 bytes in UTF-8 and 22 in UTF-16.
    const std::string value = "p\xC3\xA4ss \xE2\x9C\x93 word";
    ASSERT_TRUE(write_credential_string(service, "user", value));
    EXPECT_EQ(read_credential_string(service, "user"), value);

    // Reading the raw blob is needed because the round trip above would also pass with another
    // encoding, as long as writing and reading agreed on it.
    const auto stored = platform::credential_backend()->read(utf8_to_utf16("user." + service));
    ASSERT_EQ(stored.status, platform::CredentialReadStatus::Found);
    const std::string bytes = utf8_to_utf16le_bytes(value);
    EXPECT_EQ(std::string(stored.blob.begin(), stored.blob.end()), bytes);

    ASSERT_TRUE(write_credential_string(service, "user", "replaced"));
    EXPECT_EQ(read_credential_string(service, "user"), "replaced");
}

TEST(CredentialManagerTest, TheKeyIsCreatedOnceAndReadBackAfterwards) {
    platform::set_credential_backend(nullptr);
    platform::set_random_source(nullptr);  // RtlGenRandom
    const TestService test_service;
    const std::string& service = test_service.name();
    auto created = get_or_create_key(service, "db_encryption", 32);
    ASSERT_TRUE(created) << created.error().text();
    EXPECT_EQ(created->size(), 32u);
    auto again = get_or_create_key(service, "db_encryption", 32);
    ASSERT_TRUE(again);
    // A second random key would differ, so equality shows that the stored one was returned.
    EXPECT_EQ(*again, *created);
    // 32 bytes make 11 groups of up to three, each encoded as four characters.
    EXPECT_EQ(read_credential_string(service, "db_encryption")->size(), 44u);  // padded Base64 of 32 bytes
}

}  // namespace
}  // namespace kestrune
