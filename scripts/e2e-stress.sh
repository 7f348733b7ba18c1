#!/usr/bin/env bash
# Runs the whole browser end-to-end suite several times back to back while stress-ng keeps six
# CPUs busy, and prints one line per run and the count of failed runs. A test that depends on
# the machine's speed shows up here. Needs a build (bash scripts/build.sh build) and stress-ng.
#
#   bash scripts/e2e-stress.sh [RUNS]     (default 10)
# Each run's output is kept in artifacts/e2e-stress/run-N.log. Exit status 0 only when every
# run passed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh
qm_use_node || { echo "QuillMarsh's page needs $qm_node_needed: run bash scripts/install-deps.sh." >&2; exit 1; }

runs="${1:-10}"
command -v stress-ng >/dev/null || { echo "e2e-stress: stress-ng is not installed" >&2; exit 2; }
logs=artifacts/e2e-stress
mkdir -p "$logs"

stress-ng --cpu 6 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
trap 'exit 130' INT TERM

failed=0
for ((run = 1; run <= runs; run++)); do
  start=$SECONDS
  if (cd web && npm run --silent e2e) >"$logs/run-$run.log" 2>&1; then
    result=pass
  else
    result=FAIL
    failed=$((failed + 1))
  fi
  tests=$(sed 's/\x1b\[[0-9;]*m//g' "$logs/run-$run.log" | grep -E '^ +Tests ' | tail -n 1 | sed 's/^ *//')
  printf 'run %2d/%d: %s (%ds) %s\n' "$run" "$runs" "$result" $((SECONDS - start)) "$tests"
done
echo "$failed of $runs runs failed (load: stress-ng --cpu 6)"
[ "$failed" -eq 0 ]
