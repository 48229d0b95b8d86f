/*
 * Reads the process's memory figures from Linux's /proc/self/status and prints them for the
 * benchmarks. A sampler thread polls the same reader to catch the highest anonymous figure between
 * prints. Each printed line joins a fresh reading with that peak, so the sampler must outlive the
 * print calls.
 */
#include "process_memory.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench_run.hpp"

namespace kestrune::bench {

ProcessMemory process_memory() {
    ProcessMemory memory;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return memory;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long kib = 0;
        // The kernel gives these figures in kB, so 2048 becomes 2.0 MiB; a line with another label
        // leaves the field as it was.
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) memory.resident_mib = kib / 1024.0;
        if (std::sscanf(line, "RssAnon: %ld", &kib) == 1) memory.anonymous_mib = kib / 1024.0;
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) memory.resident_peak_mib = kib / 1024.0;
    }
    std::fclose(status);
    return memory;
}

// The thread starts here, so thread_ is declared last: stop_ and peak_mib_ are set before it reads
// them.
AnonymousPeakSampler::AnonymousPeakSampler()
    : thread_([this] {
          while (!stop_) {
              const double now = process_memory().anonymous_mib;
              // Only this thread writes the peak, so a separate compare and store loses no update.
              if (now > peak_mib_) peak_mib_ = now;
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
      }) {}

AnonymousPeakSampler::~AnonymousPeakSampler() {
    stop_ = true;
    thread_.join();
}

void print_memory(const char* when, const AnonymousPeakSampler& sampler) {
    const ProcessMemory memory = process_memory();
    std::printf("%-28s resident %7.1f MiB, anonymous %7.1f MiB; peaks so far: resident %7.1f MiB, anonymous "
                "%7.1f MiB; load %s\n",
                when, memory.resident_mib, memory.anonymous_mib, memory.resident_peak_mib, sampler.peak_mib(),
                load_text().c_str());
    std::fflush(stdout);
}

void print_memory_while_idle(long seconds, const AnonymousPeakSampler& sampler) {
    // Counts whole steps of 5 s: 12 prints at 5 and 10 and then returns.
    for (long waited = 5; waited <= seconds; waited += 5) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        char when[64];
        std::snprintf(when, sizeof when, "idle %ld s:", waited);
        print_memory(when, sampler);
    }
}

}  // namespace kestrune::bench
