#!/usr/bin/env bash
# The product's event pass on Windows (under Wine, through the stand-in
# wevtapi.dll beside the probe) against the same pass of this machine's build
# (through its snapshot-folder stand-in), over the same machines: every row
# of event_logs and event_log_channels must be the same, read from both
# stores by Debian's sqlcipher shell. Two machines: the sample machine, and a
# snapshot made here with the cases that matter (batch and window edges,
# text outside ASCII, a large event, gaps, an empty channel), which then gets
# new events and a cleared log before a second start and pass.
#   event_pass_compare_test.sh <windows probe> <host probe> <sample machine> <output folder>
set -euo pipefail
windows_probe=$1 host_probe=$2 sample=$3 out=$4

skip_or_fail() {
  # A developer's run skips with the reason; under CI it fails with it.
  if [ "${CI:-}" = true ]; then
    echo "event pass comparison cannot run: $1" >&2
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}
[ -x "$host_probe" ] || skip_or_fail "no host build of the probe at $host_probe (build this machine's tree first)"
command -v sqlcipher >/dev/null || skip_or_fail "no sqlcipher shell"

# A fixed key, bytes 0 to 31: its Base64 for the probes, its hex for the shell.
key_base64=AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=
key_hex=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f

# The host stand-in has no injected failures, so neither has the Windows one.
unset KESTRUNE_WEVTAPI_FAULTS
rm -rf "$out"
mkdir -p "$out"

# Runs one start and pass of a probe over a machine into a data folder.
run_host() {
  "$host_probe" "$1" "$2" "$key_base64" >"$2.log" 2>&1 || true
  grep -q "^pass ok" "$2.log" || { echo "host pass failed:"; cat "$2.log"; exit 1; }
}
run_windows() {
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-};wevtapi=n" \
    wine "$windows_probe" "$(winepath -w "$1")" "$(winepath -w "$2")" "$key_base64" >"$2.log" 2>&1 || true
  grep -q "^pass ok" "$2.log" || { echo "Windows pass failed:"; cat "$2.log"; exit 1; }
}

# The number of events, then every stored row in key order, as SQL literals.
dump() {
  local folder=$1/Programs/Kestrune
  for query in "SELECT count(*) FROM event_logs;" "SELECT * FROM event_logs ORDER BY event_logs_id;" \
               "SELECT channel_name, active, hwm_record FROM event_log_channels ORDER BY channel_name;"; do
    local table=${query#*FROM }
    table=${table%%[ ;]*}
    sqlcipher -batch "$folder/$table.db" <<EOF | grep -v '^ok$'
PRAGMA key = '$key_hex';
.mode quote
$query
EOF
  done
}

# Both stores of one machine, row by row; the events expected at least.
compare() {
  local name=$1 at_least=$2
  dump "$out/$name-host" >"$out/$name-host.rows"
  dump "$out/$name-windows" >"$out/$name-windows.rows"
  local rows
  rows=$(head -n 1 "$out/$name-host.rows")
  if [ "$rows" -lt "$at_least" ]; then
    echo "$name: the host store holds $rows events, expected at least $at_least"
    exit 1
  fi
  if ! diff -u "$out/$name-host.rows" "$out/$name-windows.rows" >"$out/$name.diff"; then
    echo "$name: the Windows store differs from the host store:"
    head -n 40 "$out/$name.diff"
    exit 1
  fi
  echo "$name: $rows events and the channels' rows the same in both stores"
}

# An event as the system renders it.
event() {  # channel record level provider time data
  printf "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='%s'/>" "$4"
  printf "<EventID Qualifiers='16384'>%d</EventID><Version>0</Version><Level>%d</Level><Task>0</Task>" \
    $((7000 + $2 % 40)) "$3"
  printf "<TimeCreated SystemTime='%s'/><EventRecordID>%d</EventRecordID><Correlation/>" "$5" "$2"
  printf "<Channel>%s</Channel><Computer>WS-0142.corp.example</Computer><Security/></System>" "$1"
  printf "<EventData><Data Name='param1'>%s</Data></EventData></Event>" "$6"
}

# The sample machine.
run_host "$sample" "$out/sample-host"
run_windows "$sample" "$out/sample-windows"
compare sample "$(find "$sample/events" -name '*.xml' | wc -l)"

# The made snapshot: 5100 Application events (80 batches, two windows of the
# pass), text outside ASCII and personal data to mask, a large event, record
# ids with gaps and past 32 bits, a channel name outside ASCII, and a channel
# without events.
machine=$out/recorded
mkdir -p "$machine/events/Application" "$machine/events/Microsoft-Windows-Test%2FOperational" \
  "$machine/events/System" "$machine/events/Empty"
providers=("Service Control Manager" "Application Error" "MsiInstaller" "Kestrune Test")
for id in $(seq 1 5100); do
  event Application "$id" $((id % 6)) "${providers[id % 4]}" "2026-12-0$((1 + id % 9))T08:$((10 + id % 50)):00.$((1000000 + id))Z" \
    "Worker $id for S-1-5-21-1111111111-2222222222-333333333-1001 at C:\\Users\\amelie.roux\\AppData from 10.0.$((id % 250)).7" \
    >"$machine/events/Application/$id.xml"
done
channel="Microsoft-Windows-Test/Operational"
event "$channel" 1 2 "Kestrune Test" "2026-12-01T09:00:00.0000001Z" "Zählung für Kunde 東京 🙂 — “quoted” &amp; done" \
  >"$machine/events/Microsoft-Windows-Test%2FOperational/1.xml"
event "$channel" 2 3 "Kestrune Test" "2026-12-01T09:00:01.0000001Z" "$(head -c 200000 /dev/zero | tr '\0' 'y')" \
  >"$machine/events/Microsoft-Windows-Test%2FOperational/2.xml"
for id in 7 8 20 1000; do
  event System "$id" 4 "Service Control Manager" "2026-12-02T10:00:00.000000${id: -1}Z" "Service $id entered the running state" \
    >"$machine/events/System/$id.xml"
done
# Record ids past 32 bits, and a channel name outside ASCII.
mkdir -p "$machine/events/Kestrune-T%C3%A9st%2FOp%C3%A9rationnel"
for id in 4294967295 4294967296 4294967297; do
  event "Kestrune-Tést/Opérationnel" "$id" 4 "Kestrune Test" "2026-12-03T11:00:00.0000000Z" "Record $id" \
    >"$machine/events/Kestrune-T%C3%A9st%2FOp%C3%A9rationnel/$id.xml"
done
run_host "$machine" "$out/recorded-host"
run_windows "$machine" "$out/recorded-windows"
compare recorded 5109

# New events, and a cleared System log that starts again at record 1, read
# by a second start of each.
for id in $(seq 5101 5110); do
  event Application "$id" 2 "Application Error" "2026-12-10T08:00:00.${id}000Z" "Late worker $id" \
    >"$machine/events/Application/$id.xml"
done
event "Kestrune-Tést/Opérationnel" 4294967298 4 "Kestrune Test" "2026-12-10T11:00:00.0000000Z" "Record past 32 bits" \
  >"$machine/events/Kestrune-T%C3%A9st%2FOp%C3%A9rationnel/4294967298.xml"
rm -f "$machine/events/System/"*.xml
for id in 1 2 3; do
  event System "$id" 3 "Service Control Manager" "2026-12-11T10:00:0${id}.0000000Z" "After the clear $id" \
    >"$machine/events/System/$id.xml"
done
run_host "$machine" "$out/recorded-host"
run_windows "$machine" "$out/recorded-windows"
compare recorded 5123
