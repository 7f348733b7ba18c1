// How long the shell takes to answer one request of the embedded page on the native side: the
// key lookup with its fallbacks and the Brotli decompression into a new buffer, for each
// embedded file and for a path that falls back to index.html. Built from the same generated
// table as the application. Usage: quillmarsh_asset_bench [rounds]
#include "app/app_context.h"
#include "shell/assets.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const auto& table = quillmarsh::embedded_asset_table();
    std::vector<std::string> paths;
    for (const auto& entry : table.entries) {
        paths.emplace_back(entry.key);
    }
    paths.emplace_back("/settings");
    std::printf("%-40s %10s %10s %12s\n", "path", "bytes", "stored", "us/request");
    for (const auto& path : paths) {
        std::size_t bytes = 0, stored = 0;
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const auto served = quillmarsh::shell::serve_asset(table, path);
            if (!served) {
                std::fprintf(stderr, "cannot serve %s\n", path.c_str());
                return 1;
            }
            bytes = served->bytes.size();
            stored = table.lookup(served->key)->compressed.size();
        }
        const double micros =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
        std::printf("%-40s %10zu %10zu %12.1f\n", path.c_str(), bytes, stored, micros);
    }
    return 0;
}
