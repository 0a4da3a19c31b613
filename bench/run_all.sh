#!/usr/bin/env bash
# Runs every benchmark against a built tree and prints one table of the figures and their budgets.
# Usage: bash bench/run_all.sh [build folder]   (default: build)
set -uo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="default.debug=false"
# A benchmark that hangs (a dialog nobody answers, a device that never replies) is stopped, not waited on.
limit_s=300
grab() {
    timeout "$limit_s" "$build/bench/$1" "${@:2}" 2>/dev/null
    local rc=$?
    [ "$rc" -eq 124 ] && echo "$1 did not finish within $limit_s s" >&2
    return "$rc"
}

transport=$(grab bench_transport)
sync=$(grab bench_sync 5)
math=$(grab bench_filtermath)
paint=$(grab bench_eqpaint)
console=$(grab bench_console)

row() { printf '%-58s %-16s %s\n' "$1" "$2" "$3"; }
echo "Sorvanti benchmarks on $(nproc) cores, $(date -u +%Y-%m-%d)"
row "figure" "measured" "budget"
row "376 chunk exchanges at 1 ms: CPU of one core" "$(sed -n 's/.*cpu share of one core: \([0-9.]* %\).*/\1/p' <<<"$transport")" "under 10 %"
for kind in "0x0101 whole image" "0x0102 channel pairs"; do
    lines=$(grep "sync $kind" <<<"$sync")
    limit=$(sed -n 's/.*limit \([0-9.]*\)).*/\1/p' <<<"$lines" | head -1)
    row "$kind synchronisation at 1 ms (worst of 5)" "$(sed -n 's/.*wall \([0-9.]*\) ms.*/\1/p' <<<"$lines" | sort -n | tail -1) ms" "at most $limit ms (1.15 x floor)"
    row "  CPU over wall time (worst of 5)" "$(sed -n 's/.*= \([0-9.]*\) % of wall.*/\1/p' <<<"$lines" | sort -n | tail -1) %" "under 10 %"
done
row "EQ drag step" "$(sed -n 's/^drag step: \([0-9.]* ms\).*/\1/p' <<<"$math")" "at most 0.3 ms"
row "EQ full refresh, 12 channels" "$(sed -n 's/^full refresh of 12 channels: \([0-9.]* ms\).*/\1/p' <<<"$math")" "at most 30 ms"
row "EQ paint, new content" "$(sed -n 's/^paint with new content: \([0-9.]* ms\).*/\1/p' <<<"$paint")" "at most 5 ms"
row "EQ repaint, unchanged content" "$(sed -n 's/^repaint of unchanged content: \([0-9.]* ms\).*/\1/p' <<<"$paint")" "far below the above"
row "start-up to first painted main window" "$(sed -n 's/^process start to first painted main window: \(.*\)/\1/p' <<<"$console")" ""
row "resident memory after synchronisation" "$(sed -n 's/^resident memory after synchronisation: \(.*\)/\1/p' <<<"$console")" ""
row "idle synchronised console, 10 s" "$(sed -n 's/^idle synchronised console, 10 s: \([0-9.]* %\).*/\1/p' <<<"$console")" "under 3 % of a core"
