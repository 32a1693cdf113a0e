#!/bin/sh
# tools/pgo_train.sh PROGRAM: the images that an instrumented headless
# program draws for profile-guided optimisation (make build runs it between
# its two builds): the whole set on both machines at the shipped limit and
# at 1000 and 10000, and a filament of the antenna at 1000. The program
# writes its profiles where it was built to; the pictures are thrown away.
set -eu
[ -x "${1:-}" ] || { echo "pgo_train: no program ${1:-}" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvitus-pgo-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
printf '%s' 'xC\rEEE' > "$work/keys"

# image MACHINE [LIMIT [X_MIN X_MAX Y_MIN]]: the machine's shipped
# configuration with, when given, the last threshold (the iteration limit)
# and the view changed, then one image of it.
n=0
image() {
  n=$((n + 1))
  dir="$work/$n"
  mkdir "$dir"
  awk -v limit="${2:-}" -v x_min="${3:-}" -v x_max="${4:-}" -v y_min="${5:-}" '
    BEGIN { RS = "\r\n"; ORS = "\r\n" }
    { line[NR] = $0 }
    NR == 15 { levels = $0 }
    END {
      if (x_min != "") { line[12] = x_min; line[13] = x_max; line[14] = y_min }
      if (limit != "") line[2 * levels + 13] = limit
      # The file ends in ^Z and a NUL after its last line break.
      for (i = 1; i < NR; i++) print line[i]
      printf "%s", line[NR]
    }' "$root/config/$1/KORVITUS.CFG" > "$dir/KORVITUS.CFG"
  (cd "$dir" && KORVITUS_MACHINE=$1 "$program" < "$work/keys" > /dev/null) ||
    { echo "pgo_train: the $1 image at ${2:-the shipped limit} failed" >&2; exit 1; }
}

for machine in pc z100; do
  image "$machine"
  image "$machine" 1000
  image "$machine" 10000
  image "$machine" 1000 -1.792100 -1.768100 -0.009000
done
