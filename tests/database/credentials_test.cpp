/*
 * Drives the functions that keep a database key and plain strings in the credential store, against
 * the fake store and fake random source of a StorageSandbox. Tests put text, raw bytes or faults
 * into the fake, call the functions, then look at the returned value, the stored record, the count
 * of writes and the printed lines. A failed key read says why, while a failed string read gives
 * only nullopt. A stored key that cannot be read has to stay untouched, since files encrypted with
 * it could not be opened with a new one.
 */
#include "database/spine/credentials.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "fakes/storage_sandbox.hpp"

namespace kestrune {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::FakeCredentialBackend;
using testing::StorageSandbox;

// An entry is named by name, dot, service, so "db_encryption" and "Kestrune" give this target.
// Tests seed the fake under it directly; with another spelling database_key() would miss the
// seeded entry and create a key.
constexpr std::string_view kKeyTarget = "db_encryption.Kestrune";

// The 32 counts only when a key has to be made: a stored key of 16 bytes comes back with its 16
// bytes.
Result<Bytes> database_key() { return get_or_create_key("Kestrune", "db_encryption", 32); }

TEST(CredentialsTest, FirstCallCreatesTheKeyAndLaterCallsReadIt) {
    StorageSandbox sandbox;
    ::testing::internal::CaptureStdout();
    auto first = database_key();
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(first);
    EXPECT_EQ(printed,
              "Key not found in OS keyring for service 'Kestrune' and name 'db_encryption'\n"
              "Set key in OS keyring for service 'Kestrune' and name 'db_encryption'\n");
    EXPECT_EQ(first->size(), 32u);

    auto record = sandbox.credentials().record(kKeyTarget);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_name, u"db_encryption");
    auto stored = sandbox.credentials().text(kKeyTarget);
    ASSERT_TRUE(stored);
    // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, so 44
    // characters with one '=' at the end.
    EXPECT_EQ(stored->size(), 44u);
    EXPECT_EQ(base64_decode(*stored).value(), *first);

    ::testing::internal::CaptureStdout();
    auto second = database_key();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(second.value(), *first);
    EXPECT_EQ(sandbox.credentials().writes(), 1);
}

TEST(CredentialsTest, StoredKeyOfAnyLengthIsUsedAsItIs) {
    StorageSandbox sandbox;
    Bytes sixteen(16, 0x5A);
    sandbox.credentials().put_text(kKeyTarget, base64_encode(sixteen));
    EXPECT_EQ(database_key().value(), sixteen);
}

TEST(CredentialsTest, UnreadableStoredKeysFailAndAreNeverReplaced) {
    struct Case {
        const char* label;
        std::function<void(FakeCredentialBackend&)> arrange;
        std::string expected_start;
    };
    // "QUJD=" has a fifth character that completes no group of four. In "QUJ=" the J is 001001,
    // and its last two bits fall outside the two decoded bytes; they must be zero, as in "QUI=".
    // Three bytes cannot be split into 16-bit units, and 0x00 0xD8 is little-endian 0xD800, a high
    // surrogate with no low one after it. The last two cases fail while reading, before there is
    // any text to decode.
    std::vector<Case> cases = {
        {"not base64", [](auto& store) { store.put_text(kKeyTarget, "not*base64!!"); }, "decoding stored key: "},
        {"bad padding", [](auto& store) { store.put_text(kKeyTarget, "QUJD="); }, "decoding stored key: "},
        {"non-canonical tail", [](auto& store) { store.put_text(kKeyTarget, "QUJ="); }, "decoding stored key: "},
        {"empty key", [](auto& store) { store.put_text(kKeyTarget, ""); }, "decoding stored key: the stored key is empty"},
        {"odd blob", [](auto& store) { store.put_blob(kKeyTarget, {0x41, 0x00, 0x42}); },
         "stored credential is not valid UTF-16: "},
        {"lone surrogate", [](auto& store) { store.put_blob(kKeyTarget, {0x00, 0xD8}); },
         "stored credential is not valid UTF-16: "},
        {"no access",
         [](auto& store) { store.set_read_fault(FakeCredentialBackend::ReadFault::NoAccess); },
         "no access to the credential store for this logon session: A specified logon session does not exist. (os "
         "error 1312)"},
        {"store failure",
         [](auto& store) { store.set_read_fault(FakeCredentialBackend::ReadFault::StoreFailure); },
         "credential store failure: The stub received bad data. (os error 1783)"},
    };
    for (const auto& c : cases) {
        StorageSandbox sandbox;
        c.arrange(sandbox.credentials());
        auto before = sandbox.credentials().record(kKeyTarget);
        // The second try would succeed if the first had quietly stored a new key.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto key = database_key();
            ASSERT_FALSE(key) << c.label;
            EXPECT_THAT(key.error().message, StartsWith(c.expected_start)) << c.label;
        }
        EXPECT_EQ(sandbox.credentials().writes(), 0) << c.label;
        // No random bytes were asked for, so creation was not even begun.
        EXPECT_EQ(sandbox.random().calls, 0) << c.label;
        auto after = sandbox.credentials().record(kKeyTarget);
        EXPECT_EQ(before.has_value(), after.has_value()) << c.label;
        // The two read fault cases put no record in the store, so they have no blob to compare.
        if (before && after) {
            EXPECT_EQ(before->blob, after->blob) << c.label;
        }
    }
}

