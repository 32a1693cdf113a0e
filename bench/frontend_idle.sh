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
. "$(dirname "$0")/frontend_common.sh"

tmux_sock=korvitus-idle-$$
tmux_socks="$tmux_sock"

# --- window: a private X server, the title key sent with xdotool
private_x_server
(cd "$work" && exec env DISPLAY=$display KORVITUS_FRONTEND=window "$bin" >/dev/null 2>&1) &
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || { echo "window: the program did not start"; exit 1; }
DISPLAY=$display xdotool search --sync --name '^KORVITUS' windowfocus --sync key x >/dev/null 2>&1 || true
sleep 1
echo "window   main menu, ${seconds} s: $(measure "$pid" "$seconds")% of one core"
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
echo "terminal main menu, ${seconds} s: $(measure "$pid" "$seconds")% of one core"
tmux -L "$tmux_sock" send-keys -t idle E
