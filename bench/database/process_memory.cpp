#include "process_memory.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace kestrune::bench {

ProcessMemory process_memory() {
    ProcessMemory memory;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return memory;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        long kib = 0;
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) memory.resident_mib = kib / 1024.0;
        if (std::sscanf(line, "RssAnon: %ld", &kib) == 1) memory.anonymous_mib = kib / 1024.0;
        if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) memory.resident_peak_mib = kib / 1024.0;
    }
    std::fclose(status);
    return memory;
}

AnonymousPeakSampler::AnonymousPeakSampler()
    : thread_([this] {
          while (!stop_) {
              const double now = process_memory().anonymous_mib;
              if (now > peak_mib_) peak_mib_ = now;
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
      }) {}

AnonymousPeakSampler::~AnonymousPeakSampler() {
    stop_ = true;
    thread_.join();
}

}  // namespace kestrune::bench
