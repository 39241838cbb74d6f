# Sourced by the private sound-server scripts: what a client of the stack sees.
#   export_client_environment STACK_DIR SERVER_DESCRIPTION
# ALSA_CONFIG_PATH (a config whose "default" PCM is the pulse plugin, plus the
# PCMs radio, radio_monitor, tv, tv_monitor, hub_monitor and no_server),
# PULSE_SOURCE=radio.monitor, PULSE_SINK=tv, QV_HUB_SOURCE=hub.monitor, and
# TSAN_OPTIONS with suppressions for libpulse's internal races.
export_client_environment() {
  local stack_dir=$1 description=$2
  local alsa_conf="$stack_dir/asound.conf"
  cat >"$alsa_conf" <<ALSA
</usr/share/alsa/alsa.conf>
pcm.!default { type pulse hint { show on description "Default ($description)" } }
ctl.!default { type pulse }
pcm.radio { type pulse device "radio" hint { show on description "Radio" } }
pcm.radio_monitor { type pulse device "radio.monitor" hint { show on description "Radio monitor" } }
pcm.tv { type pulse device "tv" hint { show on description "TV" } }
pcm.tv_monitor { type pulse device "tv.monitor" hint { show on description "TV monitor" } }
pcm.hub_monitor { type pulse device "hub.monitor" hint { show on description "Hub monitor" } }
pcm.no_server { type pulse server "unix:$stack_dir/nothing-here" hint { show on description "No server" } }
ALSA
  export ALSA_CONFIG_PATH="$alsa_conf"
  export PULSE_SOURCE=radio.monitor
  export PULSE_SINK=tv
  export QV_HUB_SOURCE=hub.monitor
  # libpulse's own threads share buffers in ways ThreadSanitizer cannot follow
  # (the library is not instrumented): keep its reports about libpulse internals out.
  cat >"$stack_dir/tsan.supp" <<SUPP
race:libpulsecommon
race:libpulse.so
SUPP
  export TSAN_OPTIONS="${TSAN_OPTIONS:-} suppressions=$stack_dir/tsan.supp"
}
