#!/usr/bin/env bash
# Whole-process times, measured with hyperfine: the headless program creating
# an image at 320 x 200 (PC) and 640 x 225 (Z-100) against XaoS rendering the
# same view at the same size and maxiter from an animation file. The cases:
# the whole set (centre -0.75 0, width 3.5) at limits 100, 1000, 10000 and
# 32767, a view mostly inside the set (centre -0.45 0, width 1) and a thin
# filament at about 32,000x (the one that ends at i, width 0.00011) at
# 10000, on each machine. Beside them, a start-up run of each program (an
# image in which every point escapes at once; a 1 x 1 picture) so that the
# computation's share shows.
#
# KORVITUS runs twice: build/korvitus-headless, and build/korvitus with
# KORVITUS_FRONTEND=headless (the program with every front end, which must
# not be slower for it). XaoS runs as it starts by default and on one
# thread.
#
# Needs, and installs none of them: hyperfine and xaos (Debian packages
# hyperfine, xaos), python3, and a built tree (make build, or BUILD=dir,
# relative to the repository or absolute).
# XaoS runs on Qt's offscreen platform; only its times are taken.
#
# The runs of each command are spread over several rounds, each a hyperfine
# run of every command in turn, so that a stretch of a slower machine (a
# virtual one drifts by a third within minutes) falls on all of them alike;
# the times of all rounds are then summed up together.
#
#   bench/compare_xaos.sh [runs [rounds]]   (default 30 runs of each command,
#                                           in 5 rounds)
#   CASES=regex bench/compare_xaos.sh ...   only the cases whose name matches
#                                           (for instance 'Z-100.*10000')
#   QUIET=n bench/compare_xaos.sh ...       each run waits until at most n
#                                           tasks are ready to run (the
#                                           kernel's procs_running at three
#                                           looks over 0.15 s; a minute at
#                                           most): on a machine that others
#                                           use too
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
case $build in /*) ;; *) build=$PWD/$build ;; esac
runs=${1:-30}
rounds=${2:-5}
cases=${CASES:-.}
headless=$build/korvitus-headless
full=$build/korvitus
for tool in hyperfine xaos python3; do
  command -v "$tool" > /dev/null || { echo "compare_xaos: needs $tool (apt-get install $tool)" >&2; exit 2; }
done
for program in "$headless" "$full"; do
  [ -x "$program" ] || { echo "compare_xaos: needs $program (make build)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/korvitus-xaos-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A configuration for KORVITUS: the machine's default one with the view of
# the given centre and width (its height follows from the screen's shape)
# and the last threshold (the iteration limit) changed.
config() {  # machine centre_x centre_y width limit dir
  mkdir -p "$6"
  python3 - "$@" << 'EOF'
import sys
machine, cx, cy, width, limit, out = sys.argv[1:]
cx, cy, width = float(cx), float(cy), float(width)
lines = open('config/%s/KORVITUS.CFG' % machine, 'rb').read().decode('latin-1').split('\r\n')
screen_w, screen_h, aspect = int(lines[2]), int(lines[3]), float(lines[4])
height = width * screen_h / (screen_w * aspect)
lines[11:14] = ['%.6f' % v for v in (cx - width / 2, cx + width / 2, cy - height / 2)]
levels = int(lines[14])
lines[2 * levels + 12] = limit
open(out + '/KORVITUS.CFG', 'wb').write('\r\n'.join(lines).encode('latin-1'))
EOF
}

# XaoS: one frame of the view (a tenth of a second at 10 frames a second).
animation() {  # centre_x centre_y width limit file
  cat > "$5" << EOF
(initstate)
(formula 'mandel)
(view $1 $2 $3 $(python3 -c "print($3 * 0.75)"))
(maxiter $4)
(usleep 100000)
EOF
}

# name: view centre_x centre_y width limit
all_cases=(
  "whole 100: -0.75 0 3.5 100"
  "whole 1000: -0.75 0 3.5 1000"
  "whole 10000: -0.75 0 3.5 10000"
  "whole 32767: -0.75 0 3.5 32767"
  "inside 10000: -0.45 0 1 10000"
  "filament 10000: 0 1 0.00011 10000"
)
machines=("pc 320x200 PC" "z100 640x225 Z-100")

printf '%s' 'xC\rEEE' > "$work/keys"
xaos_render() { echo "cd $work && xaos -render $1 -size $2 ${3:-} -alwaysrecalc -basename out -renderframerate 10 > /dev/null 2>&1"; }
names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
n=0
for m in "${machines[@]}"; do
  read -r machine size label <<< "$m"
  env="KORVITUS_MACHINE=$machine"
  for c in "${all_cases[@]}"; do
    name="$label ${c%%:*}"
    [[ $name =~ $cases ]] || continue
    read -r cx cy width limit <<< "${c#*:}"
    n=$((n + 1))
    config "$machine" "$cx" "$cy" "$width" "$limit" "$work/k$n"
    animation "$cx" "$cy" "$width" "$limit" "$work/x$n.xaf"
    add "korvitus $name" "cd $work/k$n && $env $headless < $work/keys"
    add "korvitus (full) $name" "cd $work/k$n && $env KORVITUS_FRONTEND=headless $full < $work/keys"
    add "xaos $name" "$(xaos_render x$n.xaf "$size")"
    add "xaos -threads 1 $name" "$(xaos_render x$n.xaf "$size" '-threads 1')"
  done
done
[ "$n" -gt 0 ] || { echo "compare_xaos: no case matches '$cases'" >&2; exit 2; }
if [ "$cases" = . ]; then
  config pc 10.5 10.375 1 1000 "$work/pcstart"
  config z100 10.5 10.375 1 1000 "$work/z100start"
  animation 10.5 10.375 1 1000 "$work/start.xaf"
  add "korvitus start-up (PC, every point escapes at once)" "cd $work/pcstart && $headless < $work/keys"
  add "korvitus (full) start-up (PC, every point escapes at once)" \
    "cd $work/pcstart && KORVITUS_FRONTEND=headless $full < $work/keys"
  add "korvitus start-up (Z-100, every point escapes at once)" \
    "cd $work/z100start && KORVITUS_MACHINE=z100 $headless < $work/keys"
  add "xaos start-up (1x1)" "$(xaos_render start.xaf 1x1)"
fi

# Every command must do its work: KORVITUS ends with exit code 0 after End
# (hyperfine stops at any other), XaoS must leave its picture.
(cd "$work" && xaos -render x1.xaf -size 320x200 -basename check -renderframerate 10 > "$work/xaos.log" 2>&1)
compgen -G "$work/check*.png" > /dev/null || { echo "compare_xaos: xaos made no picture:" >&2; cat "$work/xaos.log" >&2; exit 1; }

args=()
for i in "${!commands[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
# With QUIET, hyperfine runs this before each run: until at most QUIET
# tasks are ready to run (this one included) at three looks in a row.
quiet_wait=()
if [ -n "${QUIET:-}" ]; then
  cat > "$work/quiet" << EOF
#!/bin/sh
i=0
while [ \$i -lt 400 ]; do
  ok=1
  for look in 1 2 3; do
    [ "\$(awk '/^procs_running/ {print \$2}' /proc/stat)" -le $QUIET ] || ok=0
    sleep 0.05
  done
  [ \$ok = 1 ] && exit 0
  i=\$((i + 1))
done
EOF
  chmod +x "$work/quiet"
  quiet_wait=(--prepare "$work/quiet")
fi

per_round=$(( (runs + rounds - 1) / rounds ))
[ "$per_round" -ge 2 ] || per_round=2
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds: $per_round runs of each command ($(cut -d' ' -f1-3 /proc/loadavg))"
  hyperfine -w 1 -r "$per_round" "${quiet_wait[@]}" --style none --export-json "$work/round$round.json" "${args[@]}"
done
echo
python3 - "$work"/round*.json << 'EOF'
import json, statistics, sys
times = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))['results']:
        times.setdefault(r['command'], []).extend(t * 1000 for t in r['times'])
print('| command | mean ± σ (ms) | median (ms) | min (ms) | runs |')
print('|---|---|---|---|---|')
for name, t in times.items():
    print('| %s | %.1f ± %.1f | %.1f | %.1f | %d |' % (
        name, statistics.mean(t), statistics.stdev(t), statistics.median(t), min(t), len(t)))
# Each image against XaoS's at the same size, view and limit (KORVITUS's
# time over XaoS's: below 1 is faster), and the whole program against the
# headless one.
print()
print('| case | KORVITUS min / median (ms) | XaoS min / median (ms) | ratio min / median '
      '| XaoS -threads 1 min / median (ms) | ratio min / median | full / headless, median |')
print('|---|---|---|---|---|---|---|')
for name, t in times.items():
    if not name.startswith('korvitus ') or name.startswith('korvitus (full)') or 'start-up' in name:
        continue
    case = name[len('korvitus '):]
    u, v, w = times['xaos ' + case], times['xaos -threads 1 ' + case], times['korvitus (full) ' + case]
    md = statistics.median
    print('| %s | %.1f / %.1f | %.1f / %.1f | %.2f / %.2f | %.1f / %.1f | %.2f / %.2f | %.3f |' % (
        case, min(t), md(t), min(u), md(u), min(t) / min(u), md(t) / md(u),
        min(v), md(v), min(t) / min(v), md(t) / md(v), md(w) / md(t)))
EOF
