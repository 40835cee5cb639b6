// Module services: the library hook's InitLib, dates as numbers, the log.
#include "api/self.h"

#include <cstdio>
#include <cstring>

#include "world/text.h"

void InitLib(HINSTANCE hModule) { W().initlib.push_back(hModule); }

// "Mmm dd yyyy" -> (year % 100)·10000 + month·100 + day; 0 when the text is not a date.
int Date2Int(const char* date) {
    ++W().date2int_calls;
    if (!date) return 0;
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char mon[4] = {0};
    int day = 0, year = 0;
    if (std::sscanf(date, "%3s %d %d", mon, &day, &year) != 3) return 0;
    for (int m = 0; m < 12; ++m)
        if (_stricmp(mon, kMonths[m]) == 0) return (year % 100) * 10000 + (m + 1) * 100 + day;
    return 0;
}

void oapiWriteLog(const char* line) {
    if (line) Log(Event::kLog, line);
}

// The generator is splitmix64: each call moves the state by a fixed odd step and mixes it; the
// top 53 bits make a double in [0, 1).
double oapiRand() {
    constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15ull;
    constexpr double kUnit = 1.0 / 9007199254740992.0;   // 2^-53
    std::uint64_t z = (W().rand_state += kStep);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * kUnit;
}

// The module may write up to the buffer's size less its terminating zero.
char* oapiDebugString() { return W().debug_string.data(); }
