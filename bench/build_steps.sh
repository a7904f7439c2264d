#!/usr/bin/env bash
# How much a first `make run` builds against a first `make test`: the committed tree, as a fresh
# clone has it, configured into a scratch build folder the way the Makefile configures, and the
# steps of the demo's target (quor_demo) and of the whole build counted from ninja's plan (the
# commands a build from nothing runs; nothing is built). The fuzz build counts as the outer
# build's steps that run it; its own steps come on top. Reports only; asserts nothing.
#   bench/build_steps.sh [build-dir]     (the build folder is not used: the count is a fresh one)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$top" archive --format=tar HEAD | tar -x -C "$work" --one-top-level=src
if ! cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$work/configure.log" 2>&1; then
  echo "build_steps: the fresh tree does not configure" >&2
  tail -20 "$work/configure.log" >&2
  exit 1
fi
steps() { ninja -C "$work/build" -t commands "$@" | wc -l; }
run_steps=$(steps quor_demo)
all_steps=$(steps all)
fuzz_steps=$(steps quor_fuzzers 2>/dev/null || echo 0)
echo "build steps of a fresh clone (ninja's plan for the committed tree)"
awk -v r="$run_steps" -v a="$all_steps" -v f="$fuzz_steps" 'BEGIN {
  printf "  make run (quor_demo: quor-duzidudi, ZEPPS, quor-e2e-peers): %d steps\n", r
  printf "  make test / make bench (everything): %d steps, of which %d lead to the fuzz build\n", a, f
  printf "  make run builds %.2f of the whole build'"'"'s steps (goal: only the demo'"'"'s programs)\n", r / a
}'
