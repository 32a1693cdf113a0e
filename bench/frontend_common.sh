# Sourced by the front-end benchmarks: the share of one core that a process
# uses over a stretch of time, and a private X server for the window.
tck=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Percent of one core that process $1 used over $2 seconds.
measure() {
  a=$(cpu_ticks "$1"); t0=$(date +%s.%N)
  sleep "$2"
  b=$(cpu_ticks "$1"); t1=$(date +%s.%N)
  awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v hz="$tck" \
    'BEGIN { printf "%.2f", (b - a) / hz / (t1 - t0) * 100 }'
}

# Starts a virtual X server of its own; sets display and xvfb_pid.
private_x_server() {
  display=:$((90 + $$ % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
}

# What a benchmark leaves behind goes when it ends: its X server, the tmux
# servers named in tmux_socks, its folder $work.
xvfb_pid=
tmux_socks=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  for sock in $tmux_socks; do tmux -L "$sock" kill-server 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
