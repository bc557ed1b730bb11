/*
 * Compares two names from left to right for sorting. Where both have a digit, the whole runs are
 * compared by value, elsewhere single characters without case; the first difference decides.
 */
#include "converter/queue/natural_order.h"

#include <cctype>

namespace korvane {

namespace {

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the runs by value: skip leading zeros, then the longer run is larger, then
            // the first differing digit decides.
            size_t ei = i;
            size_t ej = j;
            while (ei < a.size() && IsDigit(a[ei])) {
                ++ei;
            }
            while (ej < b.size() && IsDigit(b[ej])) {
                ++ej;
            }
            size_t si = i;
            size_t sj = j;
            // Stops before the last digit, so "000" is compared as "0" and never as an empty run.
            while (si + 1 < ei && a[si] == '0') {
                ++si;
            }
            while (sj + 1 < ej && b[sj] == '0') {
                ++sj;
            }
            // Comparing lengths and then digits needs no conversion, so a run too long for an
            // integer type still sorts by value.
            if (ei - si != ej - sj) {
                return ei - si < ej - sj;
            }
            const int order = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (order != 0) {
                return order < 0;
            }
            // Equal values: fewer leading zeros first ("2" before "02").
            if (ei - i != ej - j) {
                return ei - i < ej - j;
            }
            i = ei;
            j = ej;
            continue;
        }
        const char ca = Lower(a[i]);
        const char cb = Lower(b[j]);
        if (ca != cb) {
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        }
        ++i;
        ++j;
    }
    // One name ended first, and it goes first: "film" precedes "film 2".
    if (i < a.size() || j < b.size()) {
        return j < b.size() && i == a.size();
    }
    // Reached by names that differ in case at most: "Film" sorts before "film".
    return a < b;
}

}  // namespace korvane
