// Timestamps in the store's one text form. The fraction is cut to the shortest of 0, 3, 6 or 9
// digits that loses nothing. Byte order stays time order across fraction lengths: where a
// shorter text ends, "+" sorts below every digit that a longer one could have there.
#include "system/clock.h"

#include <cstdio>

namespace quillmarsh {

std::string format_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant) {
    using namespace std::chrono;
    const auto day = floor<days>(instant);
    const year_month_day date(day);
    const hh_mm_ss time(instant - day);
    const auto nanos = time.subseconds().count();

    char buffer[64];
    int length = std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02lld", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<long long>(time.seconds().count()));
    std::string text(buffer, static_cast<std::size_t>(length));
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0)
            length = std::snprintf(buffer, sizeof buffer, ".%03lld",
                                   static_cast<long long>(nanos / 1'000'000));
        else if (nanos % 1'000 == 0)
            length = std::snprintf(buffer, sizeof buffer, ".%06lld",
                                   static_cast<long long>(nanos / 1'000));
        else
            length = std::snprintf(buffer, sizeof buffer, ".%09lld", static_cast<long long>(nanos));
        text.append(buffer, static_cast<std::size_t>(length));
    }
    text += "+00:00";
    return text;
}

std::string now_rfc3339() {
    return format_rfc3339(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

} // namespace quillmarsh
