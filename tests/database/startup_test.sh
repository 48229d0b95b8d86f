#!/usr/bin/env bash
# Runs the program on a fresh folder, then with a folder that cannot be made.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTRUNE_CREDENTIAL_DIR="$work/credentials"

LOCALAPPDATA="$work/app" "$program" >"$work/out" 2>"$work/err"
test -f "$work/app/Programs/Kestrune/db_version.db"
test ! -s "$work/err"

touch "$work/file"
if LOCALAPPDATA="$work/file" "$program" >/dev/null 2>"$work/err"; then
  echo "expected a failed start" >&2
  exit 1
fi
grep -q '^Startup failed: ' "$work/err"
echo "ok"
