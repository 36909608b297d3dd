#!/usr/bin/env bash
# Builds the benchmarks and prints their tables: bench/run.sh [--rounds N] [--sizes 64,512,2047]
# [--quick]. --quick is a smoke run (1 round, small sizes) that checks the benchmarks still work.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
sizes=64,512,2047
quick=0
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --quick) quick=1; rounds=1; sizes=16; shift ;;
    *) echo "usage: $0 [--rounds N] [--sizes 64,512,2047] [--quick]" >&2; exit 2 ;;
  esac
done

build=build-bench
cmake --preset bench >/dev/null
cmake --build --preset bench --parallel 2 >/dev/null

echo "== machine"
echo "$(nproc) cores, $(awk '/MemTotal/ {printf "%.1f GiB", $2/1048576}' /proc/meminfo), kernel $(uname -r)," \
  "THP $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "== one tick's work (Google Benchmark, CPU time, $rounds repetitions interleaved at random)"
min_time=()
((quick)) && min_time=(--benchmark_min_time=0.01)
"$build/bench/tick_bench" --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
  "${min_time[@]}" | grep -vE '_(mean|stddev|cv) '

echo
echo "== the edit box's text items, as a screen reader asks them (Google Benchmark, CPU time)"
"$build/bench/edit_text_bench" --benchmark_repetitions="$rounds" "${min_time[@]}" |
  grep -vE '_(mean|stddev|cv) '

echo
echo "== the release action as a whole"
variants=()
((quick)) && variants=(--no-variants)
"$build/bench/release_bench" --rounds "$rounds" --sizes "$sizes" "${variants[@]}"

echo
echo "== the running program"
if [[ -x $build/app/Memrelease ]]; then
  bash bench/program.sh "$build/app/Memrelease" "$quick"
else
  echo "skipped: the program ($build/app/Memrelease) is not built here"
fi
