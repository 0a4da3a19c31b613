#!/usr/bin/env bash
# Runs every benchmark against a built tree and prints one table of the figures, their budgets and
# whether each is within. The whole console is measured on a real X server (an Xvfb of our own, the
# xcb platform, as a user's desktop runs it) and offscreen beside it; each console and synchronisation
# figure is the median of 5 runs. Best on an otherwise idle machine. Exit status 1 when a figure is over
# its budget.
# Usage: bash bench/run_all.sh [build folder]   (default: build)
set -uo pipefail
build=${1:-build}
# Fewer runs or a shorter idle only for trying the script itself; the budgets hold for the defaults.
runs=${SORVANTI_BENCH_RUNS:-5}
idle_s=${SORVANTI_BENCH_IDLE_S:-30}
export QT_LOGGING_RULES="default.debug=false"
# A benchmark that hangs (a dialog nobody answers, a device that never replies) is stopped, not waited on.
limit_s=300
grab() {
    timeout "$limit_s" "$build/bench/$1" "${@:2}" 2>/dev/null
    local rc=$?
    [ "$rc" -eq 124 ] && echo "$1 did not finish within $limit_s s" >&2
    return "$rc"
}

# An X server of our own on a display number it picks itself, so a desktop or another run is never
# disturbed; gone when the script ends.
command -v Xvfb >/dev/null || {
    echo "Xvfb is missing: run tools/setup.sh first" >&2
    exit 2
}
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
done
[ -s "$displayfile" ] || {
    echo "Xvfb did not start" >&2
    exit 2
}
xdisplay=":$(head -1 "$displayfile")"

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]}'; }
# check VALUE LIMIT: sets $verdict to "within" when VALUE <= LIMIT, else "OVER" (and the run fails).
failed=0
check() {
    if [ -n "$1" ] && awk -v v="$1" -v l="$2" 'BEGIN {exit !(v <= l)}'; then
        verdict=within
    else
        verdict=OVER
        failed=1
    fi
}

# The console, on each platform.
declare -A console
for platform in xcb offscreen; do
    out=""
    for _ in $(seq "$runs"); do
        out+=$(DISPLAY=$xdisplay QT_QPA_PLATFORM=$platform grab bench_console "$idle_s")$'\n'
    done
    console[$platform.start]=$(sed -n 's/^process start to first painted main window: \([0-9.]*\) ms/\1/p' <<<"$out" | median)
    console[$platform.rss]=$(sed -n 's/^resident memory after synchronisation: \([0-9.]*\) MiB/\1/p' <<<"$out" | median)
    console[$platform.idle]=$(sed -n 's/^idle synchronised console, [0-9]* s: \([0-9.]*\) %.*/\1/p' <<<"$out" | median)
    for w in router delay scene; do
        console[$platform.open.$w]=$(sed -n "s/^$w window usable after a click on its button: \([0-9.]*\) ms.*/\1/p" <<<"$out" | median)
    done
done

export QT_QPA_PLATFORM=offscreen
transport=$(grab bench_transport)
sync=$(grab bench_sync "$runs")
math=$(grab bench_filtermath)
chain=$(grab bench_chain)
sumview=$(grab bench_sumview)
paint=$(grab bench_eqpaint)
measured=$(grab bench_measuregraph)
fit=$(grab bench_eqfit)

row() { printf '%-50s %-12s %-12s %-34s %s\n' "$@"; }
echo "Sorvanti benchmarks on $(nproc) cores, $(date -u +%Y-%m-%d); console and synchronisation: median of $runs"
echo "(the console on each platform; below it, figures that draw nothing on a display)"
row "figure" "xcb (Xvfb)" "offscreen" "budget" ""
check "${console[xcb.start]}" 300
row "start-up to first painted main window" "${console[xcb.start]} ms" "${console[offscreen.start]} ms" \
    "at most 300 ms on xcb" "$verdict"
check "${console[offscreen.start]}" 250
row "  the same offscreen" "" "${console[offscreen.start]} ms" "at most 250 ms offscreen" "$verdict"
# The windows not on the first screen are built on their first opening: that first opening is the wait
# a user sees, the router's (the heaviest) the longest.
check "${console[xcb.open.router]}" 100
row "router window usable after a first click" "${console[xcb.open.router]} ms" \
    "${console[offscreen.open.router]} ms" "at most 100 ms on xcb" "$verdict"
for w in delay scene; do
    row "  $w window, first click" "${console[xcb.open.$w]} ms" "${console[offscreen.open.$w]} ms" \
        "below the router's" ""
done
check "${console[xcb.rss]}" 80
row "resident memory after synchronisation" "${console[xcb.rss]} MiB" "${console[offscreen.rss]} MiB" \
    "at most 80 MiB on xcb" "$verdict"
check "${console[xcb.idle]}" 1.5
row "idle synchronised console, $idle_s s (% of a core)" "${console[xcb.idle]} %" "${console[offscreen.idle]} %" \
    "at most 1.5 % on xcb" "$verdict"
