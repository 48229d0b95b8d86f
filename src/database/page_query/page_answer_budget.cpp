/*
 * Keeps one process-wide count of the answer bytes held by page queries in flight. A query enters
 * through admit_page_query(), which waits for room and hands out a ticket; each charge through the
 * ticket raises the shared count, and the ticket's destructor takes its share back and wakes the
 * waiters. The count and its mutex live in the single PageAnswerBudget, while each ticket
 * remembers only its own share.
 */
#include "database/page_query/page_answer_budget.hpp"

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/process_setting.hpp"
#include "database/page_query/page_query_limits.hpp"

namespace kestrune {
namespace {

struct BudgetBytes {
    std::size_t bytes = 256u << 20;
};

}  // namespace

std::size_t page_answer_budget_bytes() { return process_setting<BudgetBytes>().get().bytes; }

void set_page_answer_budget_bytes(std::size_t bytes) { process_setting<BudgetBytes>().set({bytes}); }

class PageAnswerBudget {
public:
    // Never destroyed: blocking work may still run while the process ends.
    static PageAnswerBudget& shared() {
        static auto* budget = new PageAnswerBudget;
        return *budget;
    }

    // Admission reserves nothing: any count below the limit lets the query in. The limit is read
    // once, so a waiter keeps the one it started with.
    Result<PageAnswerTicket> admit(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const std::size_t limit = page_answer_budget_bytes();
        if (!room_.wait_for(lock, timeout, [&] { return charged_ < limit; })) return fail(over_text(limit));
        return PageAnswerTicket(this);
    }

    // `answer_bytes` is a total, not an increment: a ticket at 300 charged with 500 adds 200. A
    // failed charge changes neither count, so leave() still subtracts exactly what was added.
    Status charge(std::size_t& ticket_charged, std::size_t answer_bytes) {
        if (answer_bytes <= ticket_charged) return {};
        std::lock_guard lock(mutex_);
        const std::size_t limit = page_answer_budget_bytes();
        const std::size_t growth = answer_bytes - ticket_charged;
        if (charged_ + growth > limit) return fail(over_text(limit));
        charged_ += growth;
        ticket_charged = answer_bytes;
        return {};
    }

    void leave(std::size_t ticket_charged) {
        {
            std::lock_guard lock(mutex_);
            charged_ -= ticket_charged;
        }
        room_.notify_all();
    }

private:
    static std::string over_text(std::size_t limit) {
        return fmt::format("the answers in flight are larger than {}", size_text(limit));
    }

    std::mutex mutex_;
    std::condition_variable room_;
    std::size_t charged_ = 0;
};

// The emptied source has a null budget, so its destructor gives nothing back and the share is
// returned once.
PageAnswerTicket::PageAnswerTicket(PageAnswerTicket&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), charged_(other.charged_) {}

PageAnswerTicket::~PageAnswerTicket() {
    if (budget_) budget_->leave(charged_);
}

Status PageAnswerTicket::charge(std::size_t answer_bytes) { return budget_->charge(charged_, answer_bytes); }

Result<PageAnswerTicket> admit_page_query(std::chrono::milliseconds timeout) {
    return PageAnswerBudget::shared().admit(timeout);
}

}  // namespace kestrune
