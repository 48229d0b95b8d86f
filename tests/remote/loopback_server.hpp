// A cpp-httplib server on 127.0.0.1 and a free port, serving on its own
// thread from construction until destruction.
//
//   LoopbackServer server;
//   server.http().Get("/x", [](const auto&, auto& res) { res.set_content("hi", "text/plain"); });
//   server.start();
//   std::string url = server.url("/x");
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrune::testing {

class LoopbackServer {
public:
    LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}
    // A TLS server with the given certificate chain and key files.
    LoopbackServer(const std::string& certificate_file, const std::string& key_file)
        : server_(std::make_unique<httplib::SSLServer>(certificate_file.c_str(), key_file.c_str())), tls_(true) {}
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server& http() { return *server_; }

    // Binds to `port`, or to a free port when it is 0, and starts serving.
    void start(int port = 0) {
        // Set before the socket exists. Without it a reply's head and body
        // wait on the peer's delayed acknowledgement (about 40 ms) on a
        // connection that is kept open.
        server_->set_tcp_nodelay(true);
        if (port == 0)
            port_ = server_->bind_to_any_port("127.0.0.1");
        else
            port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
        if (port_ <= 0) throw std::runtime_error("cannot listen on the loopback port");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 1000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    int port() const { return port_; }
    std::string origin() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }

private:
    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace kestrune::testing
