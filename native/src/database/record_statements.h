// A record's INSERT and UPDATE, bound from its field table (database/records.h) in the order in
// which the store's statements (database/statements_sql.h) name the columns; records_test.cpp
// checks that the statements keep that order. Internal to the note store, like statement.h.
//
// An insert binds every field in declared order. An update writes the fields that it may
// change (all but the identifier and the two stamps) in declared order, then the time of the
// update for `updated_at`, then the identifier that selects the row.
#pragma once

#include "database/records.h"
#include "database/statement.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillmarsh {
namespace record_binds {

// The value that a field is bound as, one overload per member type. Texts are referred to; a
// flag becomes 1 or 0, and a tag list its joined text, which lives to the end of the statement
// that binds it.
inline const std::string& bound(const std::string& text) {
    return text;
}
inline const std::optional<std::string>& bound(const std::optional<std::string>& text) {
    return text;
}
inline std::int32_t bound(std::int32_t value) {
    return value;
}
inline std::int64_t bound(std::int64_t value) {
    return value;
}
inline std::int32_t bound(bool flag) {
    return flag ? 1 : 0;
}
inline std::string bound(const std::vector<std::string>& tags) {
    return join_tags(tags);
}

template <typename Record, std::size_t I, typename Kind>
constexpr bool is_kind = std::is_same_v<typename RecordField<Record, I>::kind, Kind>;

// The positions of the fields that an update writes, and of the identifier.
template <typename Record>
constexpr auto updated_fields = [] {
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((n += !is_kind<Record, I, field_kind::Id> && !is_kind<Record, I, field_kind::Stamp>),
             ...);
        }
        (std::make_index_sequence<record_field_count<Record>>{});
        return n;
    }();
    std::array<std::size_t, count> positions{};
    std::size_t next = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((!is_kind<Record, I, field_kind::Id> && !is_kind<Record, I, field_kind::Stamp>
              ? void(positions[next++] = I)
              : void()),
         ...);
    }
    (std::make_index_sequence<record_field_count<Record>>{});
    return positions;
}();

template <typename Record>
constexpr std::size_t id_field = [] {
    std::size_t position = record_field_count<Record>;
    std::size_t ids = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((is_kind<Record, I, field_kind::Id> ? void((position = I, ++ids)) : void()), ...);
    }
    (std::make_index_sequence<record_field_count<Record>>{});
    return ids == 1 ? position : record_field_count<Record>;
}();

} // namespace record_binds

// Prepares `sql`, binds every field of `record` in declared order, and runs it.
template <typename Record>
[[nodiscard]] ErrorOr<void> execute_insert(sqlite3* db, std::string_view sql,
                                           const Record& record) {
    using namespace record_binds;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return execute(db, sql, {BindValue(bound(record.*RecordField<Record, I>::member))...});
    }
    (std::make_index_sequence<record_field_count<Record>>{});
}

// Prepares `sql`, binds the fields that an update writes, `now` and the identifier, and runs it.
template <typename Record>
[[nodiscard]] ErrorOr<void> execute_update(sqlite3* db, std::string_view sql, const Record& record,
                                           std::string_view now) {
    using namespace record_binds;
    constexpr auto& written = updated_fields<Record>;
    constexpr std::size_t id = id_field<Record>;
    static_assert(id < record_field_count<Record>, "an updated record has exactly one identifier");
    return [&]<std::size_t... J>(std::index_sequence<J...>) {
        return execute(db, sql,
                       {BindValue(bound(record.*RecordField<Record, written[J]>::member))...,
                        BindValue(now), BindValue(bound(record.*RecordField<Record, id>::member))});
    }
    (std::make_index_sequence<written.size()>{});
}

} // namespace quillmarsh