for kind in "0x0101 whole image" "0x0102 channel pairs"; do
    lines=$(grep "sync $kind" <<<"$sync")
    floor=$(sed -n 's/.*(floor \([0-9.]*\),.*/\1/p' <<<"$lines" | head -1)
    limit=$(sed -n 's/.*limit \([0-9.]*\)).*/\1/p' <<<"$lines" | head -1)
    wall=$(sed -n 's/.*wall \([0-9.]*\) ms.*/\1/p' <<<"$lines" | median)
    cpu=$(sed -n 's/.*= \([0-9.]*\) % of wall.*/\1/p' <<<"$lines" | median)
    factor=$(awk -v l="$limit" -v f="$floor" 'BEGIN {if (f > 0) printf "%.2f", l / f}')
    check "$wall" "$limit"
    row "$kind synchronisation at 1 ms" "$wall ms" "" "at most $limit ms ($factor x $floor)" \
        "$verdict"
    check "$cpu" 10
    row "  its CPU over wall time" "$cpu %" "" "under 10 %" "$verdict"
done
exchanges=$(sed -n 's/.*cpu share of one core: \([0-9.]*\) %.*/\1/p' <<<"$transport")
check "$exchanges" 10
row "376 chunk exchanges at 1 ms: CPU of one core" "$exchanges %" "" "under 10 %" "$verdict"
drag=$(sed -n 's/^drag step: \([0-9.]*\) ms.*/\1/p' <<<"$math")
check "$drag" 0.3
row "EQ drag step" "$drag ms" "" "at most 0.3 ms" "$verdict"
refresh=$(sed -n 's/^full refresh of 12 channels: \([0-9.]*\) ms.*/\1/p' <<<"$math")
check "$refresh" 30
row "EQ full refresh, 12 channels" "$refresh ms" "" "at most 30 ms" "$verdict"
edit=$(sed -n 's/^chain edit and sum: \([0-9.]*\) ms.*/\1/p' <<<"$chain")
check "$edit" 16
row "summed view: one edit and the sum, 12 x 2000" "$edit ms" "" "at most 16 ms (a frame)" "$verdict"
row "  a measurement attached (minimum phase)" "$(sed -n 's/^measurement attached: \([0-9.]*\) ms.*/\1/p' <<<"$chain") ms" "" "" ""
row "  a crossover pair aligned" "$(sed -n 's/^crossover pair aligned: \([0-9.]*\) ms.*/\1/p' <<<"$chain") ms" "" "" ""
redraw=$(sed -n 's/^summed view edit, recompute and repaint: \([0-9.]*\) ms.*/\1/p' <<<"$sumview")
check "$redraw" 16
row "summed view: one edit recomputed and repainted" "$redraw ms" "" "at most 16 ms (a frame)" "$verdict"
row "  its repaint alone" "$(sed -n 's/^summed view repaint alone: \([0-9.]*\) ms.*/\1/p' <<<"$sumview") ms" "" "" ""
fresh=$(sed -n 's/^paint with new content: \([0-9.]*\) ms.*/\1/p' <<<"$paint")
check "$fresh" 5
row "EQ paint, new content" "$fresh ms" "" "at most 5 ms" "$verdict"
measuredDrag=$(sed -n 's/^drag step with a measurement: \([0-9.]*\) ms.*/\1/p' <<<"$measured")
check "$measuredDrag" 0.3
row "EQ drag step, 2000-point measurement shown" "$measuredDrag ms" "" "at most 0.3 ms" "$verdict"
measuredPaint=$(sed -n 's/^paint with a measurement, new content: \([0-9.]*\) ms.*/\1/p' <<<"$measured")
check "$measuredPaint" 5
row "EQ paint, new content, measurement shown" "$measuredPaint ms" "" "at most 5 ms" "$verdict"
row "EQ repaint, unchanged content" "$(sed -n 's/^repaint of unchanged content: \([0-9.]*\) ms.*/\1/p' <<<"$paint") ms" "" "far below the above" ""
fitRms=$(sed -n 's/^worst RMS deviation after the fit: \([0-9.]*\) dB.*/\1/p' <<<"$fit")
check "$fitRms" 1.0
row "EQ fit, worst RMS deviation from the target" "$fitRms dB" "" "at most 1.0 dB" "$verdict"
fitMax=$(sed -n 's/^worst largest deviation outside narrow dips: \([0-9.]*\) dB.*/\1/p' <<<"$fit")
check "$fitMax" 3.0
row "EQ fit, worst largest deviation outside narrow dips" "$fitMax dB" "" "at most 3 dB" "$verdict"
fitMs=$(sed -n 's/^one channel fitted: \([0-9.]*\) ms median.*/\1/p' <<<"$fit")
check "$fitMs" 200
row "EQ fit, one channel (median of the cases)" "$fitMs ms" "" "at most 200 ms" "$verdict"
exit "$failed"
