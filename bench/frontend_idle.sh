#!/bin/sh
# What the interactive front ends cost while the program waits at the main
# menu: process CPU time over wall time during SECONDS (default 10), for
# the window under a virtual X server (Xvfb) and the terminal in tmux.
# Target: under 2% of one core each. With --image, also runs
# frontend_bench (one image, window against headless) under the same X
# server.
#   bench/frontend_idle.sh [--image] [BUILD_DIR]
set -eu
image=no
[ "${1:-}" = "--image" ] && { image=yes; shift; }
build=$(cd "${1:-build}" && pwd)
seconds=${SECONDS_IDLE:-10}
bin=$build/korvitus
work=$(mktemp -d /tmp/korvitus-idle-XXXXXX)
cp "$(dirname "$0")/../config/pc/KORVITUS.CFG" "$work/"
tck=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Percent of one core that process $1 used over $seconds seconds.
measure() {
  a=$(cpu_ticks "$1"); t0=$(date +%s.%N)
  sleep "$seconds"
  b=$(cpu_ticks "$1"); t1=$(date +%s.%N)
  awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v hz="$tck" \
    'BEGIN { printf "%.2f", (b - a) / hz / (t1 - t0) * 100 }'
}

xvfb_pid=
tmux_sock=korvitus-idle-$$
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  tmux -L "$tmux_sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# --- window: a private X server, the title key sent with xdotool
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
(cd "$work" && exec env DISPLAY=$display KORVITUS_FRONTEND=window "$bin" >/dev/null 2>&1) &
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || { echo "window: the program did not start"; exit 1; }
DISPLAY=$display xdotool search --sync --name '^KORVITUS$' windowfocus --sync key x >/dev/null 2>&1 || true
sleep 1
echo "window   main menu, ${seconds} s: $(measure "$pid")% of one core"
if [ "$image" = yes ] && [ -x "$build/bench/frontend_bench" ]; then
  kill "$pid" 2>/dev/null || true
  DISPLAY=$display "$build/bench/frontend_bench"
fi
kill "$pid" 2>/dev/null || true

# --- terminal: tmux at 160 x 50
tmux -L "$tmux_sock" new-session -d -s idle -x 160 -y 50 \
  "cd '$work' && exec env -u DISPLAY -u WAYLAND_DISPLAY KORVITUS_FRONTEND=terminal '$bin'"
pid=$(tmux -L "$tmux_sock" display-message -p -t idle '#{pane_pid}')
sleep 1
tmux -L "$tmux_sock" send-keys -t idle x
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "terminal: the program did not start"; exit 1; }
echo "terminal main menu, ${seconds} s: $(measure "$pid")% of one core"
tmux -L "$tmux_sock" send-keys -t idle E
