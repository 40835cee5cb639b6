// Golden runs: the record of a run, its reference and its replay (docs/runner.md, "Golden runs").
#include "golden.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fleet/driver.h"
#include "fleet/output.h"

namespace fleet::runner {

namespace {

namespace fs = std::filesystem;

// The files a replay folder holds besides this run's record.
constexpr const char* kReplayCommand = "command.sh";
// Written by leave_replay, with the seed on top and then one line per file flown.
constexpr const char* kReplayChecksums = "checksums.txt";
// A folder inside the replay for the reference as prepare read it, so the comparison can be looked
// at later even if the reference has since been blessed anew.
constexpr const char* kReplayReference = "reference";
constexpr const char* kReplayFiles = "files";

// Binary mode keeps the bytes as they are on every platform. An empty file succeeds with an empty
// string: the copy then sets a failure flag on s, not on in, which is why only in is tested. On
// failure *out is left alone.
bool read_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return false;
    *out = s.str();
    return true;
}

// 64-bit FNV-1a of a file's bytes: enough to tell that a module file is not the one flown.
bool checksum(const fs::path& file, std::uint64_t* out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::uint64_t h = 1469598103934665603ULL;
    char buf[1 << 14];
    // The last read of a file usually comes up short and fails, yet gcount still tells how many
    // bytes arrived. A 20000-byte file gives 16384 bytes, then a failed read with 3616, which are
    // hashed before the loop ends.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            // Through unsigned char, so that bytes from 0x80 up are not sign-extended into the
            // upper bits on platforms where char is signed.
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ULL;
        }
        if (!in) break;
    }
    if (in.bad()) return false;
    *out = h;
    return true;
}

// Nothing is special to the shell inside single quotes except the quote itself, which is written
// by closing, escaping and reopening: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string path_in(const std::string& folder, const char* name) { return (fs::path(folder) / name).string(); }

}  // namespace

// To be called before the run: it loads the reference, so that a missing or malformed one fails
// before anything is flown, and opens the trace that finish later closes and reads back. When
// blessing, an existing reference is not read.
bool GoldenRun::prepare(std::string* error) {
    const std::string& ref = setup_.reference;
    if (!ref.empty() && !setup_.bless) {
        const std::string trace = path_in(ref, kReferenceTrace), events = path_in(ref, kReferenceEvents);
        if (!read_file(trace, &reference_trace_text_) || !read_file(events, &reference_events_)) {
            *error = "no reference in " + ref + " (" + kReferenceTrace + " and " + kReferenceEvents +
                     "): write it with --compare " + ref + " --bless";
            return false;
        }
        // The result is ignored on purpose: with no such file the text stays empty, and finish
        // takes empty as nothing to compare.
        read_file(path_in(ref, kReferenceHuds), &reference_huds_);   // optional
        std::string why;
        if (!parse_csv(reference_trace_text_, &reference_trace_, &why)) {
            *error = trace + ": " + why;
            return false;
        }
        std::string tol_file = setup_.tolerances.empty() ? path_in(ref, kReferenceTolerances) : setup_.tolerances;
        std::error_code ec;
        // A tolerance file named in the setup must be readable. The reference's own is optional,
        // and without it the default tolerance stays in force.
        if (fs::exists(tol_file, ec) || !setup_.tolerances.empty()) {
            if (!read_file(tol_file, &reference_tolerances_text_)) {
                *error = "cannot read the tolerances " + tol_file;
                return false;
            }
            if (!tolerances_.parse(reference_tolerances_text_, tol_file, error)) return false;
        }
    }
    if (setup_.bless) {
        // The reference's place is tried now, so that a run is not flown for nothing.
        OutputFile probe;
        if (!probe.open(path_in(ref, kReferenceEvents), error)) return false;
        probe.discard();
    }
    // The trace goes straight into the replay folder, so a failed run has it in place already; a
    // run that passes has it deleted by remove_record.
    trace_file_ = path_in(setup_.replay, kReferenceTrace);
    return trace_.open(trace_file_, error);
}

// Pictures are stamped with the simulation time at the call and appended in call order, which is
// the order compare_huds pairs them in. The flag tells finish that pictures were asked for.
void GoldenRun::hud(const std::string& name, const fleet::script::HudScene& scene) {
    huds_asked_ = true;
    huds_ += hud_text(name, fleet::simtime(), scene);
}

