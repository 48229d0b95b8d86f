// Test program (never the product): one start of the product's storage and
// one event-log pass of its collection jobs, then the end. Built for this
// machine (over the snapshot folder's stand-in) and for Windows (over the
// system's Event Log API), so that a test can compare what the two store
// from the same machine.
//   kestrune_event_pass_probe <machine folder> <data folder> <database key, Base64>
// The machine folder is KESTRUNE_PLATFORM_FIXTURE, the data folder
// LOCALAPPDATA. The key is held in memory instead of the credential store,
// so that the test can open the files with it. Writes "pass ok", or the
// failure, and exits with 0 only after a pass that succeeded (and, over the
// Windows tests' stand-in of the Event Log API, closed every handle).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "collect/start_collection.hpp"
#include "database/spine/credentials.hpp"
#include "database/spine/init_database.hpp"
#include "fakes/fake_credential_backend.hpp"
#include "fakes/scoped_env.hpp"
#include "platform/credential_backend.hpp"
#include "platform/end_process.hpp"

namespace {

// On Windows over the tests' stand-in of the Event Log API: how many of its
// handles are still open, which after a pass must be none. Nothing elsewhere.
std::optional<unsigned long> open_event_log_handles() {
#ifdef _WIN32
    const HMODULE module = GetModuleHandleW(L"wevtapi.dll");
    const FARPROC found = module ? GetProcAddress(module, "StandinOpenHandleCount") : nullptr;
    if (found == nullptr) return std::nullopt;
    return reinterpret_cast<DWORD(WINAPI*)()>(reinterpret_cast<void*>(found))();
#else
    return std::nullopt;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrune;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <machine folder> <data folder> <database key, Base64>\n", argv[0]);
        return 2;
    }
    const testing::ScopedEnv machine("KESTRUNE_PLATFORM_FIXTURE", std::string(argv[1]));
    const testing::ScopedEnv data("LOCALAPPDATA", std::string(argv[2]));
    platform::set_credential_backend(std::make_shared<testing::FakeCredentialBackend>());
    if (Status stored = write_credential_string(kCredentialService, kDatabaseKeyUser, argv[3]); !stored) {
        std::fprintf(stderr, "key not stored: %s\n", stored.error().text().c_str());
        return 1;
    }

    int code = 0;
    const CollectionJobs jobs = machine_collection_jobs();
    if (Status ready = init_database(); !ready) {
        std::printf("Startup failed: %s\n", ready.error().text().c_str());
        code = 1;
    } else if (Status listed = jobs.init_channel_list(); !listed) {
        std::printf("channel list failed: %s\n", listed.error().text().c_str());
        code = 1;
    } else if (Status passed = jobs.run_heartbeat_pass(); !passed) {
        std::printf("pass failed: %s\n", passed.error().text().c_str());
        code = 1;
    } else if (const auto open = open_event_log_handles(); open && *open != 0) {
        std::printf("pass left %lu event-log handles open\n", *open);
        code = 1;
    } else {
        std::printf("pass ok\n");
    }
    platform::end_process(code);
}
