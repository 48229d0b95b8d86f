// One request and reply over loopback: through the one shared client, whose
// transfer handles keep their connections open, against a client built for
// each request, which connects afresh every time; and the shared client
// under eight threads at once.
#include <benchmark/benchmark.h>

#include "remote/http_client.hpp"
#include "remote/loopback_server.hpp"

namespace {

using namespace kestrune;

testing::LoopbackServer& server() {
    static auto* server = [] {
        auto* s = new testing::LoopbackServer;
        s->http().Post("/api/device/telemetry", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"success":true,"status":200,"body":{"entitlements":[],"searchEndpoints":{}}})",
                            "application/json");
        });
        s->http().set_keep_alive_max_count(1000000);
        s->start();
        return s;
    }();
    return *server;
}

remote::HttpRequest telemetry_request() {
    remote::HttpRequest request;
    request.method = "POST";
    request.url = server().url("/api/device/telemetry");
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::string(330, 'x');
    return request;
}

remote::HttpClientOptions direct() {
    remote::HttpClientOptions options;
    options.proxies = remote::ProxySettings{};
    return options;
}

void BM_SharedClient(benchmark::State& state) {
    static auto* client = remote::HttpClient::build(direct())->release();
    auto request = telemetry_request();
    for (auto _ : state) benchmark::DoNotOptimize(client->send(request));
}

void BM_ClientPerRequest(benchmark::State& state) {
    auto request = telemetry_request();
    for (auto _ : state) {
        auto client = remote::HttpClient::build(direct());
        benchmark::DoNotOptimize((*client)->send(request));
    }
}

BENCHMARK(BM_SharedClient)->UseRealTime();
BENCHMARK(BM_SharedClient)->Threads(8)->UseRealTime();
BENCHMARK(BM_ClientPerRequest)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
