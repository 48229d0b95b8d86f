// Failures a test asks of the stand-in through the environment variable
// KESTRUNE_WEVTAPI_FAULTS, read again at every query and log opened: entries
// separated by ';', channels named as the system names them.
//   batch_error=<channel>@<n>      the n-th EvtNext of a query fails (RPC_S_CALL_FAILED)
//   slow_batch=<channel>@<n>:<ms>  the n-th EvtNext takes <ms>; past the call's
//                                  time-out it waits the time-out and fails (ERROR_TIMEOUT)
//   cleared=<channel>              the channel's log has been cleared: it holds no record
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace standin {

struct BatchFault {
    enum class Kind { Error, Slow };
    Kind kind = Kind::Error;
    std::uint32_t batch = 0;  // 1 for a query's first EvtNext
    DWORD delay_ms = 0;
};

struct ChannelFaults {
    std::vector<BatchFault> batches;
    bool cleared = false;
};

ChannelFaults faults_for(std::wstring_view channel);

}  // namespace standin
