#!/usr/bin/env bash
# Start-up benchmark of the editor against a bare Qt window with the same
# controls; see bench/startup/startup-bench.sh for what is measured.
# Build first (scripts/build.sh), then:
#   scripts/bench-startup.sh [-n RUNS] [--check] [PROGRAM [BASELINE]]
# PROGRAM and BASELINE default to build/vantreo and
# build/vantreo-startup-baseline (paths relative to the project root).
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash bench/startup/startup-bench.sh "$@"
