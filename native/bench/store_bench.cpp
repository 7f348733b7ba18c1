// Throughput of the note store's heaviest operations on real files: saving a page (the page
// saves the open page's whole record on every edit), searching every page's full content,
// listing all pages and writing that list as the JSON text of the reply. The search and the
// list also run through the engine's C API directly, with the store's own statements
// (database/statements_sql.h) and no record building, as the floor that the store's work adds to.
//
// Every benchmark checks what it timed: a failed step (seeding, opening, preparing, a step of a
// statement, an operation of the store) or a wrong count (pages found or listed, rows read,
// bytes written or stored) ends that benchmark with the reason as its error, and the binary then
// exits with status 1, so that a broken statement never passes for a fast one.
#include "database/database.h"
#include "database/records.h"
#include "database/statements_sql.h"
#include "raw_engine.h"
#include "system/error.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmarsh {
namespace {

using namespace bench;

bool g_failed = false;

// Ends the running benchmark with `reason` as its error (inside the timed loop, the caller then
// breaks out of it); the binary's exit status says that one failed.
void fail(benchmark::State& state, const std::string& reason) {
    g_failed = true;
    state.SkipWithError(reason.c_str());
}

// A temporary data directory, removed when its owner goes.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmarsh-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("store_bench: cannot make a scratch directory");
            std::abort();
        }
        m_path = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path db_file() const { return m_path / kDatabaseFileName; }

private:
    std::filesystem::path m_path;
};

// An editor document of about `bytes` bytes, as the page stores it.
std::string document_of_size(std::size_t bytes, int seed) {
    std::string doc = R"({"type":"doc","content":[)";
    const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do ";
    int paragraph = 0;
    while (doc.size() + 64 < bytes) {
        if (paragraph++ > 0)
            doc += ',';
        doc += R"({"type":"paragraph","content":[{"type":"text","text":")";
        doc += "note " + std::to_string(seed) + " " + std::to_string(paragraph) + " ";
        for (int i = 0; i < 4; ++i)
            doc += words;
        doc += R"("}]})";
    }
    doc += "]}";
    return doc;
}

// The floor: runs the query `sql` once, with `pattern` bound to ?1 when there is one, and
// touches every column's text of every row without copying it out. Gives the number of rows.
ErrorOr<std::size_t> run_floor_query(sqlite3* db, std::string_view sql, const char* pattern) {
    QM_TRY_ASSIGN(RawStatement statement, prepare(db, sql));
    sqlite3_stmt* const query = statement.get();
    if (pattern != nullptr)
        QM_TRY(
            check(db, sqlite3_bind_text(query, 1, pattern, -1, SQLITE_STATIC), SQLITE_OK, "bind"));
    if (const int columns = sqlite3_column_count(query); columns != 8)
        return Error::refusal("the page query gives " + std::to_string(columns) +
                              " columns, not 8");
    std::size_t rows = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        for (int column = 0; column < 8; ++column)
            benchmark::DoNotOptimize(sqlite3_column_text(query, column));
        ++rows;
    }
    QM_TRY(check(db, rc, SQLITE_DONE, "step"));
    return rows;
}

// ---- the stores ---------------------------------------------------------------------------

// Every 100th seeded page mentions "Needle".
constexpr int kNeedleEvery = 100;

std::size_t needle_pages(int count) {
    return static_cast<std::size_t>((count + kNeedleEvery - 1) / kNeedleEvery);
}

// Writes `count` pages of about 5 KB each through the store's own INSERT in one transaction.
ErrorOr<void> seed_pages(const std::filesystem::path& file, int count) {
    QM_TRY_ASSIGN(RawDb raw, open_raw(file));
    sqlite3* const db = raw.get();
    QM_TRY(execute(db, "BEGIN"));
    QM_TRY_ASSIGN(RawStatement statement, prepare(db, kInsertPageSql));
    sqlite3_stmt* const insert = statement.get();
    for (int i = 0; i < count; ++i) {
        const std::string id = "page-" + std::to_string(i);
        const std::string title = "Page " + std::to_string(i);
        std::string content = document_of_size(5 * 1024, i);
        if (i % kNeedleEvery == 0)
            content.insert(content.size() - 3, " Needle");
        const std::string stamp = "2026-01-01T00:00:00." + std::to_string(100000000 + i) + "+00:00";
        const int binds[] = {
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT),
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT),
            sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT),
            sqlite3_bind_null(insert, 4),
            sqlite3_bind_null(insert, 5),
            sqlite3_bind_int(insert, 6, 0),
            sqlite3_bind_text(insert, 7, stamp.c_str(), -1, SQLITE_TRANSIENT),
            sqlite3_bind_text(insert, 8, stamp.c_str(), -1, SQLITE_TRANSIENT),
        };
        for (const int rc : binds)
            QM_TRY(check(db, rc, SQLITE_OK, "bind"));
        QM_TRY(check(db, sqlite3_step(insert), SQLITE_DONE, "insert " + id));
        if (sqlite3_changes(db) != 1)
            return Error::refusal("insert " + id + " wrote no row");
        QM_TRY(check(db, sqlite3_reset(insert), SQLITE_OK, "reset"));
    }
    return execute(db, "COMMIT");
}

