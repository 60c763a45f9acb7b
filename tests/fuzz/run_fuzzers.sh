#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, seeded with the forge's files and
# the kept regression inputs. Fails when a target finds a crash; the input
# that caused it is left in <build>/artifacts/<target>/.
#   tests/fuzz/run_fuzzers.sh <fuzz build folder> <forged show folder> [seconds each] [targets...]
set -euo pipefail

build=$(realpath "$1")
show=$(realpath "$2")
seconds=${3:-60}
shift $(( $# < 3 ? $# : 3 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(ebr glf picture mp3)
here=$(cd "$(dirname "$0")" && pwd)

# Seeds: the forge's files, pictures small enough to decode many times a
# second, and short slices of the track (the decoder resynchronises on its own).
seed() {
  local target=$1 dir=$build/seeds/$1
  rm -rf "$dir" && mkdir -p "$dir"
  case $target in
    ebr) cp "$show"/data/*.ebr "$dir"/ ;;
    glf) cp "$show"/demofont.glf "$dir"/ ;;
    picture) find "$show/data" \( -name '*.jpg' -o -name '*.png' \) -size -128k -exec cp {} "$dir"/ \; ;;
    mp3)
      local track=$show/data/qorvin.mp3 blocks
      blocks=$(( $(stat -c %s "$track") / 16384 ))
      dd if="$track" of="$dir/start.mp3" bs=16384 count=1 status=none
      dd if="$track" of="$dir/middle.mp3" bs=16384 skip=$((blocks / 3)) count=1 status=none
      dd if="$track" of="$dir/end.mp3" bs=16384 skip=$((blocks - 1)) count=2 status=none
      ;;
  esac
}

max_len() {
  case $1 in
    picture) echo 131072 ;;
    mp3) echo 32768 ;;
    *) echo 0 ;;  # as long as the longest seed
  esac
}

export LSAN_OPTIONS="suppressions=$here/../lsan.supp:print_suppressions=0"
# The runtime's __tls_get_addr interceptor can crash the leak checker; the
# main build turns it off the same way (cmake/sanitizer_options.cpp).
export ASAN_OPTIONS="intercept_tls_get_addr=0"
export SDL_AUDIODRIVER=dummy

status=0
for target in "${targets[@]}"; do
  seed "$target"
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  corpora=("$corpus" "$build/seeds/$target")
  [ -d "$here/regressions/$target" ] && corpora+=("$here/regressions/$target")
  log=$build/$target.log
  echo "== $target: ${seconds}s"
  set +e
  "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "${corpora[@]}" >"$log" 2>&1
  result=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "   inputs tried: ${runs:-?}, ${cov:-cov: ?}, corpus: $(ls "$corpus" | wc -l) files, exit $result"
  if [ "$result" -ne 0 ]; then
    echo "   FOUND a failure; inputs kept in $artifacts:"
    ls "$artifacts"
    grep -m1 -A30 -E '^==[0-9]+==ERROR|runtime error|broken promise|deadly signal|timeout|out-of-memory' "$log" || tail -40 "$log"
    status=1
  fi
done
exit $status
