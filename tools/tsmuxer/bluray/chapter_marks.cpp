/*
 * Generates evenly spaced chapter times and maps film times to play items in a single forward
 * pass, which works because the times are sorted first.
 */
#include "bluray/chapter_marks.h"

#include <algorithm>

namespace tsmuxer {

std::vector<int64_t> AutoChapterTimes(int64_t interval, int64_t duration) {
    std::vector<int64_t> times{0};
    if (interval > 0) {
        for (int64_t t = interval; t < duration; t += interval) {
            times.push_back(t);
        }
    }
    return times;
}

std::vector<PlayListMark> PlaceMarks(std::vector<int64_t> times,
                                     const std::vector<PlayItem>& items) {
    std::vector<PlayListMark> marks;
    if (items.empty()) {
        return marks;
    }
    times.push_back(0);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    int64_t itemStart = 0;  // film time where the current item begins
    size_t item = 0;
    for (const int64_t t : times) {
        if (t < 0) {
            continue;
        }
        // An item's end belongs to the next item. With items of 100 and 50 ticks, time 100 skips
        // the first and lands on the second at its in time plus 0; time 150 passes both and ends
        // the loop.
        while (item < items.size() && t >= itemStart + (items[item].out - items[item].in)) {
            itemStart += items[item].out - items[item].in;
            ++item;
        }
        if (item == items.size()) {
            break;
        }
        marks.push_back({int(item), items[item].in + (t - itemStart)});
    }
    return marks;
}

}  // namespace tsmuxer
