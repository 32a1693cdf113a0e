#!/bin/sh
# How long the interactive front ends take to end: from the close button
# (the window manager's WM_DELETE_WINDOW, sent by build/bench/wm_close),
# End at the main menu, or Ctrl+C, to the end of the process, in
# milliseconds, the median of ROUNDS runs (default 5) of each case. In the
# middle of a picture at the slowest pace (100 iterations a second) the
# picture is stopped and kept first; the file left is checked to be an
# interrupted picture. Target: a fraction of a second in every case.
#   bench/frontend_exit.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
rounds=${ROUNDS:-5}
bin=$build/korvitus
close=$build/bench/wm_close
[ -x "$close" ] || { echo "frontend_exit: $close is not built (it needs libx11-dev)"; exit 1; }
work=$(mktemp -d /tmp/korvitus-exit-XXXXXX)
. "$(dirname "$0")/frontend_common.sh"

fresh() {
  rm -rf "$work/run" && mkdir -p "$work/run" && cp "$(dirname "$0")/../config/pc/KORVITUS.CFG" "$work/run/"
  echo "$work/run"
}

now_ms() { date +%s%3N; }

# Milliseconds until process $1 has ended (a zombie that its parent has
# not yet reaped counts as ended).
until_gone() {
  t0=$(now_ms)
  while [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null || echo Z)" != Z ]; do sleep 0.002; done
  echo $(($(now_ms) - t0))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The picture file left behind is a stopped picture.
check_kept() {
  "$build/korvitus-pid" info "$1/DEFAULT.PID" 2>/dev/null | grep -q "image: interrupted" ||
    echo "  (round without an interrupted DEFAULT.PID in $1)" >&2
}

tmux_sock=korvitus-exit-$$
tmux_socks="$tmux_sock"
private_x_server

# One round in the window: $1 the keys before the end (menu or picture),
# $2 the end (close or end), $3 the pace.
window_round() {
  dir=$(fresh)
  (cd "$dir" && exec env DISPLAY=$display KORVITUS_FRONTEND=window KORVITUS_SPEED=$3 "$bin" >/dev/null 2>&1) &
  pid=$!
  DISPLAY=$display xdotool search --sync --name '^KORVITUS' >/dev/null 2>&1
  keys="x"
  [ "$1" = picture ] && keys="x C Return E"
  for k in $keys; do
    DISPLAY=$display xdotool search --name '^KORVITUS' windowfocus --sync key "$k" >/dev/null 2>&1 || true
    sleep 0.3
  done
  sleep 1
  if [ "$2" = close ]; then DISPLAY=$display "$close"; else DISPLAY=$display xdotool key E; fi
  until_gone "$pid"
  [ "$1" = picture ] && check_kept "$dir"
  wait "$pid" 2>/dev/null || true
}

terminal_round() {
  dir=$(fresh)
  tmux -L "$tmux_sock" new-session -d -s exit -x 80 -y 25 \
    "cd '$dir' && exec env -u DISPLAY -u WAYLAND_DISPLAY KORVITUS_FRONTEND=terminal KORVITUS_SPEED=100 '$bin'"
  pid=$(tmux -L "$tmux_sock" display-message -p -t exit '#{pane_pid}')
  sleep 1
  for k in x C Enter E; do
    tmux -L "$tmux_sock" send-keys -t exit "$k"
    sleep 0.3
  done
  sleep 1
  tmux -L "$tmux_sock" send-keys -t exit C-c
  until_gone "$pid"
  check_kept "$dir"
  tmux -L "$tmux_sock" kill-server 2>/dev/null || true
}

report() {
  printf '%-52s median %4s ms  (%s)\n' "$1" "$(echo "$2" | tr ' ' '\n' | median)" "$2"
}

all=; for i in $(seq "$rounds"); do all="$all $(window_round menu close max)"; done
report "window closed at the main menu" "${all# }"
all=; for i in $(seq "$rounds"); do all="$all $(window_round menu end max)"; done
report "window, End at the main menu" "${all# }"
all=; for i in $(seq "$rounds"); do all="$all $(window_round picture close 100)"; done
report "window closed mid-picture at 100 iterations/s" "${all# }"
all=; for i in $(seq "$rounds"); do all="$all $(terminal_round)"; done
report "terminal, Ctrl+C mid-picture at 100 iterations/s" "${all# }"
