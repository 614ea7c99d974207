#!/usr/bin/env bash
# Fuzzes every reader of outside bytes (save files, service replies, request bodies) with libFuzzer for a bounded time, starting from the
# small seed corpus under fuzz/corpus/. Any crash, leak, sanitizer report or time-out fails CI.
set -euo pipefail
cd "$(dirname "$0")/../.."

BUILD_DIR=build-fuzz
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZINDREL_FUZZ=ON -DZINDREL_SANITIZE=ON -DZINDREL_BUILD_TESTS=OFF -DZINDREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target fuzz_all -j "${JOBS:-4}"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for target in unpack_system unpack_ranking unpack_dravik unpack_player file_load ranking_reply form_decode http_framing leaderboard_query png_decode; do
  work="$BUILD_DIR/fuzz/corpus-work/$target"
  mkdir -p "$work" "$BUILD_DIR/fuzz/artifacts/$target"
  echo "fuzz: $target for ${SECONDS_PER_TARGET}s"
  log="$BUILD_DIR/fuzz/$target.log"
  if "$BUILD_DIR/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" \
      -max_total_time="$SECONDS_PER_TARGET" -timeout=5 -rss_limit_mb=1024 -max_len=4096 \
      -artifact_prefix="$BUILD_DIR/fuzz/artifacts/$target/" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 8 "$log"
  else
    cat "$log"
    echo "fuzz: $target failed; the input is under $BUILD_DIR/fuzz/artifacts/$target/"
    exit 1
  fi
done
