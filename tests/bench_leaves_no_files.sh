#!/bin/sh
# A benchmark program removes the diary logs it generated when it ends: run
# one briefly in a folder of its own, which must then be empty.
set -u
benchmark="$1"
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench-check-XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
TMPDIR="$folder" "$benchmark" --benchmark_filter='BM_SaveVsTinyXml/1000/' --benchmark_min_time=0.01 >/dev/null || {
    echo "the benchmark failed" >&2
    exit 1
}
left=$(ls -A "$folder")
if [ -n "$left" ]; then
    echo "the benchmark left behind: $left" >&2
    exit 1
fi