// One sandbox goes through both failures and the success, so each call meets what the one before
// left behind. The random source fails before a key exists, the store fails after; either way the
// size stays 0 and the last call creates the entry.
TEST(CredentialsTest, FailedCreationLeavesNoEntryAndTheNextCallStartsAgain) {
    StorageSandbox sandbox;
    sandbox.random().failing = true;
    auto no_random = database_key();
    ASSERT_FALSE(no_random);
    EXPECT_EQ(no_random.error().message, "generating random key: The parameter is incorrect. (os error 87)");
    EXPECT_EQ(sandbox.credentials().size(), 0u);

    sandbox.random().failing = false;
    sandbox.credentials().set_fail_writes(true);
    auto no_write = database_key();
    ASSERT_FALSE(no_write);
    EXPECT_EQ(no_write.error().message, "saving key to OS keyring: There is not enough space on the disk. (os error 112)");
    EXPECT_EQ(sandbox.credentials().size(), 0u);

    sandbox.credentials().set_fail_writes(false);
    EXPECT_TRUE(database_key());
    EXPECT_EQ(sandbox.credentials().size(), 1u);
}

// Without serialisation two callers that both find no entry each store a
// key of their own, and connections opened with the first key can no longer
// be read with the second.
TEST(CredentialsTest, RacingCreatorsAllGetTheOneStoredKey) {
    StorageSandbox sandbox;
    // The 20 ms pause before a write widens the gap between finding no entry and storing one, so
    // that unserialised callers would overlap.
    sandbox.credentials().set_before_write([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    constexpr int kThreads = 8;
    // Sized up front, so each thread assigns only its own element and no lock is needed.
    std::vector<Bytes> keys(kThreads);
    std::vector<std::thread> threads;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { keys[i] = database_key().value_or(Bytes{}); });
    for (auto& thread : threads) thread.join();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(sandbox.credentials().writes(), 1);
    // A failed call shows up as empty Bytes, unequal to its neighbours; should all fail alike, the
    // comparison with the stored key still catches it.
    for (const auto& key : keys) EXPECT_EQ(key, keys[0]);
    EXPECT_EQ(base64_decode(sandbox.credentials().text(kKeyTarget).value()).value(), keys[0]);
}

TEST(CredentialsTest, StringsRoundTripInTheirStoredForm) {
    StorageSandbox sandbox;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(write_credential_string("Kestrune", "device_id", "abc"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Set string in OS keyring for service 'Kestrune' and name 'device_id'\n");
    auto record = sandbox.credentials().record("device_id.Kestrune");
    ASSERT_TRUE(record);
    // Text is stored as little-endian UTF-16 without a terminator: three letters take six bytes.
    EXPECT_EQ(record->blob, (std::vector<std::uint8_t>{'a', 0, 'b', 0, 'c', 0}));
    EXPECT_EQ(record->user_name, u"device_id");
    EXPECT_EQ(read_credential_string("Kestrune", "device_id"), "abc");

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(write_credential_string("Kestrune", "device_id", "second"));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_credential_string("Kestrune", "device_id"), "second");
    EXPECT_EQ(sandbox.credentials().size(), 1u);
}

TEST(CredentialsTest, ReadingGivesAbsentForEveryFailureAndPrintsNothing) {
    StorageSandbox sandbox;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(read_credential_string("Kestrune", "never_written"), std::nullopt);
    sandbox.credentials().put_blob("odd.Kestrune", {1, 2, 3});
    EXPECT_EQ(read_credential_string("Kestrune", "odd"), std::nullopt);
    sandbox.credentials().set_read_fault(FakeCredentialBackend::ReadFault::NoAccess);
    EXPECT_EQ(read_credential_string("Kestrune", "device_id"), std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(CredentialsTest, FailedStringWriteSaysWhy) {
    StorageSandbox sandbox;
    sandbox.credentials().set_fail_writes(true);
    ::testing::internal::CaptureStdout();
    auto written = write_credential_string("Kestrune", "auth_session_id", "secret-value");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              "saving string to OS keyring: There is not enough space on the disk. (os error 112)");
    // The store's reason belongs in the message, the value being saved does not.
    EXPECT_THAT(written.error().message, ::testing::Not(HasSubstr("secret-value")));
}

}  // namespace
}  // namespace kestrune
