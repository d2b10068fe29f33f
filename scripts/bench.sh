#!/usr/bin/env bash
# Measures the recovery pass on synthetic games storages of 1,000, 10,000 and 100,000 folders,
# each figure side by side with the floor (bench/Floor.cpp, on FLOOR_THREADS threads, default 8,
# and on one) in the same run, and prints the table with the goal beside each figure. The check
# pass is also held against the safe floor (the floor's --safe, on FLOOR_THREADS threads): the
# same work with every look-up beneath the storage, as a pass must do it. Never part of the test
# pass.
#
#   scripts/bench.sh [WORK_FOLDER]      (default: /var/tmp/tarnwick-bench, on a disk, not tmpfs)
#
# Figures are warm-cache: every timed run follows an untimed one over the same storage, and the
# storages stay far below the machine's memory. Rewrites go to the disk (fsync) as they always do.
# Environment: SIZES (default "1000 10000 100000"; empty for none), REPS (check passes at 1,000
# and 10,000 folders, default 11), REPS_100K (default 5), DEFAULT_JOBS (the --jobs of a pass
# that names none, default 16: the threads of the write loop beside those passes).
#
# The slow share (bench/SlowShare.cpp, where /dev/fuse and libfuse 3 are at hand) is a FUSE file
# system over a folder in WORK_FOLDER that adds SHARE_LATENCY_MS (default 1) to every operation,
# as a network share or a spinning disk does. On it, one run each: check passes over
# SHARE_CHECK_SIZES folders (default "1000 10000") beside the floor there, and repair passes of
# SHARE_REPAIR_SIZES stale launchers (default "300 1000") beside a write-fsync-rename loop there.
# On the disk: repair passes of LOCAL_REPAIR_SIZES stale launchers (default 10000), each beside
# the write-fsync-rename loop over the same files on as many threads as it has jobs. Each of these
# runs with --jobs 1 and with each of JOBS (default 16), and every run of one storage must print
# the same log. After each repair pass, on the share and on the disk, its undo with the same
# --jobs, beside it, and every undo of one storage must print the same log too. The peak memory
# of an undo of UNDO_PEAK_SIZES entries (default 100000) on the disk. Any of these lists may be
# empty.
# One launcher of LAUNCHER_GROUPS action groups (default "5000 40000"; empty for none), each a
# quoted Exec value with blanks, half of them rewritten with the stale path: a dry run and a
# repair of that one folder, through the pass in-process with the size limit lifted.
# STOP_ROUNDS (default 5; 0 for none) times a SIGINT into the work on a launcher whose look-ups
# take seconds, sent once the folder before it is repaired, to the exit of tarnwick-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
scripts/install-deps.sh strace
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

work="${1:-/var/tmp/tarnwick-bench}"
sizes=(${SIZES-1000 10000 100000})
reps_small=${REPS:-11}
reps_large=${REPS_100K:-5}
bin="$root_dir/build/bench"
cli="$bin/cli/tarnwick-cli"
floor="$bin/bench/tarnwick-bench-floor"
generate="$bin/bench/tarnwick-bench-generate"
run="$bin/bench/tarnwick-bench-run"
window="$bin/bench/tarnwick-bench-window"  # built once the window exists, see bench/CMakeLists.txt
share="$bin/bench/tarnwick-slow-share"      # built where libfuse 3 is, see bench/CMakeLists.txt
share_latency=${SHARE_LATENCY_MS:-1}
share_checks=(${SHARE_CHECK_SIZES-1000 10000})
share_repairs=(${SHARE_REPAIR_SIZES-300 1000})
local_repairs=(${LOCAL_REPAIR_SIZES-10000})
undo_peaks=(${UNDO_PEAK_SIZES-100000})
floor_threads=${FLOOR_THREADS:-8}
default_jobs=${DEFAULT_JOBS:-16}
launcher_groups=(${LAUNCHER_GROUPS-5000 40000})
stop_rounds=${STOP_ROUNDS:-5}
launcher="$bin/bench/tarnwick-bench-launcher"
share_mount="$work/share"
share_folder="$work/share-folder"

