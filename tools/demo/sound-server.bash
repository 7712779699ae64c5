# Sound for the demo (sourced by ./orvane's run_demo, not a scene): sound up records what the pad
# plays from the session's PulseAudio or PipeWire server. When none is reachable (a fresh machine, a
# container, CI), a private PulseAudio daemon with one silent playback device (a null sink) serves the
# demo from build/demo/pulse/, and PULSE_SERVER points the pad remote and the scenes at it. It is
# ended by its PID.

DEMO_PULSE_PID=""

demo_sound_server_start() {
  if pactl info >/dev/null 2>&1; then
    say "Sound: using the session's sound server ($(pactl info 2>/dev/null | sed -n 's/^Server Name: //p'))"
    return 0
  fi
  command -v pulseaudio >/dev/null 2>&1 || { say "Sound: no sound server and no pulseaudio; sound up will report that"; return 0; }
  local dir="$DEMO_OUT/pulse"
  mkdir -p "$dir/run" "$dir/config"
  cat >"$dir/default.pa" <<PA
load-module module-null-sink sink_name=demo_speakers rate=48000 channels=2
set-default-sink demo_speakers
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
PA
  HOME="$dir" XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir/run" XDG_CONFIG_HOME="$dir/config" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    -F "$dir/default.pa" --log-target="file:$dir/daemon.log" </dev/null >/dev/null 2>&1 &
  DEMO_PULSE_PID=$!
  export PULSE_SERVER="unix:$dir/native"
  local i
  for ((i = 0; i < 100; i++)); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$DEMO_PULSE_PID" 2>/dev/null || demo_fail "the demo's PulseAudio daemon ended (see build/demo/pulse/daemon.log)"
    sleep 0.1
  done
  pactl info >/dev/null 2>&1 || demo_fail "the demo's PulseAudio daemon did not answer within 10 s"
  say "Sound: started a private PulseAudio daemon (pid $DEMO_PULSE_PID) with a silent playback device"
}

demo_sound_server_stop() {
  if [ -n "$DEMO_PULSE_PID" ]; then
    kill "$DEMO_PULSE_PID" 2>/dev/null || true
    wait "$DEMO_PULSE_PID" 2>/dev/null || true
    DEMO_PULSE_PID=""
  fi
}