// Settles the exit code. The run's own code has priority: a failed write or a mismatch changes
// result and *outcome only while result is still 0, so the first cause is the one reported.
int GoldenRun::finish(const std::vector<fleet::script::RunEvent>& events, int code, const RunFacts& facts,
                      std::string* outcome) {
    int result = code;
    auto failed_output = [&](const std::string& message) {
        std::fprintf(stderr, "fleet: %s\n", message.c_str());
        if (result == 0) {
            result = kOutput;
            *outcome = message;
        }
    };
    std::string error, trace;
    // The trace has to be closed before it is read back, or buffered rows could be absent from the
    // text. The two early returns here neither remove the record nor complete it as a replay.
    if (!trace_.close(&error)) {
        failed_output("cannot write the run's record: " + error);
        return result;
    }
    if (!read_file(trace_file_, &trace)) {
        failed_output("cannot read back the run's record " + trace_file_);
        return result;
    }
    const std::string ev = events_text(events);
    // A blessing run is not compared with anything. Its record is removed whether or not the
    // blessing succeeded.
    if (setup_.bless) {
        if (!bless(trace, ev, code)) {
            if (result == 0) {
                result = kOutput;
                *outcome = "the reference could not be written";
            }
        }
        remove_record();
        return result;
    }
    if (!setup_.reference.empty()) {
        Table run;
        std::string why;
        Divergence t, e;
        // A trace that cannot be parsed is turned into a divergence at time 0, so it is reported
        // in the same way as a difference in values.
        if (!parse_csv(trace, &run, &why)) {
            t.found = true;
            t.message = "this run's record cannot be read: " + why;
        } else {
            t = compare_traces(reference_trace_, run, tolerances_);
        }
        e = compare_events(reference_events_, ev, tolerances_);
        Divergence h;
        // Compared only if both sides have a say: a reference with pictures does not fail a run
        // that was never asked to draw any, and a reference without pictures ignores those the run
        // drew.
        if (!reference_huds_.empty() && huds_asked_) h = compare_huds(reference_huds_, huds_, tolerances_);
        else if (!reference_huds_.empty())
            std::printf("the reference's HUD pictures are not compared: this run was not asked for any (--hud)\n");
        if (t.found || e.found || h.found) {
            // Picks the divergence with the smallest time. The comparison is strict, so on a tie
            // the trace comes before the events and the events before the pictures.
            const Divergence* first = nullptr;
            for (const Divergence* d : {&t, &e, &h})
                if (d->found && (!first || d->t < first->t)) first = d;
            const Divergence& earliest = *first;
            std::fprintf(stderr, "fleet: the run differs from its reference %s\n  first divergence: %s\n",
                         setup_.reference.c_str(), earliest.message.c_str());
            // The first divergence has just been printed: 5 differing cells and 2 differing events
            // give "and 6 more differences".
            const int more = t.differing + e.differing + h.differing - 1;
            if (more > 0) std::fprintf(stderr, "  and %d more difference%s\n", more, more == 1 ? "" : "s");
            if (result == 0) {
                result = kMismatch;
                *outcome = "the run differs from its reference: " + earliest.message;
            }
        } else {
            // events_text ends each event with a line break and escapes those inside texts, so
            // counting line breaks counts events.
            std::printf("matches its reference %s (%zu trace rows, %zu events)\n", setup_.reference.c_str(),
                        run.rows.size(), static_cast<size_t>(std::count(ev.begin(), ev.end(), '\n')));
        }
    }
    // Covers a run that failed by itself as well as a mismatch, with or without a reference.
    if (result != 0) {
        if (leave_replay(ev, facts))
            std::fprintf(stderr, "fleet: the failed run's replay: %s (sh %s replays it)\n", setup_.replay.c_str(),
                         path_in(setup_.replay, kReplayCommand).c_str());
    } else {
        remove_record();
    }
    return result;
}

// True means that no write failed, not that a reference was written: a run with a non-zero code is
// refused and still returns true, so finish keeps that code.
bool GoldenRun::bless(const std::string& trace, const std::string& events, int code) {
    if (code != 0) {
        std::fprintf(stderr, "fleet: not blessed: the run ended with exit code %d, and a reference is a run that passed\n",
                     code);
        return true;   // the run's own code says why
    }
    std::string error;
    Table table;
    if (!parse_csv(trace, &table, &error)) {
        std::fprintf(stderr, "fleet: cannot read back the run's record: %s\n", error.c_str());
        return false;
    }
    // The trace is parsed and written anew through csv_text to drop trailing empty fields. The
    // writes stop at the first failure, and files written before it stay.
    if (!write_file(path_in(setup_.reference, kReferenceTrace), csv_text(table), &error) ||
        !write_file(path_in(setup_.reference, kReferenceEvents), events, &error) ||
        (!huds_.empty() && !write_file(path_in(setup_.reference, kReferenceHuds), huds_, &error))) {
        std::fprintf(stderr, "fleet: cannot write the reference: %s\n", error.c_str());
        return false;
    }
    std::printf("blessed: %s\n", setup_.reference.c_str());
    return true;
}

