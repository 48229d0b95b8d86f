#include "shell/app_request.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "app/asset_table.hpp"
#include "app/permissions.hpp"
#include "app/startup.hpp"

namespace kestrune {
const AssetTable& fixture_assets();
}

namespace kestrune {
namespace {

struct Answered {
    int status;
    std::string reason;
    std::string content_type;
    std::size_t body_size;
};

// Every request on the origin gets exactly the answers that `respond` took,
// with the status, reason and type that the webview's response carries.
std::vector<Answered> answers_for(const std::function<ServedFile(std::string_view)>& serve, std::string_view path,
                                  bool builds_a_body = true, bool builds_anything = true) {
    std::vector<Answered> answers;
    const bool answered = answer_app_request(serve, path, [&](ServedFile& file) {
        answers.push_back({file.status, std::string(reason_phrase(file.status)), file.content_type, file.body.size()});
        return builds_anything && (builds_a_body || file.body.empty());
    });
    EXPECT_EQ(answered, builds_anything);
    return answers;
}

// The product's serve function over the given assets, as the shells get it.
std::function<ServedFile(std::string_view)> product_serve(const AssetTable& assets) {
    static const AppContext context = build_app_context();
    static const AppPermissions permissions;
    return shell_config(context, assets, permissions, nullptr, nullptr).serve;
}

TEST(AppRequestTest, EveryRequestIsAnsweredFromMemory) {
    const auto fixture = product_serve(fixture_assets());
    static const AssetTable empty({});
    const auto nothing = product_serve(empty);
    const auto throws = [](std::string_view) -> ServedFile { throw std::bad_alloc(); };

    // A file of the table.
    auto answers = answers_for(fixture, "/assets/alert.js");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].reason, "OK");
    EXPECT_EQ(answers[0].content_type, "text/javascript; charset=utf-8");

    // No file at all, not even the start page: 404 with the reason as text.
    answers = answers_for(nothing, "/missing.js");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 404);
    EXPECT_EQ(answers[0].reason, "Not Found");
    EXPECT_GT(answers[0].body_size, 0u);

    // A file that cannot be served: 500, never no answer.
    answers = answers_for(throws, "/index.html");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 500);
    EXPECT_EQ(answers[0].reason, "Internal Server Error");

    // The file's response cannot be made (no stream for its body): a 500 without one.
    answers = answers_for(fixture, "/index.html", false);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[1].status, 500);
    EXPECT_EQ(answers[1].body_size, 0u);

    // Nothing can be built: the caller learns it.
    answers = answers_for(fixture, "/index.html", false, false);
    EXPECT_EQ(answers.size(), 2u);
}

}  // namespace
}  // namespace kestrune
