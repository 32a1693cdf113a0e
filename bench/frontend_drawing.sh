#!/bin/sh
# What the interactive front ends cost while the program draws a picture at
# a pace a person can watch: process CPU time over wall time during SECONDS
# (default 10) of the default picture at KORVITUS_SPEED (default 10000), for
# the window under a virtual X server (Xvfb), the terminal in tmux at
# 80 x 25 and 200 x 60 (block symbols) and in an xterm with sixel graphics,
# and the terminal's cost over the window's (target: at most the window's
# cost plus a little).
#   bench/frontend_drawing.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
seconds=${SECONDS_DRAWING:-10}
speed=${KORVITUS_SPEED:-10000}
bin=$build/korvitus
work=$(mktemp -d /tmp/korvitus-drawing-XXXXXX)
. "$(dirname "$0")/frontend_common.sh"

# A fresh directory with the PC's configuration.
fresh() {
  rm -rf "$work/$1" && mkdir -p "$work/$1" && cp "$(dirname "$0")/../config/pc/KORVITUS.CFG" "$work/$1/"
  echo "$work/$1"
}

tmux_sock=korvitus-drawing-$$
tmux_socks="$tmux_sock-80x25 $tmux_sock-200x60"

# --- window: a private X server, the keys sent with xdotool
private_x_server
dir=$(fresh window)
(cd "$dir" && exec env DISPLAY=$display KORVITUS_FRONTEND=window KORVITUS_SPEED=$speed "$bin" >/dev/null 2>&1) &
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || { echo "window: the program did not start"; exit 1; }
for k in x C Return E; do
  DISPLAY=$display xdotool search --sync --name '^KORVITUS' windowfocus --sync key "$k" >/dev/null 2>&1 || true
  sleep 0.3
done
sleep 1
window=$(measure "$pid" "$seconds")
echo "window             drawing at $speed iterations/s, ${seconds} s: $window% of one core"
kill "$pid" 2>/dev/null || true

ratio() { awk -v t="$1" -v w="$window" 'BEGIN { printf "%.2f", (w > 0 ? t / w : 0) }'; }

# --- terminal: sixel images in an xterm that has them, on the same X server
dir=$(fresh sixel)
(cd "$dir" && exec xterm -display "$display" -geometry 80x25 -ti vt340 -T korvitus-sixel \
  -e env -u DISPLAY KORVITUS_FRONTEND=terminal KORVITUS_SPEED=$speed "$bin") >/dev/null 2>&1 &
xterm_pid=$!
sleep 1.5
pid=$(pgrep -P "$xterm_pid" | head -1)
for k in x C Return E; do
  DISPLAY=$display xdotool search --sync --name '^korvitus-sixel$' windowfocus --sync key "$k" >/dev/null 2>&1 || true
  sleep 0.3
done
sleep 1
if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
  cost=$(measure "$pid" "$seconds")
  echo "terminal xterm sixel 80x25 drawing at $speed iterations/s, ${seconds} s: $cost% of one core (ratio to the window $(ratio "$cost"))"
  kill "$pid" 2>/dev/null || true
else
  echo "terminal xterm sixel: the program did not start"
fi

# --- terminal: tmux at two sizes
for size in 80x25 200x60; do
  dir=$(fresh "terminal-$size")
  tmux -L "$tmux_sock-$size" new-session -d -s "t$size" -x "${size%x*}" -y "${size#*x}" \
    "cd '$dir' && exec env -u DISPLAY -u WAYLAND_DISPLAY KORVITUS_FRONTEND=terminal KORVITUS_SPEED=$speed '$bin'"
  pid=$(tmux -L "$tmux_sock-$size" display-message -p -t "t$size" '#{pane_pid}')
  sleep 1
  for k in x C Enter E; do
    tmux -L "$tmux_sock-$size" send-keys -t "t$size" "$k"
    sleep 0.3
  done
  sleep 1
  kill -0 "$pid" 2>/dev/null || { echo "terminal: the program did not start"; exit 1; }
  cost=$(measure "$pid" "$seconds")
  echo "terminal tmux $size drawing at $speed iterations/s, ${seconds} s: $cost% of one core (ratio to the window $(ratio "$cost"))"
  kill "$pid" 2>/dev/null || true
done
