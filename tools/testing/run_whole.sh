#!/usr/bin/env bash
# Runs every test program of a build whole, through its own gtest runner, as a developer runs one
# (`build/bin/skin_tests --gtest_filter=...`). ctest starts each case as a process of its own, so
# state that one case leaves in the process for the next is only seen here.
#
#   tools/testing/run_whole.sh [BUILD_DIR] [JOBS]
#
# BUILD_DIR defaults to build/ beside this repository's root, JOBS to the number of processors.
# The programs are the ones ctest knows (every test program registers its cases with ctest).
# Each runs in a fresh temporary folder of its own (TMPDIR), removed afterwards. Prints one line
# per program and the output of those that failed; exits 1 when any failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
jobs="${2:-$(nproc 2>/dev/null || echo 2)}"

# Each gtest program once, with the folder ctest runs it in ("PROGRAM DIR" per line).
programs=$(cd "$build" && ctest --show-only=json-v1 | python3 -c '
import json, sys
seen = {}
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command") or []
    if len(command) < 2 or not command[1].startswith("--gtest_filter="):
        continue
    folder = next((p["value"] for p in test.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), "")
    seen.setdefault(command[0], folder)
for program, folder in seen.items():
    print(program, folder or ".")
')
if [ -z "$programs" ]; then
  echo "run_whole: ctest lists no test programs in $build" >&2
  exit 1
fi

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

run_one() {
  local program="$1" folder="$2" results="$3"
  local name tmp rc
  name="$(basename "$program")"
  tmp="$(mktemp -d)"
  # Some tests need a folder other users can enter (a device that cannot be written).
  chmod 755 "$tmp"
  rc=0
  (cd "$folder" && TMPDIR="$tmp" "$program" >"$results/$name.log" 2>&1) || rc=$?
  rm -rf "$tmp"
  echo "$rc" >"$results/$name.rc"
}
export -f run_one

start=$SECONDS
printf '%s\n' "$programs" | xargs -P "$jobs" -L 1 bash -c 'run_one "$2" "$3" "$1"' _ "$results"

failed=0
count=0
while read -r program folder; do
  count=$((count + 1))
  name="$(basename "$program")"
  rc="$(cat "$results/$name.rc" 2>/dev/null || echo missing)"
  cases="$(grep -Eo '^\[  PASSED  \] [0-9]+' "$results/$name.log" | grep -Eo '[0-9]+$' || echo 0)"
  if [ "$rc" = "0" ]; then
    echo "run whole: $name passed ($cases cases)"
  else
    failed=$((failed + 1))
    echo "run whole: $name FAILED (exit $rc)"
    grep -E '^\[  FAILED  \]' "$results/$name.log" | sort -u || tail -n 40 "$results/$name.log"
  fi
done <<<"$programs"
echo "run whole: $count programs, $failed failed, $((SECONDS - start)) s"
[ "$failed" -eq 0 ]
