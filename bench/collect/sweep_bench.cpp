// One inventory sweep over a large machine behind the fakes, into real
// encrypted tables: 2,000 devices, 500 services, 1,000 tasks in nested
// folders and 100 startup entries. Reports the heap's peak above what was in
// use before the sweep.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "collect/sweep/sweep.hpp"
#include "core/utf16.hpp"
#include "database/spine/init_database.hpp"
#include "fakes/inventory_fakes.hpp"
#include "fakes/storage_sandbox.hpp"

namespace {

// Counts the bytes callers asked for and have not yet deleted, without the size header or malloc's
// own overhead. Both counters are constant-initialised, so allocations made by static constructors
// before main already count.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void note_allocation(std::size_t bytes) {
    const std::size_t now = heap_in_use.fetch_add(bytes) + bytes;
    std::size_t peak = heap_peak.load();
    // A failed exchange reloads peak, so the loop ends once this thread's value is stored or
    // another thread has recorded one at least as high. If two threads reach 100 and 120 and 120
    // lands first, the thread holding 100 sees it and stops.
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// Every allocation carries its size in front, so the delete side knows it.
void* operator new(std::size_t bytes) {
    // The header takes a whole max_align_t, although a size_t would hold the number, so that the
    // returned pointer keeps malloc's alignment. Where that type is 16 bytes, a request for 100
    // takes 116 and the caller gets block + 16.
    auto* block = static_cast<std::size_t*>(std::malloc(bytes + sizeof(std::max_align_t)));
    if (block == nullptr) throw std::bad_alloc();
    *block = bytes;
    note_allocation(bytes);
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    // Steps back over the header, so the pointer must come from the operator new above; a block
    // from plain malloc would yield a garbage size.
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    heap_in_use.fetch_sub(*block);
    std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace kestrune {
namespace {

using platform::DeviceProperty;

std::u16string u16(const std::string& text) { return utf8_to_utf16(text); }

using platform::host::registry_string_bytes;

struct LargeMachine {
    fakes::FakeDeviceApi devices;
    fakes::FakeServiceControl services;
    fakes::FakeTaskScheduler tasks;
    fakes::FakeStartupSources startup;
    // Members are initialised in declaration order, so this one must stay below the four fakes it
    // is built from.
    InventorySources sources{devices, services, tasks, startup};

    LargeMachine() {
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i);
            devices.devices.push_back(
                {u16("PCI\\VEN_8086&DEV_" + n + "&SUBSYS_00000000&REV_01\\3&11583659&0&" + n),
                 {{DeviceProperty::FriendlyName, registry_string_bytes(u16("Device " + n))},
                  {DeviceProperty::DeviceDesc, registry_string_bytes(u16("Generic device description " + n))},
                  {DeviceProperty::Mfg, registry_string_bytes(u"(Standard system devices)")},
                  {DeviceProperty::Class, registry_string_bytes(u"System")},
                  {DeviceProperty::Service, registry_string_bytes(u16("svc" + n))}},
                 true});
        }
        for (int i = 0; i < 500; ++i) {
            const std::string n = std::to_string(i);
            platform::host::ServiceRecord s;
            s.name = u16("Service" + n);
            s.display_name = u16("Example Service Number " + n);
            // Odd services get state 4 and a process id, even ones state 1 and process 0: i = 7
            // gives 4 and 1007, i = 8 gives 1 and 0.
            s.current_state = i % 2 ? 4 : 1;
            s.process_id = i % 2 ? 1000 + i : 0;
            s.config = platform::ServiceConfig{2, u"LocalSystem", u16("C:\\Windows\\system32\\svchost.exe -k group" + n)};
            services.services.push_back(s);
        }
        // 10 folders of 10 subfolders, 10 tasks in each subfolder.
        for (int f = 0; f < 10; ++f) {
            platform::host::TaskFolderRecord folder{u16("Vendor" + std::to_string(f)), true, {}, {}};
            for (int g = 0; g < 10; ++g) {
                platform::host::TaskFolderRecord sub{u16("Product" + std::to_string(g)), true, {}, {}};
                for (int t = 0; t < 10; ++t)
                    sub.tasks.push_back({u16("Task" + std::to_string(t)), 3, true, false, 46000.5 + t, 46001.25 + t});
                folder.folders.push_back(std::move(sub));
            }
            tasks.root.folders.push_back(std::move(folder));
        }
        // Half of the 100 startup entries are registry values; the other half are the .lnk files
        // added below.
        std::vector<platform::host::RegistryValueRecord> run;
        for (int i = 0; i < 50; ++i)
            run.push_back({u16("App" + std::to_string(i)), 1, registry_string_bytes(u16("C:\\Apps\\app" + std::to_string(i) + ".exe"))});
        startup.current_user_run = run;
        startup.known_folders[platform::KnownFolder::Startup] = u"C:\\Startup";
        for (int i = 0; i < 50; ++i) {
            const std::u16string name = u16("Item" + std::to_string(i) + ".lnk");
            startup.folders[u"C:\\Startup"].push_back({u"C:\\Startup\\" + name, name, true});
        }
    }
};

void BM_Sweep(benchmark::State& state) {
    // Declared before the machine, so it is destroyed after it, and set up before init_database
    // creates any tables.
    testing::StorageSandbox sandbox;
    if (!init_database()) {
        state.SkipWithError("init_database failed");
        return;
    }
    LargeMachine machine;
    run_sweep(machine.sources);  // the first sweep inserts; the measured ones update, as every later sweep does
    std::size_t peak_above = 0;
    for (auto _ : state) {
        // The baseline is taken anew for each sweep, so the machine's own data and whatever
        // earlier sweeps left allocated stay out of the figure. With 40 MiB in use before and a
        // peak of 55, the sweep counts as 15.
        const std::size_t before = heap_in_use.load();
        heap_peak.store(before);
        run_sweep(machine.sources);
        // The peak starts at before and only rises during the sweep, so the unsigned subtraction
        // cannot wrap. The largest of the sweeps is kept, not their mean.
        peak_above = std::max(peak_above, heap_peak.load() - before);
    }
    state.counters["peak_heap_MiB"] = static_cast<double>(peak_above) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kestrune

BENCHMARK_MAIN();