# The share is unmounted however the bench ends, before the work folder goes: removing a folder
# that holds a live mount would remove the files behind it one slow operation at a time.
share_mounted=false
unmount_share() {
    $share_mounted || return 0
    fusermount3 -u "$share_mount" 2>/dev/null || umount "$share_mount" 2>/dev/null ||
        umount -l "$share_mount"
    share_mounted=false
}
trap unmount_share EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# A share left mounted by a bench that was killed outright.
if findmnt -n -M "$share_mount" >/dev/null 2>&1; then
    share_mounted=true
    unmount_share
fi
rm -rf "$work"
mkdir -p "$work"
started=$(date +%s)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
max() { sort -g | tail -1; }
# Processor seconds of one run of a command (wall seconds go to $wall_file, its peak memory in
# KiB to $peak_file). The check pass only reads from the page cache, so it is bound by the
# processor; its processor time is what other programs on a shared machine leave unchanged.
timed() {
    local result
    result=$("$run" -- "$@")
    set -- $result
    [ "$3" = 0 ] || { echo "run failed with status $3" >&2; exit 1; }
    echo "$2" >>"$peak_file"
    echo "$1" >>"$wall_file"
    echo "$4"
}
# System calls of a command and all its threads, as strace counts them.
syscalls() { strace -c -f -o "$work/strace.txt" "$@" >/dev/null; awk '/total$/ { print $4 }' "$work/strace.txt"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" -v n="${2:-1}" 'BEGIN { printf "%.3f", s * 1000 / n }'; }
us() { awk -v s="$1" -v n="${2:-1}" 'BEGIN { printf "%.2f", s * 1e6 / n }'; }

declare -A check floorTime checkWall floorWall floorNWall safeTime safeWall cliPeak syscallCli syscallFloor \
    syscallSafe repairPerFile loopPerFile rewrites \
    windowTime windowPeak windowFilter repairReps checkReps
for n in "${sizes[@]}"; do
    echo "== $n folders" >&2
    # A storage that a previous pass repaired: the check pass only reads it. The generator gives
    # the same storage for the same size every time, which is quicker than copying one.
    repaired="$work/repaired-$n"
    "$generate" "$repaired" "$n"
    "$cli" "$repaired" >/dev/null
    sync

    reps=$reps_small
    [ "$n" -lt 100000 ] || reps=$reps_large
    checkReps[$n]=$reps
    "$floor" "$repaired" >/dev/null
    "$floor" --threads "$floor_threads" "$repaired" >/dev/null
    "$floor" --safe --threads "$floor_threads" "$repaired" >/dev/null
    "$cli" "$repaired" >/dev/null
    : >"$work/floor.t"; : >"$work/cli.t"; : >"$work/window.t"; : >"$work/floor.w"; : >"$work/cli.w"
    : >"$work/floorN.t"; : >"$work/floorN.w"; : >"$work/safe.t"; : >"$work/safe.w"
    peak_file="$work/cli.peak"; : >"$peak_file"
    for ((i = 0; i < reps; i++)); do
        peak_file="$work/floor.peak" wall_file="$work/floor.w" timed "$floor" "$repaired" >>"$work/floor.t"
        peak_file="$work/floor.peak" wall_file="$work/floorN.w" timed "$floor" --threads "$floor_threads" "$repaired" >>"$work/floorN.t"
        peak_file="$work/floor.peak" wall_file="$work/safe.w" timed "$floor" --safe --threads "$floor_threads" "$repaired" >>"$work/safe.t"
        wall_file="$work/cli.w" timed "$cli" "$repaired" >>"$work/cli.t"
    done
    floorTime[$n]=$(median <"$work/floor.t")
    check[$n]=$(median <"$work/cli.t")
    floorWall[$n]=$(median <"$work/floor.w")
    floorNWall[$n]=$(median <"$work/floorN.w")
    safeTime[$n]=$(median <"$work/safe.t")
    safeWall[$n]=$(median <"$work/safe.w")
    checkWall[$n]=$(median <"$work/cli.w")
    cliPeak[$n]=$(max <"$work/cli.peak")
    syscallFloor[$n]=$(syscalls "$floor" "$repaired")
    syscallSafe[$n]=$(syscalls "$floor" --safe "$repaired")
    syscallCli[$n]=$(syscalls "$cli" "$repaired")

    if [ -x "$window" ]; then
        # The window program times its own click, so that starting Qt is not counted; its second
        # line is the longest change of the filter after the pass, in ms.
        "$window" "$repaired" >/dev/null
        peak_file="$work/window.peak"; : >"$peak_file"; : >"$work/filter.t"
        for ((i = 0; i < reps; i++)); do
            "$run" --stdout "$work/window.out" -- "$window" "$repaired" >"$work/window.run"
            read -r _ peak status _ <"$work/window.run"
            [ "$status" = 0 ] || { echo "window run failed with status $status" >&2; exit 1; }
            echo "$peak" >>"$peak_file"
            sed -n 1p "$work/window.out" >>"$work/window.t"
            sed -n 2p "$work/window.out" >>"$work/filter.t"
        done
        windowTime[$n]=$(median <"$work/window.t")
        windowPeak[$n]=$(max <"$work/window.peak")
        windowFilter[$n]=$(max <"$work/filter.t")
    fi

    # Repair passes over fresh copies, against a plain write-fsync-rename loop over as many files.
    repair_reps=3
    [ "$n" -lt 100000 ] || repair_reps=1
    repairReps[$n]=$repair_reps
    : >"$work/repair.t"; : >"$work/loop.t"
    for ((i = 0; i < repair_reps; i++)); do
        # Copies are removed only at the end: removing a large tree from the disk takes longer
        # than making it, and would go on beside the runs that are timed.
        copy="$work/copy-$n-$i"
        "$generate" "$copy" "$n"
        sync
        "$floor" "$copy" >/dev/null
        "$run" --stdout "$work/repair.out" -- "$cli" "$copy" >"$work/repair.run"
        read -r seconds _ status _ <"$work/repair.run"
        [ "$status" = 0 ] || { echo "repair pass failed with status $status" >&2; exit 1; }
        count=$(tail -1 "$work/repair.out" | awk '{ print $1 }')
        awk -v s="$seconds" -v c="$count" 'BEGIN { print s / c }' >>"$work/repair.t"
        # The loop rewrites the same files, taken from the pass's own lines, in the same storage.
        awk -v root="$copy/" '/^Processing "/ { sub(/^Processing "/, ""); sub(/"\.\.\.$/, ""); f = $0 }
             /^  changed to: / { print root f "/" f ".desktop" }' "$work/repair.out" >"$work/rewritten.txt"
        sync
        "$run" --stdin "$work/rewritten.txt" -- "$bin/bench/tarnwick-bench-write-loop" --threads "$default_jobs" >"$work/loop.run"
        read -r seconds _ status _ <"$work/loop.run"
        [ "$status" = 0 ] || { echo "write loop failed with status $status" >&2; exit 1; }
        awk -v s="$seconds" -v c="$(wc -l <"$work/rewritten.txt")" 'BEGIN { print s / c }' >>"$work/loop.t"
        rewrites[$n]=$count
    done
    repairPerFile[$n]=$(median <"$work/repair.t")
    loopPerFile[$n]=$(median <"$work/loop.t")
done

# The passes to compare: --jobs 1 (one at a time, the reference) against each of JOBS. A
# tarnwick-cli whose --help names no --jobs runs once, as it comes.
jobs_values=(${JOBS:-16})
modes=("")
if "$cli" --help | grep -q -- '--jobs'; then
    modes=("--jobs 1")
    for j in "${jobs_values[@]}"; do
        [ "$j" = 1 ] || modes+=("--jobs $j")
    done
fi
mode_name() { if [ -n "$1" ]; then echo "$1"; else echo "today's pass"; fi; }
# Wall seconds of one run of a command that must succeed; it reads $in_file and writes $out_file.
wall() {
    local result
    result=$("$run" --stdin "${in_file:-/dev/null}" --stdout "${out_file:-/dev/null}" -- "$@")
    set -- $result
    [ "$3" = 0 ] || { echo "run failed with status $3" >&2; exit 1; }
    echo "$1"
}
# The same, giving wall seconds and peak memory in KiB.
wall_peak() {
    local result
    result=$("$run" --stdin "${in_file:-/dev/null}" --stdout "${out_file:-/dev/null}" -- "$@")
    set -- $result
    [ "$3" = 0 ] || { echo "run failed with status $3" >&2; exit 1; }
    echo "$1 $2"
}
# The files that a pass rewrote, from its own lines, with ROOT before each.
rewritten_files() {
    awk -v root="$1/" '/^Processing "/ { sub(/^Processing "/, ""); sub(/"\.\.\.$/, ""); f = $0 }
         /^  changed to: / { print root f "/" f ".desktop" }' "$2"
}
# Every mode of a pass over the same storage must tell the same: the log is the pass's result.
same_output() {
    cmp -s "$1" "$2" || { echo "$3: the output differs from that of $(mode_name "${modes[0]}")" >&2; exit 1; }
}

declare -A shareCheck shareFloor shareRepair shareRepairCount shareLoop localRepair localRepairCount localLoop \
    shareUndo shareUndoPeak localUndo localUndoPeak undoPeak undoPeakTime undoPeakPass
share_ready=false
if [ ${#share_checks[@]} -gt 0 ] || [ ${#share_repairs[@]} -gt 0 ]; then
    if [ ! -c /dev/fuse ]; then
        echo "No /dev/fuse on this machine: the slow-share rows are skipped." >&2
        share_skipped="no /dev/fuse"
    elif [ ! -x "$share" ]; then
        echo "tarnwick-slow-share is not built (libfuse 3 missing): the slow-share rows are skipped." >&2
        share_skipped="not built"
    else
        mkdir -p "$share_mount" "$share_folder"
        # The program returns once the share is mounted, and serves it until it is unmounted.
        if "$share" --latency-ms "$share_latency" "$share_folder" "$share_mount"; then
            share_mounted=true
            share_ready=true
        else
            echo "The slow share could not be mounted: the slow-share rows are skipped." >&2
            share_skipped="mount failed"
        fi
    fi
fi
if $share_ready; then
    for n in "${share_checks[@]}"; do
        echo "== slow share, ${share_latency} ms per operation: check pass over $n folders" >&2
        # Repaired on the disk beneath, so that the passes over the share only read.
        "$generate" "$share_folder/check-$n" "$n"
        "$cli" "$share_folder/check-$n" >/dev/null
        sync
        shareFloor[$n]=$(wall "$floor" "$share_mount/check-$n")
        for mode in "${modes[@]}"; do
            shareCheck[$n${mode// /}]=$(out_file="$work/check.out" wall "$cli" $mode "$share_mount/check-$n")
            if [ "$mode" = "${modes[0]}" ]; then
                cp "$work/check.out" "$work/check.first"
            else
                same_output "$work/check.first" "$work/check.out" "check pass $mode"
            fi
        done
    done
    for n in "${share_repairs[@]}"; do
        echo "== slow share, ${share_latency} ms per operation: repair pass of $n stale launchers" >&2
        k=0
        for mode in "${modes[@]}"; do
            k=$((k + 1))
            "$generate" --stale "$share_folder/repair-$n-$k" "$n"
            sync
            shareRepair[$n${mode// /}]=$(out_file="$work/repair-$k.out" wall "$cli" $mode "$share_mount/repair-$n-$k")
            shareRepairCount[$n${mode// /}]=$(tail -1 "$work/repair-$k.out" | awk '{ print $1 }')
            sed "s#/repair-$n-$k/#/repair-$n/#g" "$work/repair-$k.out" >"$work/repair-$k.log"
            [ $k = 1 ] || same_output "$work/repair-1.log" "$work/repair-$k.log" "repair pass $mode"
        done
        # Each pass undone with its own --jobs, in the same order, so that the undos meet alike.
        k=0
        for mode in "${modes[@]}"; do
            k=$((k + 1))
            read -r t p < <(out_file="$work/undo-$k.out" wall_peak "$cli" --undo $mode "$share_mount/repair-$n-$k")
            shareUndo[$n${mode// /}]=$t
            shareUndoPeak[$n${mode// /}]=$p
            sed -e "s#/repair-$n-$k/#/repair-$n/#g" -e 's/[0-9T:.-]*Z/<time>/g' "$work/undo-$k.out" >"$work/undo-$k.log"
            [ $k = 1 ] || same_output "$work/undo-1.log" "$work/undo-$k.log" "undo $mode"
        done
        # The same rewrites by a plain loop on the share, over a storage of their own.
        "$generate" --stale "$share_folder/loop-$n" "$n"
        rewritten_files "$share_mount/loop-$n" "$work/repair-1.out" >"$work/rewritten.txt"
        sync
        shareLoop[$n]=$(in_file="$work/rewritten.txt" wall "$bin/bench/tarnwick-bench-write-loop")
    done
    unmount_share
fi
for n in "${local_repairs[@]}"; do
    echo "== disk: repair pass of $n stale launchers" >&2
    k=0
    for mode in "${modes[@]}"; do
        k=$((k + 1))
        copy="$work/local-repair-$n-$k"
        "$generate" --stale "$copy" "$n"
        sync
        "$floor" "$copy" >/dev/null
        localRepair[$n${mode// /}]=$(out_file="$work/local-$k.out" wall "$cli" $mode "$copy")
        localRepairCount[$n${mode// /}]=$(tail -1 "$work/local-$k.out" | awk '{ print $1 }')
        sync
        read -r t p < <(out_file="$work/local-undo-$k.out" wall_peak "$cli" --undo $mode "$copy")
        localUndo[$n${mode// /}]=$t
        localUndoPeak[$n${mode// /}]=$p
        sed -e "s#/local-repair-$n-$k/#/local-repair-$n/#g" -e 's/[0-9T:.-]*Z/<time>/g' "$work/local-undo-$k.out" >"$work/local-undo-$k.log"
        [ $k = 1 ] || same_output "$work/local-undo-1.log" "$work/local-undo-$k.log" "undo $mode"
    done
    # The loop rewrites the same files of a storage of its own, once on as many threads as
    # each pass had jobs.
    copy="$work/local-loop-$n"
    "$generate" --stale "$copy" "$n"
    rewritten_files "$copy" "$work/local-1.out" >"$work/rewritten.txt"
    sync
    "$floor" "$copy" >/dev/null
    for mode in "${modes[@]}"; do
        threads=${mode#--jobs }
        [ -n "$mode" ] || threads=$default_jobs
        sync
        localLoop[$n${mode// /}]=$(in_file="$work/rewritten.txt" wall "$bin/bench/tarnwick-bench-write-loop" --threads "$threads")
    done
done

for n in "${undo_peaks[@]}"; do
    echo "== disk: peak memory of the undo of $n rewrites" >&2
    copy="$work/undo-peak-$n"
    "$generate" --stale "$copy" "$n"
    sync
    undoPeakPass[$n]=$(wall "$cli" "$copy")
    sync
    read -r undoPeakTime[$n] undoPeak[$n] < <(wall_peak "$cli" --undo "$copy")
done

declare -A launcherDry launcherRepair launcherBytes
for n in "${launcher_groups[@]}"; do
    echo "== disk: one launcher of $n action groups" >&2
    read -r dry repair bytes < <("$launcher" "$work" "$n")
    launcherDry[$n]=$dry
    launcherRepair[$n]=$repair
    launcherBytes[$n]=$bytes
done

# A stop: Alpha is repaired at once; the launcher of Slow holds action groups whose quoted
# paths are cut by blanks at folders that exist, one inside the other, so that each of its
# thousands of look-ups walks down hundreds of folders, and unstopped it takes seconds.
stop_times=()
if [ "$stop_rounds" -gt 0 ]; then
    echo "== disk: a stop inside a slow launcher, $stop_rounds times" >&2
    python3 - "$work/stop" <<'PY'
import os, sys
root = sys.argv[1] + "/"
entry = lambda exec_value: "[Desktop Entry]\nType=Application\nName=Game\nExec=" + exec_value + "\n"
os.makedirs(root + "Alpha")
open(root + "Alpha/Alpha.desktop", "w").write(entry("runner Alpha/old.7z"))
open(root + "Alpha/new.7z", "w").close()
depth = (3900 - len(root)) // 3
path = "Slow/" + "d /" * depth
# One level at a time: os.makedirs recurses once a level, past Python's limit here.
made = root + "Slow"
os.mkdir(made)
for _ in range(depth):
    made += "/d "
    os.mkdir(made)
open(root + "Slow/new.7z", "w").close()
text = entry("runner Slow/old.7z")
exec_line = 'Exec=runner "' + path + 'x.7z"\n'
i = 0
while len(text) + len(exec_line) + 40 < 1024 * 1024:
    text += "[Desktop Action a%d]\n%s" % (i, exec_line)
    i += 1
open(root + "Slow/Slow.desktop", "w").write(text)
PY
    cp "$work/stop/Alpha/Alpha.desktop" "$work/stale-alpha.desktop"
    for ((i = 0; i < stop_rounds; i++)); do
        cp "$work/stale-alpha.desktop" "$work/stop/Alpha/Alpha.desktop"
        rm -rf "$work/stop/.tarnwick"
        "$cli" --jobs 1 "$work/stop" >"$work/stop.out" 2>&1 &
        pid=$!
        until grep -q 'Alpha/new.7z' "$work/stop/Alpha/Alpha.desktop"; do
            kill -0 "$pid" 2>/dev/null || { echo "the stopped pass ended by itself" >&2; exit 1; }
            sleep 0.001
        done
        signalled=$(date +%s%N)
        kill -INT "$pid"
        status=0
        wait "$pid" || status=$?
        ended=$(date +%s%N)
        [ "$status" = 130 ] || { echo "the stopped pass ended with status $status" >&2; exit 1; }
        grep -q '^Stopped: 1 path(es) recovered before the interrupt$' "$work/stop.out" ||
            { echo "the stopped pass did not stop inside the slow launcher" >&2; exit 1; }
        stop_times+=("$(( (ended - signalled) / 1000 ))")
    done
fi

cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
fs=$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || echo unknown)
echo
echo "Machine: $(nproc) cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $fs at $work, Linux $(uname -r); $(date -u +%Y-%m-%d)."
echo "Warm cache; check passes are held to their goals in processor time (user + system) of the child, wall time shown beside; the benchmark took $(( $(date +%s) - started )) s. Times are medians (check passes: ${reps_small} runs, ${reps_large} at 100,000; repairs: 3 runs, 1 at 100,000)."
if [ ${#share_checks[@]} -gt 0 ] || [ ${#share_repairs[@]} -gt 0 ] || [ ${#local_repairs[@]} -gt 0 ]; then
    echo "Rows on the slow share and repairs of stale launchers (every launcher stale, each in a fresh storage): one run each, wall time; on the share the floor and the loop run there too."
fi
echo
echo "| figure | folders | tarnwick | floor / baseline | ratio | goal | one-thread floor (ratio) |"
echo "|---|---:|---:|---:|---:|---|---:|"
for n in "${sizes[@]}"; do
    echo "| check pass, wall ms | $n | $(ms "${checkWall[$n]}") | $(ms "${floorNWall[$n]}") ($floor_threads-thread floor) | $(ratio "${checkWall[$n]}" "${floorNWall[$n]}") | ≤ 1.50 × $floor_threads-thread floor | $(ms "${floorWall[$n]}") ($(ratio "${checkWall[$n]}" "${floorWall[$n]}")) |"
    echo "| check pass, processor ms | $n | $(ms "${check[$n]}") | | | (shown) | $(ms "${floorTime[$n]}") ($(ratio "${check[$n]}" "${floorTime[$n]}")) |"
done
# The safe floor does what the pass must do for each folder and no more: the fair floor of it.
for n in "${sizes[@]}"; do
    echo "| check pass vs safe floor, wall ms | $n | $(ms "${checkWall[$n]}") | $(ms "${safeWall[$n]}") ($floor_threads-thread safe floor) | $(ratio "${checkWall[$n]}" "${safeWall[$n]}") | ≤ 1.30 × $floor_threads-thread safe floor | |"
    echo "| check pass vs safe floor, processor ms | $n | $(ms "${check[$n]}") | $(ms "${safeTime[$n]}") ($floor_threads-thread safe floor) | $(ratio "${check[$n]}" "${safeTime[$n]}") | (shown) | |"
done
for n in "${sizes[@]}"; do
    if [ -n "${windowTime[$n]:-}" ]; then
        # The goal is at 100,000 folders; below, the window's own few milliseconds (the click,
        # the hand-over of lines, the repaint) weigh more against a shorter pass.
        goal="reported"
        [ "$n" -lt 100000 ] || goal="≤ 1.20 × tarnwick-cli"
        echo "| window pass (Button1Click, offscreen), wall ms | $n | $(ms "${windowTime[$n]}") | $(ms "${checkWall[$n]}") (tarnwick-cli) | $(ratio "${windowTime[$n]}" "${checkWall[$n]}") | $goal |"
    else
        echo "| window pass (Button1Click, offscreen), wall ms | $n | not built | | | ≤ 1.20 × tarnwick-cli |"
    fi
done
for n in "${sizes[@]}"; do
    echo "| repair pass, ms per rewritten file (${rewrites[$n]} files) | $n | $(ms "${repairPerFile[$n]}") | $(ms "${loopPerFile[$n]}") (write-fsync-rename, $default_jobs threads) | $(ratio "${repairPerFile[$n]}" "${loopPerFile[$n]}") | reported |"
done
if [ -n "${check[10000]:-}" ] && [ -n "${check[100000]:-}" ]; then
    per10=$(awk -v s="${check[10000]}" 'BEGIN { print s / 10000 }')
    per100=$(awk -v s="${check[100000]}" 'BEGIN { print s / 100000 }')
    fper10=$(awk -v s="${floorTime[10000]}" 'BEGIN { print s / 10000 }')
    fper100=$(awk -v s="${floorTime[100000]}" 'BEGIN { print s / 100000 }')
    echo "| growth: processor µs per folder, 100,000 against 10,000 | 100000 | $(us "$per100") vs $(us "$per10") | $(us "$fper100") vs $(us "$fper10") | $(ratio "$per100" "$per10") (floor $(ratio "$fper100" "$fper10")) | ≤ 1.25 |"
fi
for n in "${sizes[@]}"; do
    echo "| peak memory of tarnwick-cli, MiB | $n | $(awk -v k="${cliPeak[$n]}" 'BEGIN { printf "%.1f", k / 1024 }') | | | $([ "$n" = 100000 ] && echo "< 16 MiB" || echo reported) |"
done
for n in "${sizes[@]}"; do
    if [ -n "${windowPeak[$n]:-}" ]; then
        echo "| peak memory of the window, MiB | $n | $(awk -v k="${windowPeak[$n]}" 'BEGIN { printf "%.1f", k / 1024 }') | | | reported |"
    fi
done
for n in "${sizes[@]}"; do
    if [ -n "${windowFilter[$n]:-}" ]; then
        echo "| window: changing the filter, ms | $n | $(awk -v m="${windowFilter[$n]}" 'BEGIN { printf "%.1f", m }') | | | ≤ 100 ms |"
    fi
done
for n in "${sizes[@]}"; do
    echo "| system calls per folder, check pass | $n | $(awk -v c="${syscallCli[$n]}" -v n="$n" 'BEGIN { printf "%.2f", c / n }') | $(awk -v c="${syscallFloor[$n]}" -v n="$n" 'BEGIN { printf "%.2f", c / n }') | $(ratio "${syscallCli[$n]}" "${syscallFloor[$n]}") | reported |"
    echo "| system calls per folder, check pass vs safe floor | $n | $(awk -v c="${syscallCli[$n]}" -v n="$n" 'BEGIN { printf "%.2f", c / n }') | $(awk -v c="${syscallSafe[$n]}" -v n="$n" 'BEGIN { printf "%.2f", c / n }') (safe floor) | $(ratio "${syscallCli[$n]}" "${syscallSafe[$n]}") | reported |"
done
# The slow share and the repairs of stale launchers: one run each, wall seconds.
s3() { awk -v s="$1" 'BEGIN { printf "%.3f", s }'; }
faster() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f × faster", a / b }'; }
on_share="on the slow share (${share_latency} ms per operation)"
for n in "${share_checks[@]}"; do
    if ! $share_ready; then
        echo "| check pass $on_share, wall s | $n | skipped (${share_skipped:-}) | | | |"
        continue
    fi
    for mode in "${modes[@]}"; do
        t=${shareCheck[$n${mode// /}]}
        if [ "$mode" = "${modes[0]}" ]; then
            echo "| check pass $on_share, $(mode_name "$mode"), wall s | $n | $(s3 "$t") | $(s3 "${shareFloor[$n]}") (floor) | $(ratio "$t" "${shareFloor[$n]}") | reported |"
        else
            first=${shareCheck[$n${modes[0]// /}]}
            echo "| check pass $on_share, $mode, wall s | $n | $(s3 "$t") | $(s3 "$first") (--jobs 1) | $(faster "$first" "$t") | ≥ 10 × faster than --jobs 1 |"
        fi
    done
done
for n in "${share_repairs[@]}"; do
    if ! $share_ready; then
        echo "| repair pass $on_share, wall s | $n | skipped (${share_skipped:-}) | | | |"
        continue
    fi
    for mode in "${modes[@]}"; do
        t=${shareRepair[$n${mode// /}]}
        what="repair pass $on_share, $(mode_name "$mode"), wall s (${shareRepairCount[$n${mode// /}]} rewritten)"
        if [ "$mode" = "${modes[0]}" ]; then
            echo "| $what | $n | $(s3 "$t") | $(s3 "${shareLoop[$n]}") (write-fsync-rename) | $(ratio "$t" "${shareLoop[$n]}") | reported |"
        else
            first=${shareRepair[$n${modes[0]// /}]}
            echo "| $what | $n | $(s3 "$t") | $(s3 "$first") (--jobs 1) | $(faster "$first" "$t") | ≥ 8 × faster than --jobs 1 |"
        fi
    done
    for mode in "${modes[@]}"; do
        t=${shareUndo[$n${mode// /}]}
        echo "| undo of that pass $on_share, $(mode_name "$mode"), wall s (peak $(awk -v k="${shareUndoPeak[$n${mode// /}]}" 'BEGIN { printf "%.1f", k / 1024 }') MiB) | $n | $(s3 "$t") | $(s3 "${shareRepair[$n${mode// /}]}") (the pass) | $(ratio "$t" "${shareRepair[$n${mode// /}]}") | ≤ 1.20 × the pass |"
    done
done
for n in "${local_repairs[@]}"; do
    for mode in "${modes[@]}"; do
        t=${localRepair[$n${mode// /}]}
        loop=${localLoop[$n${mode// /}]}
        what="repair pass on the disk, $(mode_name "$mode"), wall s (${localRepairCount[$n${mode// /}]} rewritten)"
        threads=${mode#--jobs }
        [ -n "$mode" ] || threads=$default_jobs
        echo "| $what | $n | $(s3 "$t") | $(s3 "$loop") (write-fsync-rename, $threads threads) | $(ratio "$t" "$loop") | ≤ 1.50 × the loop |"
        if [ "$mode" != "${modes[0]}" ]; then
            first=${localRepair[$n${modes[0]// /}]}
            echo "| the same against --jobs 1 | $n | $(s3 "$t") | $(s3 "$first") (--jobs 1) | $(faster "$first" "$t") | reported |"
        fi
    done
    for mode in "${modes[@]}"; do
        t=${localUndo[$n${mode// /}]}
        echo "| undo of that pass on the disk, $(mode_name "$mode"), wall s (peak $(awk -v k="${localUndoPeak[$n${mode// /}]}" 'BEGIN { printf "%.1f", k / 1024 }') MiB) | $n | $(s3 "$t") | $(s3 "${localRepair[$n${mode// /}]}") (the pass) | $(ratio "$t" "${localRepair[$n${mode// /}]}") | ≤ 1.20 × the pass |"
    done
done
for n in "${undo_peaks[@]}"; do
    echo "| peak memory of the undo of $n rewrites on the disk, MiB (wall s) | $n | $(awk -v k="${undoPeak[$n]}" 'BEGIN { printf "%.1f", k / 1024 }') ($(s3 "${undoPeakTime[$n]}")) | $(s3 "${undoPeakPass[$n]}") (the pass, wall s) | $(ratio "${undoPeakTime[$n]}" "${undoPeakPass[$n]}") | < 32 MiB |"
done
first_groups=${launcher_groups[0]:-}
for n in "${launcher_groups[@]}"; do
    size=$(awk -v b="${launcherBytes[$n]}" 'BEGIN { printf "%.1f MB", b / 1e6 }')
    growth=""
    if [ "$n" != "$first_groups" ]; then
        growth="$(ratio "${launcherDry[$n]}" "${launcherDry[$first_groups]}") / $(ratio "${launcherRepair[$n]}" "${launcherRepair[$first_groups]}") against $first_groups groups"
    fi
    goal=reported
    [ "$n" != 40000 ] || goal="well under 1 s; linear"
    echo "| one launcher of $n action groups ($size), dry run / repair, wall ms | 1 | $(ms "${launcherDry[$n]}") / $(ms "${launcherRepair[$n]}") | | $growth | $goal |"
done
if [ ${#stop_times[@]} -gt 0 ]; then
    stop_median=$(printf '%s\n' "${stop_times[@]}" | median)
    stop_max=$(printf '%s\n' "${stop_times[@]}" | max)
    echo "| a stop: SIGINT inside a launcher whose look-ups take seconds, to the exit, ms (longest) | 2 | $(awk -v u="$stop_median" 'BEGIN { printf "%.1f", u / 1000 }') ($(awk -v u="$stop_max" 'BEGIN { printf "%.1f", u / 1000 }')) | | | ≤ 200 ms |"
fi
echo "Removing $work..." >&2
rm -rf "$work"
