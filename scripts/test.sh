#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: the native tests
# (also under AddressSanitizer + UndefinedBehaviorSanitizer), the page's unit tests, and the
# browser and real-window end-to-end tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/node-env.sh
qm_use_node || { echo "QuillMarsh's page needs $qm_node_needed: run bash scripts/install-deps.sh." >&2; exit 1; }
jobs=$(nproc)

echo "== formatting: clang-format (native) and prettier (page)"
git ls-files -z 'native/*.cpp' 'native/*.h' | xargs -0 clang-format-14 --dry-run --Werror
(cd web && npx prettier --check --log-level warn .)

echo "== page: type check and unit tests"
(cd web && npm run --silent typecheck && npx vitest run)

echo "== native: build and tests"
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== native: tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON \
  -DQM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize --parallel
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L 'core|shell|tools'

echo "== native: fuzz the command dispatcher for 30 s (clang, libFuzzer + sanitizers)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQM_BUILD_FUZZERS=ON -DQM_SANITIZE=ON -DQM_BUILD_SHELL=OFF -DQM_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --parallel --target dispatch_fuzzer
fuzz_corpus=$(mktemp -d)
cp native/fuzz/corpus/* "$fuzz_corpus"/
fuzz_log=$(mktemp)
if ! build-fuzz/native/fuzz/dispatch_fuzzer -max_total_time=30 -print_final_stats=1 "$fuzz_corpus" >"$fuzz_log" 2>&1; then
  cat "$fuzz_log"
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$fuzz_log" || tail -n 3 "$fuzz_log"
rm -rf "$fuzz_corpus" "$fuzz_log"

echo "== page: browser end-to-end tests"
(cd web && npm run --silent e2e)
