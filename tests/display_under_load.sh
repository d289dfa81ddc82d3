#!/usr/bin/env bash
# Runs the window tests (CTest label x11) ROUNDS times in a row on two cores that other work
# keeps busy at the same time: two busy loops and a process that keeps touching 512 MiB, all
# pinned to the same cores as the tests. A window test that waits for time instead of a state
# fails here first. Run it from the repository's root after the test flavour is built:
#   tests/display_under_load.sh [ROUNDS (20)] [CORES (0,1)]
# One run per build tree: the programs' walks use the build's bin folder as their install
# folder, kept to one walk at a time by a lock that holds only within one ctest run. Runs on
# several core sets side by side need clones of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
cores=${2:-0,1}
[ -x build/test/bin/walk_x11_test ] || { echo "build the test flavour first" >&2; exit 2; }
load=()
for _ in 1 2; do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  load+=($!)
done
taskset -c "$cores" /usr/bin/python3 -c '
import time
block = bytearray(512 << 20)
while True:
    for i in range(0, len(block), 4096):
        block[i] = (block[i] + 1) & 255
' &
load+=($!)
trap 'kill "${load[@]}" 2>/dev/null || true' EXIT
failed=0
for round in $(seq 1 "$rounds"); do
  if taskset -c "$cores" ctest --preset test -L x11 -j 2 --output-on-failure \
      --output-log "build/test/Testing/under-load-${cores//,/-}-$round.log" >/dev/null; then
    echo "round $round: passed"
  else
    echo "round $round: FAILED (build/test/Testing/under-load-${cores//,/-}-$round.log)"
    failed=$((failed + 1))
  fi
done
echo "$((rounds - failed)) of $rounds rounds passed"
[ "$failed" = 0 ]
