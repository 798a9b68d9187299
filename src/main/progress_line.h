#pragma once
// One line on a terminal's standard error, rewritten in place, that shows how far the work on
// a file has come once it has taken a while. The functions give the text to write, so that
// the clock and the terminal stay outside them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dump2obj {

using ProgressClock = std::chrono::steady_clock;

// Nothing shows for a file done within this time.
inline constexpr auto progressDelay = std::chrono::seconds(1);
// At most ten updates a second: more would cost time and be no easier to read.
inline constexpr auto progressInterval = std::chrono::milliseconds(100);

struct ProgressLine {
    std::string name;  // the file's path as given
    ProgressClock::time_point start;
    std::size_t columns = 0;  // the terminal's width; 0 when unknown
    ProgressClock::time_point shownAt{};
    std::string shown;  // the text on the line now; empty when there is none
};

// What brings the line up to "dump2obj: NAME: STAGE N%" for done of total at now (for a
// total of 0, unknown, the megabytes done instead): nothing before progressDelay has passed
// since the start, within progressInterval of the last update, or when the text would not
// change. An update starts with a carriage return and covers the whole of the one before.
// NAME's control bytes show escaped, as in a diagnostic. A NAME too long for the terminal shows
// its end alone, after "...". Widths are the columns the
// terminal gives the text (main/display_width.h): two for a wide East Asian character, none for
// a combining mark.
std::string progressUpdate(ProgressLine& line, std::string_view stage, std::uint64_t done,
                           std::uint64_t total, ProgressClock::time_point now);

// What clears the line (spaces over it and a carriage return), so that the next text starts
// clean; nothing when nothing is shown.
std::string progressClear(ProgressLine& line);

}  // namespace dump2obj
