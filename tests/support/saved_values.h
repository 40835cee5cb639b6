// A look through a saved scenario for values that are no finite numbers, shared by the soak
// and the fuzz targets (header only: neither links the test support library).
#ifndef FLEET_SAVED_VALUES_H
#define FLEET_SAVED_VALUES_H

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

// The first line of a vessel's block in `saved` that holds a word reading whole as a number
// that is not finite (nan, inf), or "" when there is none. The description is text, never
// looked at (it may hold anything, a "BEGIN_SHIPS" line too).
inline std::string FirstNonFiniteLine(const std::string& saved) {
    std::istringstream in(saved);
    std::string line;
    bool desc = false, ships = false, block = false;
    while (std::getline(in, line)) {
        if (desc) {
            desc = line != "END_DESC";
        } else if (!ships) {
            desc = line == "BEGIN_DESC";
            ships = line == "BEGIN_SHIPS";
        } else if (line == "END_SHIPS") {
            ships = false;
        } else if (!block) {
            block = true;   // the Name:Class line
        } else if (line == "END") {
            block = false;
        } else {
            std::istringstream words(line);
            std::string w;
            while (words >> w) {
                char* end = nullptr;
                const double d = std::strtod(w.c_str(), &end);
                if (end != w.c_str() && *end == '\0' && !std::isfinite(d)) return line;
            }
        }
    }
    return "";
}

#endif  // FLEET_SAVED_VALUES_H
