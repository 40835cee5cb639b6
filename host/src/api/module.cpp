// Module services: the library hook's InitLib, dates as numbers, the log.
#include "api/self.h"

#include <cstdio>
#include <strings.h>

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
        if (strcasecmp(mon, kMonths[m]) == 0) return (year % 100) * 10000 + (m + 1) * 100 + day;
    return 0;
}

void oapiWriteLog(const char* line) {
    if (line) Log(Event::kLog, line);
}
