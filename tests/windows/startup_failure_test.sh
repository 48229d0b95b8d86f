#!/usr/bin/env bash
# kestrune.exe failing after the runtime check, beside a stand-in runtime
# loader (standin_webview2_loader.cpp): every such failure shows its text in
# a message box and on standard error, then the program exits with 1.
#   startup_failure_test.sh <kestrune.exe> <stand-in WebView2Loader.dll> <output folder> <case>
# Cases: "setup-hook" (a damaged version file), "environment", "window".
# Runs under the Windows test runner (scripts/test-windows), which provides
# Wine's prefix and a virtual display; without a display it is skipped (77).
set -uo pipefail
. "$(dirname "$0")/message_box.sh"
program=$1
standin=$2
out=$3/$4
case=$4

if [ -z "${DISPLAY:-}" ] || ! command -v xdotool >/dev/null; then
  echo "skipped: the message box needs a display and xdotool"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/program" "$out/data/Programs/Kestrune"
# The program loads the loader from its own folder only.
cp "$program" "$out/program/kestrune.exe"
cp "$standin" "$out/program/WebView2Loader.dll"
data=$(winepath -w "$out/data" 2>/dev/null)
exe=$(winepath -w "$out/program/kestrune.exe" 2>/dev/null)

case $case in
  setup-hook)
    export KESTRUNE_STANDIN_WEBVIEW2=pending
    head -c 4096 /dev/urandom >"$out/data/Programs/Kestrune/db_version.db"
    expected="error while running the application: file is not a database"
    ;;
  environment)
    export KESTRUNE_STANDIN_WEBVIEW2=no-environment
    expected="error while running the application: cannot create the WebView2 environment: "
    ;;
  window)
    export KESTRUNE_STANDIN_WEBVIEW2=no-window
    expected="error while running the application: cannot create the window 'main': "
    ;;
  *)
    echo "unknown case $case"
    exit 2
    ;;
esac

# Wine sets LOCALAPPDATA itself for a program started from here, but a
# program started by another keeps the environment it is given: the files
# of this run stay in its own folder.
wine cmd /c "set LOCALAPPDATA=$data&& $exe" >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

# The message box stays until someone answers it: wait for it (the start-up
# hook derives the database key first, which takes a while under Wine), take
# its picture, then press Enter as a person would.
await_message_box 1800 || exit 1
sleep 1  # let the box paint before its picture is taken
import -window "$box" "$out/$case-message.png" 2>/dev/null || true
# The program's windows went before the box came: it stands alone (the
# display learns of a hidden window a moment later).
for _ in $(seq 50); do
  windows=$(xdotool search --onlyvisible --name '^(Main App|Alert Monitor)$' 2>/dev/null | wc -l)
  [ "$windows" -eq 0 ] && break
  sleep 0.2
done
import -window root "$out/$case-screen.png" 2>/dev/null || true
answer_message_box || exit 1

status=0
if [ "$code" -ne 1 ]; then
  echo "FAIL: exit code $code, expected 1"
  status=1
fi
last=$(tr -d '\r' <"$out/stderr.txt" | tail -n 1)
if [[ "$last" != "$expected"* ]]; then
  echo "FAIL: standard error ended with '$last', expected '$expected...'; all of it:"
  cat "$out/stderr.txt"
  status=1
fi
if [ "$case" = setup-hook ] && ! tr -d '\r' <"$out/stderr.txt" | grep -qx "Startup failed: file is not a database"; then
  echo "FAIL: the hook's own line is missing from standard error:"
  cat "$out/stderr.txt"
  status=1
fi
if [ "$windows" -ne 0 ]; then
  echo "FAIL: $windows of the program's windows stayed visible beside the message box"
  status=1
fi
[ "$status" -eq 0 ] && echo "'$last' in a message box and on standard error, exit code 1; picture: $out/$case-message.png"
exit "$status"
