#!/usr/bin/env bash
# Fuzzes the three file readers with libFuzzer, each for a bounded time, and
# then the song writer (fuzz_song) on the SMF reader's corpus.
#
#   scripts/fuzz.sh [SECONDS-PER-READER]     (default 60)
#
# Builds fuzz/ with clang into build-fuzz/, writes seed files made by our own
# writers, then runs fuzz_smf, fuzz_prt, fuzz_syx and fuzz_song one after the
# other.
# The corpus grows in build-fuzz/corpus/KIND between runs. A crash or hang
# leaves its input as build-fuzz/artifacts/KIND/crash-* (or timeout-*, oom-*)
# and makes the script fail; turn each such input into a test case in
# tests/core/ReaderTest.cpp (tests/core/SongTest.cpp for fuzz_song). Needs clang and libFuzzer (scripts/deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)"

status=0
for kind in smf prt syx song; do
  corpus="build-fuzz/corpus/$kind"
  seeds="build-fuzz/seeds/$kind"
  artifacts="build-fuzz/artifacts/$kind/"
  mkdir -p "$corpus" "$seeds" "$artifacts"
done
build-fuzz/fuzz_seeds build-fuzz/seeds

for kind in smf prt syx; do
  echo "== fuzz_$kind for ${seconds}s"
  # -timeout: one input taking over 5 s counts as a hang; -rss_limit_mb: a
  # reader that allocates from a length field shows as out-of-memory.
  if ! build-fuzz/fuzz_"$kind" "build-fuzz/corpus/$kind" "build-fuzz/seeds/$kind" \
      -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -max_len=4096 \
      -artifact_prefix="build-fuzz/artifacts/$kind/" -print_final_stats=1 2>"build-fuzz/fuzz_$kind.log"; then
    echo "fuzz_$kind FAILED: see build-fuzz/fuzz_$kind.log and build-fuzz/artifacts/$kind/" >&2
    status=1
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "build-fuzz/fuzz_$kind.log" || true
done

# The song writer reads what the SMF reader reads: its new inputs go to its
# own corpus, the reader's corpus and seeds (and the songs) are read as well.
echo "== fuzz_song for ${seconds}s"
if ! build-fuzz/fuzz_song build-fuzz/corpus/song build-fuzz/seeds/song build-fuzz/corpus/smf build-fuzz/seeds/smf \
    -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -max_len=4096 \
    -artifact_prefix="build-fuzz/artifacts/song/" -print_final_stats=1 2>"build-fuzz/fuzz_song.log"; then
  echo "fuzz_song FAILED: see build-fuzz/fuzz_song.log and build-fuzz/artifacts/song/" >&2
  status=1
fi
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "build-fuzz/fuzz_song.log" || true
exit "$status"
