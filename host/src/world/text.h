// Text the host reads and shows: warnings about files and lines, the event log, and the word and
// number parsing that cfg and scenario lines share.
#ifndef FLEET_HOST_WORLD_TEXT_H
#define FLEET_HOST_WORLD_TEXT_H

#include <cstddef>
#include <string>

#include "fleet/model.h"

namespace fleet {
namespace detail {

// A warning about a line of a file. The text is shown as it is safe on a terminal (control
// bytes as \xNN, cut after a few hundred characters), and after kMaxWarningsPerFile warnings
// about one file the rest are only counted: EndWarnings(file) adds one line with that count.
constexpr long kMaxWarningsPerFile = 50;
void Warn(const std::string& file, int line, const std::string& text);
// A change of oapiDebugString's text since it was last looked at is an event in the log.
void NoteDebugString();
void BeginWarnings(const std::string& file);
void EndWarnings(const std::string& file);
std::string Printable(const std::string& text, std::size_t max_bytes = 300);
void Log(Event::Kind kind, const std::string& text);

std::string Trim(const std::string& s);           // without blanks at either end
std::string StripComment(const std::string& s);   // up to the first ';'
std::string Lower(std::string s);
// The first word of a line and the rest after it.
std::string FirstWord(const std::string& s, std::string* rest = nullptr);
// n finite numbers, blank-separated, from the start of the text.
bool ParseDoubles(const std::string& text, double* out, int n);
// How many blank-separated words a text holds: a value list with more than its reader takes is
// used as far as it goes and warned about.
std::size_t CountWords(const std::string& text);

// printf onto the end of a string, of any length.
#if defined(__MINGW32__)
// MinGW checks "printf" formats as Microsoft's; the C++ library's vsnprintf there is the C99 one.
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
#elif defined(__GNUC__) || defined(__clang__)
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
#else
void AppendF(std::string& out, const char* fmt, ...);   // MSVC checks no formats
#endif

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_TEXT_H
