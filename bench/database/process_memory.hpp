// This process's memory as the kernel counts it, for the memory benchmarks:
// resident (VmRSS), its anonymous part (RssAnon: the heap and thread stacks,
// no mapped files) and the resident peak (VmHWM), in MiB.
#pragma once

#include <atomic>
#include <thread>

namespace kestrune::bench {

struct ProcessMemory {
    double resident_mib = 0;
    double anonymous_mib = 0;
    double resident_peak_mib = 0;
};

ProcessMemory process_memory();

// Samples the anonymous memory every 20 ms while it lives and keeps the
// highest reading (the kernel keeps no peak of it).
class AnonymousPeakSampler {
public:
    AnonymousPeakSampler();
    AnonymousPeakSampler(const AnonymousPeakSampler&) = delete;
    AnonymousPeakSampler& operator=(const AnonymousPeakSampler&) = delete;
    ~AnonymousPeakSampler();
    double peak_mib() const { return peak_mib_.load(); }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<double> peak_mib_ = 0;
    std::thread thread_;
};

// One line: what `when` names, the resident and anonymous memory, their
// peaks so far and the machine's load.
void print_memory(const char* when, const AnonymousPeakSampler& sampler);

// Stays idle for `seconds`, printing the memory every 5 s.
void print_memory_while_idle(long seconds, const AnonymousPeakSampler& sampler);

}  // namespace kestrune::bench
