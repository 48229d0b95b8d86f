#!/usr/bin/env bash
# kestrune.exe where no WebView2 runtime is installed (Wine has none): one
# clear message on standard error and in a message box, then exit code 1.
#   missing_runtime_test.sh <kestrune.exe> <output folder>
# Runs under the Windows test runner (scripts/test-windows), which provides
# Wine's prefix and a virtual display; without a display it is skipped (77).
set -uo pipefail
. "$(dirname "$0")/message_box.sh"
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
# picture, then answer it as a person would.
await_message_box 600 || exit 1
sleep 1  # let the box paint before its picture is taken
import -window "$box" "$out/missing-runtime-message.png" 2>/dev/null || true
answer_message_box || exit 1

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
