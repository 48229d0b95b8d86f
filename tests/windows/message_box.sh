# The program's message box under Wine, as a person meets it: sourced by the
# tests that start kestrune.exe in the background as $pid, with $out their
# output folder.

# Waits up to `tenths` tenths of a second for the box; sets $box. Fails, with
# a picture of the screen, when none came (or the program ended first).
await_message_box() {
  local tenths=$1
  box=""
  for _ in $(seq "$tenths"); do
    box=$(xdotool search --onlyvisible --name '^Kestrune$' 2>/dev/null | head -n 1)
    [ -n "$box" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: no message box appeared; the screen: $out/screen-at-failure.png"
  import -window root "$out/screen-at-failure.png" 2>/dev/null
  kill "$pid" 2>/dev/null
  cat "$out/stderr.txt"
  return 1
}

# Answers the box until the program has ended; sets $code to its exit code.
# On a busy machine a key press can reach the box before it takes input, and
# with the program's own windows hidden nothing may give it the keyboard: so,
# every few seconds, find the box again, focus it, press Enter, and click its
# OK button (centred 21 pixels above its bottom).
answer_message_box() {
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break
    for box in $(xdotool search --onlyvisible --name '^Kestrune$' 2>/dev/null); do
      xdotool windowfocus "$box" 2>/dev/null
      xdotool key --window "$box" Return 2>/dev/null
      eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)"
      [ -n "${WIDTH:-}" ] && xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 21)) sleep 0.2 click 1 2>/dev/null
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
    return 1
  fi
  wait "$pid"
  code=$?
}
