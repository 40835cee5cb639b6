// Scenario state lines: one table per class drives both save and load, so a tag can never be
// written without being read.
//
//     frame::StateLine lines[] = {
//         {"LVRS", {frame::Int(louvre_status), frame::Real(louvre_pos)}},
//         ...
//     };
//     frame::SaveStateLines(scn, lines);          // in clbkSaveState, after VESSEL2's lines
//     frame::LoadStateLines(*this, scn, vs, lines); // in clbkLoadStateEx
//
// Integers travel as "%d", reals as "%0.4f", separated by single spaces.
#ifndef FRAME_STATE_H
#define FRAME_STATE_H

#include <cstddef>
#include <initializer_list>

#include "Orbitersdk.h"

namespace frame {

constexpr int kStateBufferSize = 256;
constexpr std::size_t kMaxStateFields = 12;

struct StateField {
    enum Kind { kInt, kReal } kind;
    void* value;
};

inline StateField Int(int& v) { return {StateField::kInt, &v}; }
inline StateField Real(double& v) { return {StateField::kReal, &v}; }

struct StateLine {
    StateLine(const char* tag_, std::initializer_list<StateField> fields_);
    const char* tag;
    StateField fields[kMaxStateFields];
    std::size_t count;
};

// Formats the values of one line the way they are saved. A line that would not fit the
// 256-byte buffer (values far outside their normal range) is written whole all the same, so a
// number is never saved cut short. Returns the text's length.
std::size_t FormatStateValues(const StateLine& line, char* buf, std::size_t size);

// Parses values into the line's fields from `text`, one conversion after the other; the first
// missing or malformed value stops the scan and leaves it and the later fields unchanged. A value
// that is not a finite number (nan, inf, a real too large for a double) or an integer outside
// the int range is malformed. Returns how many fields were set.
std::size_t ParseStateValues(const StateLine& line, const char* text);

// Which line (index into `lines`) a scenario line belongs to: the first tag equal to the line's
// start over the tag's length, ignoring case. Returns n when none matches.
std::size_t MatchStateTag(const char* text, const StateLine* lines, std::size_t n);

void SaveStateLines(FILEHANDLE scn, const StateLine* lines, std::size_t n);
template <std::size_t N>
void SaveStateLines(FILEHANDLE scn, const StateLine (&lines)[N]) {
    SaveStateLines(scn, lines, N);
}

// Reads every line of the vessel's block: own tags into their fields, the rest to the host's
// ParseScenarioLineEx.
void LoadStateLines(const VESSEL& vessel, FILEHANDLE scn, void* status, const StateLine* lines, std::size_t n);
template <std::size_t N>
void LoadStateLines(const VESSEL& vessel, FILEHANDLE scn, void* status, const StateLine (&lines)[N]) {
    LoadStateLines(vessel, scn, status, lines, N);
}

}  // namespace frame

#endif  // FRAME_STATE_H
