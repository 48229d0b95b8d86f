// The answers of the page queries in flight share one budget of memory. A
// query is let in only while the budget has room, waiting for it at most its
// connection's checkout time; while it reads, its answer is charged row by
// row, and a row that would take the budget over its size ends the query with
// a text that names the limit (waiting then, with a connection held, could
// leave every query waiting for the others).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "core/result.hpp"

namespace kestrune {

// The budget of queries let in from now on. Tests shrink it.
std::size_t page_answer_budget_bytes();
void set_page_answer_budget_bytes(std::size_t bytes);

class PageAnswerBudget;

// One query's place in the budget; what it charged is given back when it ends.
class PageAnswerTicket {
public:
    PageAnswerTicket(PageAnswerTicket&& other) noexcept;
    PageAnswerTicket& operator=(PageAnswerTicket&&) = delete;
    PageAnswerTicket(const PageAnswerTicket&) = delete;
    PageAnswerTicket& operator=(const PageAnswerTicket&) = delete;
    ~PageAnswerTicket();

    // Charges the answer's growth to `answer_bytes` in all. Fails with "the
    // answers in flight are larger than {budget}" when that does not fit.
    Status charge(std::size_t answer_bytes);

private:
    friend class PageAnswerBudget;
    explicit PageAnswerTicket(PageAnswerBudget* budget) : budget_(budget) {}
    PageAnswerBudget* budget_;
    std::size_t charged_ = 0;
};

// Waits at most `timeout` for room in the process's budget. Failing that:
// "the answers in flight are larger than {budget}".
Result<PageAnswerTicket> admit_page_query(std::chrono::milliseconds timeout);

}  // namespace kestrune
