#!/usr/bin/env bash
# A choice of devices by name, across a restart of the program and of the
# sound server:
#   1. first server: --list-devices shows names and descriptions; the delay
#      runs with --capture-device "Monitor of Radio" --playback-device tv
#      (a description and a name) and is heard on the hub; the settings file
#      is written as the window writes it (index and name of each device).
#   2. the server again, new: a "spare" sink is loaded and made the default
#      sink and source, so every index moves by one; the stored indexes now
#      point at other devices (hub.monitor and radio: a feedback loop). The
#      delay runs from the settings file alone and must still be heard.
# The program never sees PULSE_SOURCE or PULSE_SINK, and the server's default
# devices are not the radio or the tv, so the default cannot pass for a choice.
#   devices_by_name.sh PROGRAM STACK_SCRIPT TOLERANCE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--phase" ]; then
  phase=$2 program=$3 work=$4 tolerance=$5
  index_of() {  # index_of LISTING SECTION NAME
    awk -v section="$2" -v name="$3" '
      /^Recording devices:/ { in_section = (section == "capture") }
      /^Playback devices:/  { in_section = (section == "playback") }
      in_section && $2 == name { print $1; exit }' <<<"$1"
  }
  if [ "$phase" = second ]; then
    pactl load-module module-null-sink sink_name=spare sink_properties=device.description=Spare >/dev/null
    pactl set-default-sink spare
    pactl set-default-source spare.monitor
  else
    pactl set-default-sink hub
    pactl set-default-source hub.monitor
  fi
  listing=$(env -u PULSE_SOURCE -u PULSE_SINK "$program" --list-devices)
  echo "--- devices ($phase server)"
  echo "$listing"
  for wanted in "radio.monitor  Monitor of Radio" "tv  TV" "hub  Hub"; do
    grep -q "^ *[0-9]\+  $wanted\$" <<<"$listing" || {
      echo "FAIL: --list-devices does not show '$wanted'"
      exit 1
    }
  done
  radio=$(index_of "$listing" capture radio.monitor)
  tv=$(index_of "$listing" playback tv)
  # The program, as the end-to-end run starts it, without the stack's defaults.
  wrapper="$work/program-$phase.sh"
  if [ "$phase" = first ]; then
    cat >"$work/settings.ini" <<INI
[waveOut]
deviceId=$tv
deviceName=tv
[waveIn]
deviceId=$radio
deviceName=radio.monitor
INI
    printf '#!/bin/sh\nexec env -u PULSE_SOURCE -u PULSE_SINK %q "$@" --capture-device "Monitor of Radio" --playback-device tv\n' \
      "$program" >"$wrapper"
  else
    stored_radio=$(sed -n '/^\[waveIn\]/,/^\[/s/^deviceId=//p' "$work/settings.ini")
    stored_tv=$(sed -n '/^\[waveOut\]/,/^\[/s/^deviceId=//p' "$work/settings.ini")
    if [ "$radio" = "$stored_radio" ] || [ "$tv" = "$stored_tv" ]; then
      echo "FAIL: the indexes did not move (radio.monitor $radio, tv $tv): the test proves nothing"
      exit 1
    fi
    printf '#!/bin/sh\nexec env -u PULSE_SOURCE -u PULSE_SINK %q "$@" --settings %q\n' \
      "$program" "$work/settings.ini" >"$wrapper"
  fi
  chmod +x "$wrapper"
  "$here/../e2e_headless/headless_delay.sh" \
    "$wrapper" 2.35 "$tolerance" | tee "$work/$phase.log"
  grep -q "^Recording device: $radio (Monitor of Radio) radio.monitor$" "$work/$phase.log" || {
    echo "FAIL: the program did not record radio.monitor (index $radio now)"
    exit 1
  }
  grep -q "^Playback device: $tv (TV) tv$" "$work/$phase.log" || {
    echo "FAIL: the program did not play on tv (index $tv now)"
    exit 1
  }
  exit 0
fi

program=$1 stack=$2 tolerance=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-names.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
"$stack" "$0" --phase first "$program" "$work" "$tolerance" || status=$?
[ "$status" -eq 0 ] || exit "$status"
"$stack" "$0" --phase second "$program" "$work" "$tolerance"