// A store holding `count` seeded pages, opened by the store itself before the seeding (which
// is not what is measured) and kept for the whole run.
struct SeededStore {
    ScratchDir dir;
    std::optional<Database> db;
};

ErrorOr<SeededStore*> seeded_store(int count) {
    static std::map<int, std::unique_ptr<SeededStore>> stores;
    auto& slot = stores[count];
    if (!slot) {
        auto store = std::make_unique<SeededStore>();
        QM_TRY_ASSIGN(Database db, Database::open(store->dir.path()));
        store->db.emplace(std::move(db));
        if (auto seeded = seed_pages(store->dir.db_file(), count); seeded.is_error())
            return Error::refusal("seeding " + std::to_string(count) +
                                  " pages: " + seeded.error().message());
        slot = std::move(store);
    }
    return slot.get();
}

// A raw connection to a seeded store, with the memory-map size `mmap_mib` (0: the engine's
// default, reads through the file) for this connection alone, or without one the process's
// default (which the store's first open sets).
ErrorOr<RawDb> raw_connection(int count, std::optional<std::int64_t> mmap_mib) {
    QM_TRY_ASSIGN(SeededStore * store, seeded_store(count));
    QM_TRY_ASSIGN(RawDb raw, open_raw(store->dir.db_file()));
    if (mmap_mib)
        QM_TRY(set_mmap_size(raw.get(), *mmap_mib << 20));
    return raw;
}

std::string count_error(std::string_view what, std::size_t got, std::size_t wanted) {
    return std::string(what) + " gave " + std::to_string(got) + ", not " + std::to_string(wanted);
}

// The 95th percentile of the repetitions (nearest rank).
double p95(const std::vector<double>& samples) {
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// Forty repetitions of one iteration each, reported as mean, median, stddev and p95.
void single_searches(benchmark::internal::Benchmark* bench) {
    bench->Iterations(1)
        ->Repetitions(40)
        ->ComputeStatistics("p95", p95)
        ->ReportAggregatesOnly(true);
}

// ---- the benchmarks -----------------------------------------------------------------------

void BM_UpdatePage(benchmark::State& state) {
    ScratchDir dir;
    auto opened = Database::open(dir.path());
    if (opened.is_error())
        return fail(state, opened.error().message());
    Database db = opened.release_value();
    const auto bytes = static_cast<std::size_t>(state.range(0));
    Page page{"p1", "Benchmark", document_of_size(bytes, 1), std::nullopt, std::nullopt, 0, "", ""};
    if (auto created = db.create_page(page); created.is_error())
        return fail(state, created.error().message());
    const std::string titles[2] = {"Draft", "Final"};
    std::size_t turn = 0;
    for (auto _ : state) {
        page.title = titles[turn++ % 2];
        if (auto result = db.update_page(page); result.is_error()) {
            fail(state, result.error().message());
            break;
        }
    }
    if (state.error_occurred())
        return;
    // The row holds what the last save wrote.
    auto stored = db.get_page(page.id);
    if (stored.is_error())
        return fail(state, stored.error().message());
    if (!stored.value() || stored.value()->title != page.title ||
        stored.value()->content != page.content)
        return fail(state, "the stored row does not hold the last saved title and content");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.content->size()));
}
BENCHMARK(BM_UpdatePage)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// Times `search_pages(query)` on a seeded store of state.range(0) pages, each search expected to
// find `wanted` pages.
void time_search(benchmark::State& state, std::string_view query, std::size_t wanted) {
    auto store = seeded_store(static_cast<int>(state.range(0)));
    if (store.is_error())
        return fail(state, store.error().message());
    Database& db = *store.value()->db;
    for (auto _ : state) {
        auto pages = db.search_pages(query);
        if (pages.is_error()) {
            fail(state, pages.error().message());
            break;
        }
        if (pages.value().size() != wanted) {
            fail(state, count_error("search_pages(" + std::string(query) + ")",
                                    pages.value().size(), wanted));
            break;
        }
        benchmark::DoNotOptimize(pages);
    }
    state.counters["found"] = static_cast<double>(wanted);
}

