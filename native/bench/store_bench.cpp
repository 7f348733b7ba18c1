// Throughput of the note store's heaviest operations on real files: saving a page (the page
// saves the open page's whole record on every edit), searching every page's full content,
// listing all pages and writing that list as the JSON text of the reply. The search and the
// list also run through the engine's C API directly, with the same statements and no record
// building, as the floor that the store's work adds to.
#include "database/database.h"
#include "database/records.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillmarsh {
namespace {

// A temporary data directory, removed when the benchmark binary ends.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillmarsh-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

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

Database open_or_die(const std::filesystem::path& dir) {
    auto db = Database::open(dir);
    if (db.is_error())
        std::abort();
    return db.release_value();
}

// A store holding `count` pages of about 5 KB each; every 100th mentions "Needle". Seeded
// through one raw transaction (seeding is not what is measured) and kept for the whole run.
struct SeededStore {
    ScratchDir dir;
    std::optional<Database> db;
};

SeededStore& seeded_store(int count) {
    static std::map<int, std::unique_ptr<SeededStore>> stores;
    auto& slot = stores[count];
    if (slot)
        return *slot;
    slot = std::make_unique<SeededStore>();
    slot->db.emplace(open_or_die(slot->dir.path()));

    sqlite3* raw = nullptr;
    sqlite3_open((slot->dir.path() / "quillmarsh.db").c_str(), &raw);
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        raw,
        "INSERT INTO pages (id, title, content, workspace_id, parent_page_id, "
        "position, created_at, updated_at) VALUES (?1, ?2, ?3, NULL, NULL, 0, ?4, ?4)",
        -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const std::string id = "page-" + std::to_string(i);
        const std::string title = "Page " + std::to_string(i);
        std::string content = document_of_size(5 * 1024, i);
        if (i % 100 == 0)
            content.insert(content.size() - 3, " Needle");
        const std::string stamp = "2026-01-01T00:00:00." + std::to_string(100000000 + i) + "+00:00";
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, stamp.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    return *slot;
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

void BM_UpdatePage(benchmark::State& state) {
    ScratchDir dir;
    Database db = open_or_die(dir.path());
    const auto bytes = static_cast<std::size_t>(state.range(0));
    Page page{"p1", "Benchmark", document_of_size(bytes, 1), std::nullopt, std::nullopt, 0, "", ""};
    if (db.create_page(page).is_error())
        std::abort();
    const std::string titles[2] = {"Draft", "Final"};
    std::size_t turn = 0;
    for (auto _ : state) {
        page.title = titles[turn++ % 2];
        auto result = db.update_page(page);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.content->size()));
}
BENCHMARK(BM_UpdatePage)->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_SearchPages(benchmark::State& state) {
    Database& db = *seeded_store(static_cast<int>(state.range(0))).db;
    std::size_t found = 0;
    for (auto _ : state) {
        auto pages = db.search_pages("NEEDLE");
        if (pages.is_error())
            std::abort();
        found = pages.value().size();
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchPages)->Arg(1000)->Unit(benchmark::kMillisecond);
// At 10,000 pages each repetition is one search, so the aggregates are those of single searches.
BENCHMARK(BM_SearchPages)->Arg(10000)->Unit(benchmark::kMillisecond)->Apply(single_searches);

// The first keystroke of a search: one letter that every page holds, so every row is read out
// and built into a record.
void BM_SearchPagesEveryPageMatches(benchmark::State& state) {
    Database& db = *seeded_store(static_cast<int>(state.range(0))).db;
    for (auto _ : state) {
        auto pages = db.search_pages("L");
        if (pages.is_error() || pages.value().size() != static_cast<std::size_t>(state.range(0)))
            std::abort();
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_SearchPagesEveryPageMatches)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same statement and pattern straight through the C API with the engine's own LOWER and
// LIKE, reading each row's columns without copying them out: what the engine alone costs. The
// second argument is the connection's memory-map size in MiB (0: the engine's default, reads
// through the file), set here for this connection alone whatever the process default is.
void BM_SearchPagesRawFloor(benchmark::State& state) {
    SeededStore& store = seeded_store(static_cast<int>(state.range(0)));
    sqlite3* raw = nullptr;
    sqlite3_open_v2((store.dir.path() / "quillmarsh.db").c_str(), &raw, SQLITE_OPEN_READWRITE,
                    nullptr);
    const std::string mmap_size = "PRAGMA mmap_size=" + std::to_string(state.range(1) << 20);
    sqlite3_exec(raw, mmap_size.c_str(), nullptr, nullptr, nullptr);
    const char* sql =
        "SELECT id, title, content, workspace_id, parent_page_id, position, created_at, "
        "updated_at\n"
        "             FROM pages WHERE LOWER(title) LIKE ?1 OR LOWER(content) LIKE ?1 ORDER BY "
        "updated_at DESC";
    std::size_t found = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, "%needle%", -1, SQLITE_STATIC);
        found = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 8; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            ++found;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchPagesRawFloor)->Args({1000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPagesRawFloor)
    ->Args({10000, 0})
    ->Args({10000, 256})
    ->Unit(benchmark::kMillisecond)
    ->Apply(single_searches);

void BM_GetPages(benchmark::State& state) {
    Database& db = *seeded_store(static_cast<int>(state.range(0))).db;
    for (auto _ : state) {
        auto pages = db.get_pages(std::nullopt);
        if (pages.is_error() || pages.value().size() != static_cast<std::size_t>(state.range(0)))
            std::abort();
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_GetPages)->Arg(10000)->Unit(benchmark::kMillisecond);

// Writing the reply of a one-letter search: every page of the store as the JSON text that the
// page receives.
void BM_PagesToJson(benchmark::State& state) {
    Database& db = *seeded_store(static_cast<int>(state.range(0))).db;
    auto pages = db.get_pages(std::nullopt);
    if (pages.is_error())
        std::abort();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string json = to_json(pages.value());
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PagesToJson)->Arg(10000)->Unit(benchmark::kMillisecond);

// The page list's statement straight through the C API, touching every column's text.
void BM_GetPagesRawFloor(benchmark::State& state) {
    SeededStore& store = seeded_store(static_cast<int>(state.range(0)));
    sqlite3* raw = nullptr;
    sqlite3_open_v2((store.dir.path() / "quillmarsh.db").c_str(), &raw, SQLITE_OPEN_READWRITE,
                    nullptr);
    const char* sql = "SELECT id, title, content, workspace_id, parent_page_id, position, "
                      "created_at, updated_at\n"
                      "             FROM pages ORDER BY position";
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < 8; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
}
BENCHMARK(BM_GetPagesRawFloor)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quillmarsh

BENCHMARK_MAIN();