// This run's trace is in the folder already: the record is written there.
bool GoldenRun::leave_replay(const std::string& events, const RunFacts& facts) {
    // Each write depends on ok, so after the first failure the later ones are skipped and error
    // still holds the message of the one that failed.
    const std::string& dir = setup_.replay;
    std::string error;
    bool ok = write_file(path_in(dir, kReferenceEvents), events, &error) &&
              (huds_.empty() || write_file(path_in(dir, kReferenceHuds), huds_, &error));
    if (ok && !setup_.reference.empty()) {
        const std::string ref = path_in(dir, kReplayReference);
        // Written from the texts kept in memory since prepare. Tolerances that came from a
        // separately named file are stored here under the standard name.
        ok = write_file(path_in(ref, kReferenceTrace), reference_trace_text_, &error) &&
             write_file(path_in(ref, kReferenceEvents), reference_events_, &error) &&
             (reference_tolerances_text_.empty() ||
              write_file(path_in(ref, kReferenceTolerances), reference_tolerances_text_, &error)) &&
             (reference_huds_.empty() || write_file(path_in(ref, kReferenceHuds), reference_huds_, &error));
    }
    // The files flown, as they were.
    std::string text;
    // A flown file that cannot be read is left out without failing the replay. The copies keep
    // only the file name, not the folders above it.
    for (const std::string& f : {facts.scenario, facts.script}) {
        if (!ok || f.empty()) continue;
        if (read_file(f, &text))
            ok = write_file((fs::path(dir) / kReplayFiles / fs::path(f).filename()).string(), text, &error);
    }
    // The command, from the folder it ran in.
    std::string command = "#!/bin/sh\n# Replays the run exactly: the same program, folder and arguments.\ncd " +
                          shell_quoted(facts.folder) + " || exit 1\nexec " + shell_quoted(facts.program);
    // Each argument is quoted separately, so blanks and shell characters reach the program
    // unchanged. The cd in front makes relative paths among them resolve as they did in the run,
    // and exec makes the program's exit code that of the script.
    for (const std::string& a : facts.arguments) command += " " + shell_quoted(a);
    command += "\n";
    if (ok) ok = write_file(path_in(dir, kReplayCommand), command, &error);
    // What was flown, by checksum: the modules of the root, the scenario and its script.
    std::string sums = "# FNV-1a 64-bit checksums of the files the run flew; the run's random seed (--seed)\n";
    sums += "seed " + std::to_string(facts.seed) + "\n";
    std::vector<fs::path> files;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop body does not run; the list then has
    // just the scenario and script, if there are any.
    for (fs::directory_iterator it(fs::path(facts.root) / "Modules", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Sorted because directory order is unspecified; two replays can then be compared line by
    // line. The scenario and script are added afterwards and stay at the end.
    std::sort(files.begin(), files.end());
    if (!facts.scenario.empty()) files.push_back(facts.scenario);
    if (!facts.script.empty()) files.push_back(facts.script);
    for (const fs::path& f : files) {
        std::uint64_t h = 0;
        char line[48];
        // Sixteen hex digits with leading zeros, or a word padded to the same width, so the paths
        // line up. A file that cannot be read is listed and does not fail the replay.
        if (checksum(f, &h)) std::snprintf(line, sizeof line, "%016" PRIx64 "  ", h);
        else std::snprintf(line, sizeof line, "%-16s  ", "unreadable");
        sums += line + f.string() + "\n";
    }
    if (ok) ok = write_file(path_in(dir, kReplayChecksums), sums, &error);
    if (!ok) std::fprintf(stderr, "fleet: cannot leave the replay: %s\n", error.c_str());
    return ok;
}

// Works from the inside out, since fs::remove deletes a directory only when it is empty. Errors
// are ignored: many of these files do not exist after a passing run.
void GoldenRun::remove_record() {
    // Only what a record puts there is removed, and the folder when nothing else is left in it.
    std::error_code ec;
    const fs::path dir = setup_.replay;
    for (const char* f : {kReferenceTrace, kReferenceEvents, kReferenceHuds, kReplayCommand, kReplayChecksums})
        fs::remove(dir / f, ec);
    for (const char* f : {kReferenceTrace, kReferenceEvents, kReferenceTolerances, kReferenceHuds})
        fs::remove(dir / kReplayReference / f, ec);
    fs::remove(dir / kReplayReference, ec);   // removes an empty folder only
    // The copies of the flown files are this record's too.
    std::vector<fs::path> copies;
    // The paths are gathered first and deleted afterwards, so the folder does not change while it
    // is being iterated.
    for (fs::directory_iterator it(dir / kReplayFiles, ec), end; !ec && it != end; it.increment(ec))
        copies.push_back(it->path());
    for (const fs::path& f : copies) fs::remove(f, ec);
    fs::remove(dir / kReplayFiles, ec);
    // Comes last and does nothing if the folder still holds a file that is not part of the record.
    fs::remove(dir, ec);
}

}  // namespace fleet::runner