void BM_SearchPages(benchmark::State& state) {
    time_search(state, "NEEDLE", needle_pages(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SearchPages)->Arg(1000)->Unit(benchmark::kMillisecond);
// At 10,000 pages each repetition is one search, so the aggregates are those of single searches.
BENCHMARK(BM_SearchPages)->Arg(10000)->Unit(benchmark::kMillisecond)->Apply(single_searches);

// The first keystroke of a search: one letter that every page holds, so every row is read out
// and built into a record.
void BM_SearchPagesEveryPageMatches(benchmark::State& state) {
    time_search(state, "L", static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_SearchPagesEveryPageMatches)->Arg(10000)->Unit(benchmark::kMillisecond);

// Times the floor of `sql` on a seeded store of state.range(0) pages, over a connection with
// the memory map `mmap_mib`, each run expected to read `wanted` rows.
void time_floor(benchmark::State& state, std::optional<std::int64_t> mmap_mib, std::string_view sql,
                const char* pattern, std::size_t wanted) {
    auto raw = raw_connection(static_cast<int>(state.range(0)), mmap_mib);
    if (raw.is_error())
        return fail(state, raw.error().message());
    for (auto _ : state) {
        auto rows = run_floor_query(raw.value().get(), sql, pattern);
        if (rows.is_error()) {
            fail(state, rows.error().message());
            break;
        }
        if (rows.value() != wanted) {
            fail(state, count_error("the floor's query", rows.value(), wanted));
            break;
        }
    }
    state.counters["found"] = static_cast<double>(wanted);
}

// The search's statement and pattern straight through the C API with the engine's own LOWER
// and LIKE, reading each row's columns without copying them out: what the engine alone costs.
// The second argument is the connection's memory-map size in MiB (0: the engine's default,
// reads through the file), set here for this connection alone whatever the process default is.
void BM_SearchPagesRawFloor(benchmark::State& state) {
    time_floor(state, state.range(1), kSearchPagesSql, "%needle%",
               needle_pages(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SearchPagesRawFloor)->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPagesRawFloor)
    ->Args({10000, 0})
    ->Args({10000, 256})
    ->Unit(benchmark::kMillisecond)
    ->Apply(single_searches);

void BM_GetPages(benchmark::State& state) {
    auto store = seeded_store(static_cast<int>(state.range(0)));
    if (store.is_error())
        return fail(state, store.error().message());
    Database& db = *store.value()->db;
    const auto wanted = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto pages = db.get_pages(std::nullopt);
        if (pages.is_error()) {
            fail(state, pages.error().message());
            break;
        }
        if (pages.value().size() != wanted) {
            fail(state, count_error("get_pages", pages.value().size(), wanted));
            break;
        }
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_GetPages)->Arg(10000)->Unit(benchmark::kMillisecond);

// Whether `json` reads as the list of `pages`: one object per page, in order, each starting
// with its id, and at least every title and content's bytes.
bool is_list_of(const std::string& json, const std::vector<Page>& pages) {
    if (json.size() < 2 || json.front() != '[' || json.back() != ']')
        return false;
    std::size_t at = 1;
    std::size_t least = 2;
    for (const Page& page : pages) {
        const std::string start = "{\"id\":\"" + page.id + "\"";
        if (json.compare(at, start.size(), start) != 0)
            return false;
        least += page.title.size() + (page.content ? page.content->size() : 0);
        at = json.find("},{\"id\":", at);
        at = at == std::string::npos ? json.size() : at + 2;
    }
    return at == json.size() && json.size() >= least;
}

// Writing the reply of a one-letter search: every page of the store as the JSON text that the
// page receives.
void BM_PagesToJson(benchmark::State& state) {
    auto store = seeded_store(static_cast<int>(state.range(0)));
    if (store.is_error())
        return fail(state, store.error().message());
    auto pages = store.value()->db->get_pages(std::nullopt);
    if (pages.is_error())
        return fail(state, pages.error().message());
    if (pages.value().size() != static_cast<std::size_t>(state.range(0)))
        return fail(state, count_error("get_pages", pages.value().size(),
                                       static_cast<std::size_t>(state.range(0))));
    // What every timed run must write, byte for byte in length.
    const std::string first = to_json(pages.value());
    if (!is_list_of(first, pages.value()))
        return fail(state, "to_json does not write the list of the pages");
    for (auto _ : state) {
        std::string json = to_json(pages.value());
        if (json.size() != first.size()) {
            fail(state, count_error("to_json's bytes", json.size(), first.size()));
            break;
        }
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * first.size()));
}
BENCHMARK(BM_PagesToJson)->Arg(10000)->Unit(benchmark::kMillisecond);

// The page list's statement straight through the C API, touching every column's text.
void BM_GetPagesRawFloor(benchmark::State& state) {
    time_floor(state, std::nullopt, kSelectAllPagesSql, nullptr,
               static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_GetPagesRawFloor)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillmarsh

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (quillmarsh::g_failed) {
        std::fputs("store_bench: a benchmark failed (its ERROR OCCURRED line says why)\n", stderr);
        return 1;
    }
    return 0;
}
