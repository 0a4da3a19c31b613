#!/bin/sh
# One bounded fuzz run of the test suite. The seed is fixed, so a finding in CI can be repeated on any
# machine; SORVANTI_FUZZ_SEED picks another for a developer who wants the fuzzer to wander elsewhere.
# The seed is printed first, so a failed run's output says how to repeat it.
#
# Usage: runbounded.sh <default seed> <fuzzer> <seconds> <folder for new inputs> <seed corpus>
#        [libFuzzer options...]
set -eu
seed=${SORVANTI_FUZZ_SEED:-$1}
fuzzer=$2
seconds=$3
found=$4
corpus=$5
shift 5

# libFuzzer takes 0 to mean "pick one yourself" and wraps anything past a 32-bit int.
case $seed in
'' | *[!0-9]* | 0*)
    echo "SORVANTI_FUZZ_SEED must be a whole number from 1 to 999999999, not '$seed'" >&2
    exit 2
    ;;
esac
if [ ${#seed} -gt 9 ]; then
    echo "SORVANTI_FUZZ_SEED must be a whole number from 1 to 999999999, not '$seed'" >&2
    exit 2
fi

echo "fuzz seed: $seed (repeat with SORVANTI_FUZZ_SEED=$seed)"
mkdir -p "$found"
exec "$fuzzer" -seed="$seed" -max_total_time="$seconds" -print_final_stats=1 "$@" "$found" "$corpus"
