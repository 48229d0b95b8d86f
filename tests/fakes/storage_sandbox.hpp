// Storage in a temporary folder: LOCALAPPDATA and the credential folder point
// into it, the credential store is an in-memory fake, the pool registry starts
// empty and pools use the given timing. Everything is put back afterwards.
//
//   StorageSandbox sandbox;            // standard timing
//   ASSERT_TRUE(init_database());      // nine files, schema "1.5"
//   auto pool = get_pool("event_logs");
#pragma once

#include <chrono>
#include <memory>

#include "database/spine/pool_registry.hpp"
#include "fakes/fake_credential_backend.hpp"
#include "fakes/fake_random_source.hpp"
#include "fakes/scoped_env.hpp"
#include "fakes/temp_dir.hpp"
#include "platform/credential_backend.hpp"
#include "platform/random_source.hpp"

namespace kestrune::testing {

// Pools whose checkout gives up after the given wait instead of 30 s; the
// initial fill (several key derivations) keeps its own limit.
inline PoolTiming short_pool_timing(std::chrono::milliseconds checkout,
                                    std::chrono::milliseconds fill = std::chrono::seconds(30)) {
    PoolTiming timing;
    timing.connection_timeout = checkout;
    timing.fill_timeout = fill;
    return timing;
}

inline void clear_pool_registry() {
    auto& registry = POOL_REGISTRY();
    decltype(registry.entries) old;
    {
        std::lock_guard lock(registry.mutex);
        old.swap(registry.entries);
    }
}  // the pools close here, outside the registry lock

class StorageSandbox {
public:
    explicit StorageSandbox(PoolTiming timing = PoolTiming{})
        : app_data_("LOCALAPPDATA", (dir_.path() / "AppData" / "Local").string()),
          credential_dir_("KESTRUNE_CREDENTIAL_DIR", (dir_.path() / "credentials").string()),
          credentials_(std::make_shared<FakeCredentialBackend>()),
          random_(std::make_shared<FakeRandomSource>()),
          old_timing_(pool_timing()) {
        clear_pool_registry();
        platform::set_credential_backend(credentials_);
        platform::set_random_source(random_);
        set_pool_timing(timing);
    }
    StorageSandbox(const StorageSandbox&) = delete;
    StorageSandbox& operator=(const StorageSandbox&) = delete;
    ~StorageSandbox() {
        clear_pool_registry();
        platform::set_credential_backend(nullptr);
        platform::set_random_source(nullptr);
        set_pool_timing(old_timing_);
    }

    const std::filesystem::path& root() const { return dir_.path(); }
    // Where the database files lie.
    std::filesystem::path database_folder() const { return dir_.path() / "AppData" / "Local" / "Programs" / "Kestrune"; }
    FakeCredentialBackend& credentials() { return *credentials_; }
    FakeRandomSource& random() { return *random_; }

private:
    TempDir dir_;
    ScopedEnv app_data_;
    ScopedEnv credential_dir_;
    std::shared_ptr<FakeCredentialBackend> credentials_;
    std::shared_ptr<FakeRandomSource> random_;
    PoolTiming old_timing_;
};

}  // namespace kestrune::testing
