// The reference's part of a compared run's report: the first divergence's parts as the page
// marks them, and which of this run's events differ from the reference's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare.h"
#include "compare_report.h"

namespace {

using fleet::runner::Table;
using fleet::runner::Tolerances;
using fleet::script::RunEvent;

Table csv(const std::string& text) {
    Table t;
    std::string error;
    EXPECT_TRUE(fleet::runner::parse_csv(text, &t, &error)) << error;
    return t;
}

TEST(CompareReport, TheDivergenceNamesItsCellBothValuesAndTheTolerance) {
    const Table reference = csv("frame,time,vessel,x,status\n10,0.2000,A,5.0000,1\n10,0.2000,B,7.0000,2\n"
                                "20,0.4000,A,5.5000,1\n20,0.4000,B,7.5000,2\n");
    const Table run = csv("frame,time,vessel,x,status\n10,0.2000,A,5.0000,1\n10,0.2000,B,7.0000,2\n"
                          "20,0.4000,A,5.5000,1\n20,0.4000,B,7.6000,3\n");
    Tolerances tol;
    std::string error;
    ASSERT_TRUE(tol.parse("x 0.01 0.1\n", "tol.txt", &error)) << error;
    const fleet::runner::Divergence d = fleet::runner::compare_traces(reference, run, tol);
    const auto ref = fleet::runner::report_reference("ref", reference, "", tol, d, "trace", {});
    ASSERT_TRUE(ref.first.found);
    EXPECT_EQ(ref.first.part, "trace");
    EXPECT_EQ(ref.first.frame, 20);
    EXPECT_DOUBLE_EQ(ref.first.t, 0.4);
    EXPECT_EQ(ref.first.vessel, "B");
    // x is within 0.01 + 0.1 * 7.5: the first cell beyond its bound is the status.
    EXPECT_EQ(ref.first.column, "status");
    EXPECT_EQ(ref.first.reference, "2");
    EXPECT_EQ(ref.first.value, "3");
    EXPECT_GT(ref.first.tolerance, 0);
    EXPECT_LT(ref.first.tolerance, 1e-3);   // the default bound, not x's
    EXPECT_EQ(ref.first.differing, 1);
    EXPECT_EQ(ref.rows.size(), reference.rows.size());

    // A missing row has no cell: frame and tolerance say so.
    const Table shorter = csv("frame,time,vessel,x,status\n10,0.2000,A,5.0000,1\n20,0.4000,A,5.5000,1\n"
                              "20,0.4000,B,7.5000,2\n");
    const auto gone = fleet::runner::report_reference("ref", reference, "", tol,
                                                      fleet::runner::compare_traces(reference, shorter, tol), "trace", {});
    ASSERT_TRUE(gone.first.found);
    EXPECT_EQ(gone.first.column, "");
    EXPECT_LT(gone.first.tolerance, 0);
    EXPECT_NE(gone.first.message.find("vessel B is in the reference"), std::string::npos);
}

TEST(CompareReport, EventsDifferByTheirPlaceInTheComparedLog) {
    const std::vector<RunEvent> events = {
        {1.0, "created", "A", true},
        {1.5, "say", "a line the comparison leaves out", true},
        {2.0, "check", "a check", true},
        {3.0, "key", "G to A", true},
        {4.0, "check", "a check that moved", true},
    };
    const std::string reference = fleet::runner::events_text(
        {{1.0, "created", "A", true}, {2.0, "check", "a check", false}, {3.0, "key", "G to A", true},
         {4.5, "check", "a check that moved", true}, {5.0, "deleted", "A", true}});
    Tolerances tol;
    std::string error;
    ASSERT_TRUE(tol.parse("time 0.1 0\n", "tol.txt", &error)) << error;
    const auto ref = fleet::runner::report_reference("ref", Table(), reference, tol, fleet::runner::Divergence(), "", events);
    EXPECT_FALSE(ref.first.found);
    // The check that failed in the reference (index 2) and the one 0.5 s later (index 4); the
    // printed line (index 1) is never compared.
    ASSERT_EQ(ref.differing_events.size(), 2u);
    EXPECT_EQ(ref.differing_events[0].index, 2u);
    EXPECT_EQ(ref.differing_events[0].reference, "2.0000 s check FAIL a check");
    EXPECT_EQ(ref.differing_events[1].index, 4u);
    EXPECT_EQ(ref.differing_events[1].reference, "4.5000 s check ok a check that moved");
    ASSERT_EQ(ref.missing_events.size(), 1u);
    EXPECT_DOUBLE_EQ(ref.missing_events[0].first, 5.0);
    EXPECT_EQ(ref.missing_events[0].second, "deleted A");

    // An event past the reference's last differs with nothing in its place.
    const auto longer = fleet::runner::report_reference("ref", Table(), fleet::runner::events_text({events[0]}), tol,
                                                        fleet::runner::Divergence(), "", events);
    ASSERT_EQ(longer.differing_events.size(), 3u);
    EXPECT_EQ(longer.differing_events[0].index, 2u);
    EXPECT_EQ(longer.differing_events[0].reference, "");
    EXPECT_TRUE(longer.missing_events.empty());
}

}  // namespace
