#!/usr/bin/env bash
# Fuzzes the fuzz flavour's targets side by side, one process (one core) each, each over a copy
# of its seed corpus, and prints a Markdown table: executions, executions a second, coverage
# (cov: and ft: of libFuzzer's last status line), peak memory and the result. A finding's
# input and the target's log stay in the output folder.
#
#   fuzz/campaign.sh [-j parallel] [-t seconds] [-o folder] [target ...]
#
# Defaults: 3 at a time, 300 s each, build/fuzz/campaign, every build/fuzz/bin/fuzz_*. Build
# the flavour first (cmake --preset fuzz && cmake --build --preset fuzz).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
PARALLEL=3
SECONDS_EACH=300
OUT="$ROOT/build/fuzz/campaign"
while getopts "j:t:o:" opt; do
  case $opt in
    j) PARALLEL=$OPTARG ;;
    t) SECONDS_EACH=$OPTARG ;;
    o) OUT=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$ROOT"/build/fuzz/bin/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi
mkdir -p "$OUT"

# One target: fuzz it, then write its table row to $OUT/<name>/row.
fuzz_one() {
  local name=$1 dir="$OUT/$1" work
  rm -rf "$dir" && mkdir -p "$dir"
  work=$(mktemp -d)
  [ -d "$ROOT/fuzz/corpus/$name" ] && cp -r "$ROOT/fuzz/corpus/$name"/. "$work"/
  "$ROOT/build/fuzz/bin/fuzz_$name" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/" "$work" >"$dir/log" 2>&1
  local rc=$?
  rm -rf "$work"
  local stat runs eps rss last cov ft result
  stat() { grep -m1 "^stat::$1:" "$dir/log" | awk '{print $2}'; }
  runs=$(stat number_of_executed_units)
  eps=$(stat average_exec_per_sec)
  rss=$(stat peak_rss_mb)
  last=$(grep -E '^#[0-9]+' "$dir/log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  if ((rc == 0)); then
    result=clean
  else
    result="exit $rc: $(grep -m1 -oE 'ERROR: [A-Za-z]+: [^ ]+( [^ ]+)?|deadly signal|out-of-memory' \
      "$dir/log" | head -1), $(cd "$dir" && ls | grep -vE '^(log|row)$' | head -1)"
  fi
  printf '| %s | %s | %s | %s | %s | %s MB | %s |\n' "$name" "${runs:-?}" "${eps:-?}" \
    "${cov:-?}" "${ft:-?}" "${rss:-?}" "$result" >"$dir/row"
  cat "$dir/row"
}
export -f fuzz_one
export ROOT OUT SECONDS_EACH

echo "| target | executions | exec/s | cov | ft | peak RSS | result |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${targets[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'fuzz_one "$1"' _ {}
