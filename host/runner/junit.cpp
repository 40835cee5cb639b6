// The run's verdicts as JUnit XML (docs/runner.md, "Verdicts for CI").
#include "junit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "text.h"

namespace fleet::runner {

namespace {

// Negative durations become 0.000, so a check whose wall time lies before its predecessor's still
// gets a valid value.
std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s < 0 ? 0.0 : s);
    return buf;
}

// Conversion comes before escaping because the document declares UTF-8 and the escaped text goes
// into it unchanged.
std::string esc(const std::string& s) { return fleet::script::xml_escape(fleet::script::to_utf8(s)); }

// The leading space lets calls be chained straight after a tag name. Only the value is escaped, so
// the name must already be a valid XML name.
std::string attr(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + esc(value) + "\"";
}

// A check's place, "file:line", as its file and line (line 0 when it has none).
std::pair<std::string, int> place(const std::string& where) {
    const size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon + 1 >= where.size() ||
        where.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return {where, 0};
    return {where.substr(0, colon), std::atoi(where.c_str() + colon + 1)};
}

}  // namespace

std::string junit_xml(const JunitRun& run) {
    int failures = 0;
    for (const auto& c : run.checks) failures += c.ok ? 0 : 1;
    // The totals must match the cases written below: three checks with one failed and exit code 4
    // give 4 tests and 2 failures.
    if (run.exit_code != 0) ++failures;
    const size_t tests = run.checks.size() + 1;
    std::string cases;
    double before = 0;
    for (const auto& c : run.checks) {
        // Wall times count up over the run, so each case takes the difference: checks at 1.5 and
        // 4.0 get 1.500 and 2.500.
        cases += "    <testcase" + attr("classname", run.suite) + attr("name", c.text) +
                 attr("time", seconds(c.wall - before));
        before = c.wall;
        const auto [file, line] = place(c.where);
        if (!file.empty()) cases += attr("file", file) + (line > 0 ? attr("line", std::to_string(line)) : "");
        char when[64];
        std::snprintf(when, sizeof when, "at t = %.2f s of simulation time", c.t);
        const std::string where = c.where.empty() ? std::string() : c.where + ": ";
        // The start tag is still open here; both branches begin by closing it.
        if (c.ok) {
            cases += ">\n      <system-out>" + esc(where + "held " + when) + "</system-out>\n";
        } else {
            cases += ">\n      <failure" + attr("message", where + "check failed " + when + ": " + c.text) +
                     attr("type", "check") + "/>\n";
        }
        cases += "    </testcase>\n";
    }
    cases += "    <testcase" + attr("classname", run.suite) + attr("name", "run") + attr("time", seconds(run.seconds));
    if (!run.scenario_file.empty()) cases += attr("file", run.scenario_file);
    if (run.exit_code != 0) {
        cases += ">\n      <failure" +
                 attr("message", "exit code " + std::to_string(run.exit_code) + ": " + run.outcome) +
                 attr("type", "exit") + "/>\n    </testcase>\n";
    } else {
        cases += ">\n      <system-out>" + esc("exit code 0: " + run.outcome) +
                 "</system-out>\n    </testcase>\n";
    }
    // The same counts serve both elements, since the single suite holds every case.
    const std::string counts = attr("tests", std::to_string(tests)) + attr("failures", std::to_string(failures)) +
                               attr("errors", "0") + attr("time", seconds(run.seconds));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attr("name", "fleet") + counts + ">\n" +
           "  <testsuite" + attr("name", run.suite) + counts + ">\n" + cases + "  </testsuite>\n</testsuites>\n";
}

}  // namespace fleet::runner
