#!/usr/bin/env bash
# Runs a command on an X server of its own: a fresh Xvfb (1600x1000, 24 bits, no TCP) on a display number the
# server picks itself, ended when the command ends. GUI tests run this way, so each has the whole display (pointer,
# keyboard focus, stacking) and several can run at once. The command's exit status is this script's.
set -uo pipefail
(($#)) || { echo "usage: with_xvfb.sh COMMAND [ARG...]" >&2; exit 2; }

fifo_dir=$(mktemp -d) || exit 1
fifo=$fifo_dir/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" 2>"$fifo_dir/log" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$fifo_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server writes its display number once it accepts connections; nothing comes when it fails to start.
display=""
read -r -t 30 display <"$fifo" || true
if [[ ! "$display" =~ ^[0-9]+$ ]]; then
  echo "with_xvfb.sh: Xvfb did not start:" >&2
  cat "$fifo_dir/log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
