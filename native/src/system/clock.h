// The timestamp text of every record's `created_at` and `updated_at`.
//
// Timestamps are RFC 3339 texts in UTC with the numeric offset "+00:00" (never "Z") and a
// fraction of 0, 3, 6 or 9 digits, the shortest that states the instant exactly. For the clock's
// own instants, byte order of these texts is time order, which page search relies on.
#pragma once

#include <chrono>
#include <string>

namespace quillmarsh {

// The current time, for example "2026-12-16T06:14:19.123456789+00:00".
[[nodiscard]] std::string now_rfc3339();

// The given instant in the same form; `now_rfc3339` is this applied to the system clock.
[[nodiscard]] std::string format_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant);

} // namespace quillmarsh
