/*
 * Checks how scheduled tasks are read from a folder tree, using a fake scheduler in place of the
 * COM one. Each test fills the fake's root folder, switches on failures where needed, calls
 * read_scheduled_tasks once per arrangement and compares the list it returns. The COM tests then
 * look at the fake's counters, which show whether entering and leaving were paired and whether
 * objects were released in time. A separate test covers the text form of OLE dates.
 */
#include "collect/sweep/tasks_read.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/inventory_fakes.hpp"

namespace kestrune {
namespace {

using platform::host::TaskFolderRecord;
using platform::host::TaskRecord;

// The state is 3 and both dates have binary-exact fractions, so the expected texts "46000.5" and
// "46001.25" carry no rounding.
TaskRecord task(std::u16string name, bool enabled = true, bool hidden = false) {
    return TaskRecord{std::move(name), 3, enabled, hidden, 46000.5, 46001.25};
}

// \ (A, B)
//   Microsoft\ (M1)
//     Windows\ (W1)
//   Vendor\ (V1)
TaskFolderRecord tree() {
    // Built from the innermost folder outwards, because each parent takes a copy of its children;
    // a later change to windows would not reach microsoft.
    TaskFolderRecord windows{u"Windows", true, {task(u"W1")}, {}};
    TaskFolderRecord microsoft{u"Microsoft", true, {task(u"M1")}, {windows}};
    TaskFolderRecord vendor{u"Vendor", true, {task(u"V1")}, {}};
    return TaskFolderRecord{u"\\", true, {task(u"A"), task(u"B")}, {microsoft, vendor}};
}

std::vector<std::string> paths_of(const std::vector<ScheduledTask>& tasks) {
    std::vector<std::string> paths;
    for (const auto& t : tasks) paths.push_back(t.path);
    return paths;
}

TEST(OleDateText, ShortestExactDecimalWithoutExponent) {
    // The text must be the fewest digits that read back as the same double, so 1/3 stops after
    // sixteen digits. Both zeros give "0", and the very small and very large values are written
    // out with zeros where a shortest form would often use an exponent.
    const std::pair<double, const char*> cases[] = {
        {2.0, "2"},
        {1.5, "1.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0, "0"},
        {-0.0, "0"},
        {-1.25, "-1.25"},
        {45678.75, "45678.75"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(ole_date_text(value), text) << value;
}

TEST(TasksRead, WalksDepthFirstWithEachFoldersOwnTasksFirst) {
    fakes::FakeTaskScheduler scheduler;
    scheduler.root = tree();
    auto tasks = read_scheduled_tasks(scheduler);
    EXPECT_THAT(paths_of(tasks), testing::ElementsAre("\\A", "\\B", "\\Microsoft\\M1", "\\Microsoft\\Windows\\W1",
                                                      "\\Vendor\\V1"));
    EXPECT_EQ(tasks[0].name, "A");
    EXPECT_EQ(tasks[0].state, 3);
    EXPECT_TRUE(tasks[0].enabled);
    EXPECT_EQ(tasks[0].last_run_time, "46000.5");
    EXPECT_EQ(tasks[0].next_run_time, "46001.25");
}

TEST(TasksRead, DisabledTasksAreListedAndHiddenOnesAreNot) {
    fakes::FakeTaskScheduler scheduler;
    scheduler.root.tasks = {task(u"Off", false), task(u"Secret", true, true)};
    auto tasks = read_scheduled_tasks(scheduler);
    ASSERT_EQ(tasks.size(), 1u);
    // The record was built with state 3, yet a disabled task must be listed with state 1.
    EXPECT_EQ(tasks[0].state, 1);
    EXPECT_FALSE(tasks[0].enabled);
}

TEST(TasksRead, UnreadablePropertiesTakeTheirFallbacks) {
    fakes::FakeTaskScheduler scheduler;
    scheduler.root.tasks = {task(u"Broken"), task(u"Fine")};
    // The task whose properties cannot be read still keeps its place in the list, with empty
    // texts, state 0 and enabled false, and the task after it is unaffected.
    scheduler.unreadable_names = {u"Broken"};
    auto tasks = read_scheduled_tasks(scheduler);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, "");
    EXPECT_EQ(tasks[0].path, "");
    EXPECT_EQ(tasks[0].state, 0);
    EXPECT_FALSE(tasks[0].enabled);
    EXPECT_EQ(tasks[0].last_run_time, "");
    EXPECT_EQ(tasks[0].next_run_time, "");
    EXPECT_EQ(tasks[1].name, "Fine");
}

TEST(TasksRead, AFailingSubfolderIsSkippedAndItsSiblingsAreWalked) {
    fakes::FakeTaskScheduler scheduler;
    scheduler.root = tree();
    // Windows below it goes too, so both M1 and W1 are missing.
    scheduler.root.folders[0].readable = false;  // Microsoft: GetTasks is denied
    EXPECT_THAT(paths_of(read_scheduled_tasks(scheduler)), testing::ElementsAre("\\A", "\\B", "\\Vendor\\V1"));

    scheduler.root = tree();
    scheduler.get_folders_fails = {u"\\Microsoft"};  // its own tasks stay, the folders below go
    EXPECT_THAT(paths_of(read_scheduled_tasks(scheduler)),
                testing::ElementsAre("\\A", "\\B", "\\Microsoft\\M1", "\\Vendor\\V1"));
}

TEST(TasksRead, ARootThatCannotListItsFoldersGivesNothing) {
    fakes::FakeTaskScheduler scheduler;
    scheduler.root = tree();
    // Unlike the same failure in a subfolder, this one also drops the folder's own tasks, A and B.
    scheduler.get_folders_fails = {u"\\"};
    EXPECT_TRUE(read_scheduled_tasks(scheduler).empty());
}

struct ComCase {
    const char* name;
    // A plain function pointer, which is enough because the lambdas in the table capture nothing.
    void (*arrange)(fakes::FakeTaskScheduler&);
    bool lists_tasks;
};

TEST(TasksRead, ComIsLeftOnceAfterEveryObjectIsReleased) {
    const ComCase cases[] = {
        {"success", [](fakes::FakeTaskScheduler&) {}, true},
        {"create fails", [](fakes::FakeTaskScheduler& s) { s.create_fails = true; }, false},
        {"connect fails", [](fakes::FakeTaskScheduler& s) { s.connect_fails = true; }, false},
        {"root folder fails", [](fakes::FakeTaskScheduler& s) { s.root_folder_fails = true; }, false},
        {"root unreadable", [](fakes::FakeTaskScheduler& s) { s.root.readable = false; }, false},
        {"subfolder fails", [](fakes::FakeTaskScheduler& s) { s.get_folders_fails = {u"\\Microsoft"}; }, true},
    };
    for (const ComCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the counters start afresh and a failure set by one case does
        // not carry into the next.
        fakes::FakeTaskScheduler scheduler;
        scheduler.root = tree();
        c.arrange(scheduler);
        auto tasks = read_scheduled_tasks(scheduler);
        EXPECT_EQ(!tasks.empty(), c.lists_tasks);
        EXPECT_EQ(scheduler.com_initialised, 1);
        EXPECT_EQ(scheduler.com_uninitialised, 1);
        // Objects still alive at this point would be released after COM was left, which the next
        // check also rules out.
        EXPECT_EQ(scheduler.live_objects_at_uninitialise, 0);
        EXPECT_FALSE(scheduler.released_after_uninitialise);
    }
}

TEST(TasksRead, ComThatWasNotEnteredIsNotLeft) {
    fakes::FakeTaskScheduler scheduler;
    scheduler.root = tree();
    scheduler.com_init_fails = true;
    // A failed initialisation does not stop the read: all five tasks of the tree are listed. It
    // must not be balanced by an uninitialise, since that would undo an entry made by someone
    // else.
    EXPECT_EQ(read_scheduled_tasks(scheduler).size(), 5u);
    EXPECT_EQ(scheduler.com_uninitialised, 0);
    EXPECT_EQ(scheduler.live_objects, 0);
}

}  // namespace
}  // namespace kestrune
