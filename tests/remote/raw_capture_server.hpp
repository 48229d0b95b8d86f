// A bare HTTP/1.1 listener on 127.0.0.1 that keeps each request exactly as it
// came on the wire (header order and spelling included) and answers every
// request with one fixed reply. One connection at a time, closed after each
// reply.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::testing {

struct RawRequest {
    std::string head;  // request line and header lines, without the blank line
    // Holds whatever arrived after the blank line, up to the point where the read loop stopped;
    // empty for a request without a body.
    std::string body;
};

class RawCaptureServer {
public:
    explicit RawCaptureServer(std::string reply_body, int status = 200) : reply_body_(std::move(reply_body)), status_(status) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so bind takes any free one and servers in
        // parallel test runs do not collide; getsockname then reads back the port for base_url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, since serve() uses listener_. A client that connects before the first
        // accept waits in the listen queue.
        thread_ = std::thread([this] { serve(); });
    }
    RawCaptureServer(const RawCaptureServer&) = delete;
    RawCaptureServer& operator=(const RawCaptureServer&) = delete;
    ~RawCaptureServer() {
        // Set before the shutdown that wakes a blocked accept, so the loop cannot go round again.
        // The join keeps the members alive until serve() has returned.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/"; }
    int port() const { return port_; }
    std::vector<RawRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            std::string data;
            char buffer[4096];
            std::size_t head_end = std::string::npos;
            std::size_t wanted = 0;
            for (;;) {
                ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                data.append(buffer, static_cast<std::size_t>(n));
                // Searches all the data so far, because the blank line may be split between two
                // reads. With the head ending at 100 and a Content-Length of 20, the request is
                // complete at 100 + 4 + 20 = 124 bytes; 16 is the length of "Content-Length: ".
                if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                    std::size_t at = data.find("Content-Length: ");
                    wanted = at == std::string::npos ? 0 : std::strtoul(data.c_str() + at + 16, nullptr, 10);
                }
                if (head_end != std::string::npos && data.size() >= head_end + 4 + wanted) break;
            }
            // A connection that ended before its blank line is not recorded. Recording comes
            // before the reply, so a client that has its answer finds its request in requests().
            if (head_end != std::string::npos) {
                std::lock_guard lock(mutex_);
                requests_.push_back({data.substr(0, head_end), data.substr(head_end + 4)});
            }
            std::string reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(reply_body_.size()) +
                                "\r\nConnection: close\r\n\r\n" + reply_body_;
            ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    std::string reply_body_;
    int status_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::thread thread_;
};

}  // namespace kestrune::testing
