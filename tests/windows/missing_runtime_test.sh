#!/usr/bin/env bash
# kestrune.exe where no WebView2 runtime is installed (Wine has none): one
# clear message on standard error and in a message box, then exit code 1.
#   missing_runtime_test.sh <kestrune.exe> <output folder>
# Runs under the Windows test runner (scripts/test-windows), which provides
# Wine's prefix and a virtual display; without a display it is skipped (77).
set -uo pipefail
program=$1
out=$2
expected="Kestrune needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Install the WebView2 Runtime, then start Kestrune again."

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "skipped: the message box needs a display and xdotool"
  exit 77
fi
mkdir -p "$out"
wine "$program" >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

# The message box stays until someone answers it: wait for it, take its
# picture, then press Enter as a person would.
box=""
for _ in $(seq 600); do
  box=$(xdotool search --onlyvisible --name '^Kestrune$' 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$box" ]; then
  echo "FAIL: no message box appeared"
  kill "$pid" 2>/dev/null
  cat "$out/stderr.txt"
  exit 1
fi
sleep 1  # let the box paint before its picture is taken
import -window "$box" "$out/missing-runtime-message.png" 2>/dev/null || true
# On a busy machine a key press can reach the box before it takes input, and
# with no window manager nothing gives it the focus. So, every few seconds
# until the program has ended: find the box again, focus it and press Enter.
for _ in $(seq 10); do
  kill -0 "$pid" 2>/dev/null || break
  for box in $(xdotool search --onlyvisible --name '^Kestrune$' 2>/dev/null); do
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key --window "$box" Return 2>/dev/null
  done
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program did not end after the message box was answered; the screen: $out/screen-at-failure.png"
  import -window root "$out/screen-at-failure.png" 2>/dev/null
  kill "$pid"
  exit 1
fi
wait "$pid"
code=$?

status=0
if [ "$code" -ne 1 ]; then
  echo "FAIL: exit code $code, expected 1"
  status=1
fi
if [ "$(tr -d '\r' <"$out/stderr.txt")" != "$expected" ]; then
  echo "FAIL: standard error was:"
  cat "$out/stderr.txt"
  status=1
fi
[ "$status" -eq 0 ] && echo "one message, exit code 1; picture: $out/missing-runtime-message.png"
exit "$status"
