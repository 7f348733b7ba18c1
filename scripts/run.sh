#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds QuillMarsh (only what the app needs: the page and the
# program, no tests or benchmarks) and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "QuillMarsh opens a window, but no display is set (neither DISPLAY nor WAYLAND_DISPLAY)." >&2
  echo "Run it in a desktop session, or under a virtual X server (for example xvfb-run, from" >&2
  echo "Debian's xvfb package: xvfb-run bash scripts/run.sh)." >&2
  exit 1
fi
bash scripts/install-deps.sh
source scripts/node-env.sh
qm_use_node || { echo "QuillMarsh's page needs $qm_node_needed: run bash scripts/install-deps.sh." >&2; exit 1; }
QM_TARGETS=quillmarsh bash scripts/build.sh build
exec ./build/native/src/main/quillmarsh "$@"
