#!/usr/bin/env bash
# Whole-process times, measured with hyperfine: the headless program creating
# the whole set (centre -0.75 0, width 3.5) at 320 x 200 (PC) and 640 x 225
# (Z-100) with iteration limits 1000 and 10000, against XaoS rendering the
# same view at the same size and maxiter from an animation file, and a
# start-up run of each (an image in which every point escapes at once; a
# 1 x 1 picture) so that the computation's share shows. XaoS runs as it
# starts by default and on one thread, as KORVITUS does.
#
# Needs, and installs none of them: hyperfine and xaos (Debian packages
# hyperfine, xaos), python3, and a built tree (make build, or BUILD=dir).
# XaoS runs on Qt's offscreen platform; only its times are taken.
#
# The runs of each command are spread over several rounds, each a hyperfine
# run of every command in turn, so that a stretch of a slower machine (a
# virtual one drifts by a third within minutes) falls on all of them alike;
# the times of all rounds are then summed up together.
#
#   bench/compare_xaos.sh [runs [rounds]]   (default 30 runs of each command,
#                                           in 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
runs=${1:-30}
rounds=${2:-5}
korvitus=$PWD/$build/korvitus-headless
for tool in hyperfine xaos python3; do
  command -v "$tool" > /dev/null || { echo "compare_xaos: needs $tool (apt-get install $tool)" >&2; exit 2; }
done
[ -x "$korvitus" ] || { echo "compare_xaos: needs $korvitus (make build)" >&2; exit 2; }

work=$(mktemp -d /tmp/korvitus-xaos-XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

# A configuration for KORVITUS: the machine's default one with another view
# and the last threshold (the iteration limit) changed.
config() {  # machine x_min x_max y_min limit dir
  mkdir -p "$6"
  python3 - "$@" << 'EOF'
import sys
machine, x_min, x_max, y_min, limit, out = sys.argv[1:]
lines = open('config/%s/KORVITUS.CFG' % machine, 'rb').read().decode('latin-1').split('\r\n')
lines[11:14] = [x_min, x_max, y_min]
levels = int(lines[14])
lines[2 * levels + 12] = limit
open(out + '/KORVITUS.CFG', 'wb').write('\r\n'.join(lines).encode('latin-1'))
EOF
}

# XaoS: one frame of the view (a tenth of a second at 10 frames a second).
animation() {  # limit file
  cat > "$2" << EOF
(initstate)
(formula 'mandel)
(view -0.75 0 3.5 2.625)
(maxiter $1)
(usleep 100000)
EOF
}

# The height of KORVITUS's view follows from the screen's shape: 2.6251 on
# the PC, 2.5407 on the Z-100, both centred on 0.
printf '%s' 'xC\rEEE' > "$work/keys"
for limit in 1000 10000; do
  config pc -2.500000 1.000000 -1.312550 $limit "$work/pc$limit"
  config z100 -2.500000 1.000000 -1.270350 $limit "$work/z100$limit"
  animation $limit "$work/view$limit.xaf"
done
config pc 10.000000 11.000000 10.000000 1000 "$work/pcstart"
config z100 10.000000 11.000000 10.000000 1000 "$work/z100start"
animation 1000 "$work/start.xaf"

# Every command must do its work: KORVITUS ends with exit code 0 after End
# (hyperfine stops at any other), XaoS must leave its picture.
(cd "$work" && xaos -render view1000.xaf -size 320x200 -basename check -renderframerate 10 > "$work/xaos.log" 2>&1)
compgen -G "$work/check*.png" > /dev/null || { echo "compare_xaos: xaos made no picture:" >&2; cat "$work/xaos.log" >&2; exit 1; }

names=()
commands=()
add() { names+=("$1"); commands+=("$2"); }
xaos_render() { echo "cd $work && xaos -render $1 -size $2 ${3:-} -basename out -renderframerate 10 > /dev/null 2>&1"; }
# XaoS as it starts by default, and on one thread as KORVITUS runs.
for limit in 1000 10000; do
  add "korvitus 320x200 max_iter $limit" "cd $work/pc$limit && $korvitus < $work/keys"
  add "xaos 320x200 maxiter $limit" "$(xaos_render view$limit.xaf 320x200)"
  add "xaos -threads 1 320x200 maxiter $limit" "$(xaos_render view$limit.xaf 320x200 '-threads 1')"
  add "korvitus 640x225 (Z-100) max_iter $limit" "cd $work/z100$limit && KORVITUS_MACHINE=z100 $korvitus < $work/keys"
  add "xaos 640x225 maxiter $limit" "$(xaos_render view$limit.xaf 640x225)"
  add "xaos -threads 1 640x225 maxiter $limit" "$(xaos_render view$limit.xaf 640x225 '-threads 1')"
done
add "korvitus start-up (PC, every point escapes at once)" "cd $work/pcstart && $korvitus < $work/keys"
add "korvitus start-up (Z-100, every point escapes at once)" \
  "cd $work/z100start && KORVITUS_MACHINE=z100 $korvitus < $work/keys"
add "xaos start-up (1x1)" "$(xaos_render start.xaf 1x1)"

args=()
for i in "${!commands[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
per_round=$(( (runs + rounds - 1) / rounds ))
[ "$per_round" -ge 2 ] || per_round=2
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds: $per_round runs of each command"
  hyperfine -w 1 -r "$per_round" --style none --export-json "$work/round$round.json" "${args[@]}"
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
# Each KORVITUS image against XaoS at the same size and limit.
print()
for name, t in times.items():
    if not name.startswith('korvitus ') or 'start-up' in name:
        continue
    size, limit = name.split()[1], name.split()[-1]
    for other, u in times.items():
        if other.startswith('xaos') and size in other and other.endswith(' ' + limit):
            print('%s: %.2f times as fast as %s (means), %.2f (medians)' % (
                name, statistics.mean(u) / statistics.mean(t), other,
                statistics.median(u) / statistics.median(t)))
EOF
