#!/usr/bin/env bash
# Builds the page into dist/ and the native program into build/ (or the folder given as $1,
# with extra CMake arguments after it). With QM_TARGETS set (names separated by spaces, such as
# "quillmarsh"), only those targets and what they need are built; otherwise everything.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
qm_use_node || { echo "QuillMarsh's page needs $qm_node_needed: run bash scripts/install-deps.sh." >&2; exit 1; }
build_dir=${1:-build}
shift || true

(cd web && npm run --silent build)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for target in ${QM_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build_dir" --parallel "${targets[@]}"
