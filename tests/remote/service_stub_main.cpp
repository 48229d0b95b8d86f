// The service stand-in as a program, for browser tests of the sign-in pages:
//
//   kestrune_service_stub [--port N] [--code CODE] [--error-message TEXT]
//                         [--entitlements JSON] [--search-endpoints JSON]
//                         [--fail ENDPOINT]...
//
// Prints one JSON line {"port": P, "base": "http://127.0.0.1:P/api/"} and
// serves until its standard input closes. Every request it takes is printed as
// one JSON line {"request": endpoint, "body": ..., "signature_valid": ...}.
// A line "reply ENDPOINT STATUS BODY" on standard input makes it answer that
// endpoint with that status and body text from then on ("reply ENDPOINT": its
// own answer again); each such line is acknowledged with {"replying": ENDPOINT}.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "remote/service_stub.hpp"

namespace {

int usage(const std::string& problem) {
    std::cerr << "kestrune_service_stub: " << problem << "\n"
              << "usage: kestrune_service_stub [--port N] [--code CODE] [--error-message TEXT]"
                 " [--entitlements JSON] [--search-endpoints JSON] [--fail ENDPOINT]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::testing::StubAnswers answers;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        if (i + 1 >= argc) return usage("missing value after " + std::string(option));
        std::string value = argv[++i];
        try {
            if (option == "--port") port = std::stoi(value);
            else if (option == "--code") answers.code = value;
            else if (option == "--error-message") answers.error_message = value;
            else if (option == "--entitlements") answers.entitlements = nlohmann::json::parse(value);
            else if (option == "--search-endpoints") answers.search_endpoints = nlohmann::json::parse(value);
            else if (option == "--fail") answers.failing.insert(value);
            else return usage("unknown option " + std::string(option));
        } catch (const std::exception& error) {
            return usage(std::string(option) + ": " + error.what());
        }
    }

    kestrune::testing::ServiceStub stub(answers);
    stub.on_request([](const kestrune::testing::RecordedRequest& request) {
        nlohmann::json line = {{"request", request.endpoint}, {"body", request.body}};
        if (request.signature_valid) line["signature_valid"] = *request.signature_valid;
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    });
    try {
        stub.start(port);
    } catch (const std::exception& error) {
        return usage(error.what());
    }
    std::cout << nlohmann::json{{"port", stub.port()}, {"base", stub.base_url()}}.dump() << std::endl;

    // Standard input closing is the signal to stop.
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.starts_with("reply ")) continue;
        std::istringstream words(line.substr(6));
        std::string endpoint;
        int status = 0;
        words >> endpoint;
        if (words >> status) {
            std::string body;
            std::getline(words >> std::ws, body);
            stub.set_canned(endpoint, std::pair{status, body});
        } else {
            stub.set_canned(endpoint, std::nullopt);
        }
        std::cout << nlohmann::json{{"replying", endpoint}}.dump() << std::endl;
    }
    return 0;
}
