# Korean input for the demo (sourced by ./orvane's run_demo, not a scene): a private session bus and
# ibus-daemon with the hangul engine on the demo's display, configuration and cache in
# build/demo/ibus/, so the pad remote (started after this, with QT_IM_MODULE=ibus) types Korean
# through a real input method. Started only when the demo runs on a display of its own; both
# daemons are ended by their PIDs. Without ibus or ibus-hangul the Korean scene says so and skips.

DEMO_IBUS_PID=""
DEMO_IBUS_BUS_PID=""

demo_input_method_start() {
  if ! command -v ibus-daemon >/dev/null 2>&1 || [ ! -x /usr/libexec/ibus-engine-hangul ] ||
    [ ! -x /usr/libexec/ibus-memconf ]; then
    say "Korean input: ibus or ibus-hangul is not installed; the Korean scene will be skipped"
    return 0
  fi
  local dir="$DEMO_OUT/ibus"
  mkdir -p "$dir/config" "$dir/cache" "$dir/run"
  chmod 700 "$dir/run"
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$dir/run</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
  dbus-daemon --nofork --config-file="$dir/bus.conf" --print-address=1 >"$dir/bus.address" 2>"$dir/bus.log" &
  DEMO_IBUS_BUS_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do [ -s "$dir/bus.address" ] && break; sleep 0.1; done
  local env=(env -i "DISPLAY=$DISPLAY" "HOME=$dir" "XDG_CONFIG_HOME=$dir/config" "XDG_CACHE_HOME=$dir/cache"
    "XDG_RUNTIME_DIR=$dir/run" "DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus.address")"
    "GSETTINGS_BACKEND=memory" "PATH=/usr/bin:/bin" "LANG=C.UTF-8")
  "${env[@]}" ibus-daemon --panel=disable --emoji-extension=disable --config=/usr/libexec/ibus-memconf \
    --xim=false >"$dir/daemon.log" 2>&1 </dev/null &
  DEMO_IBUS_PID=$!
  local file="" candidate
  for ((i = 0; i < 100; i++)); do
    for candidate in "$dir"/config/ibus/bus/*; do
      if [ -f "$candidate" ] && grep -q '^IBUS_ADDRESS=' "$candidate"; then file=$candidate; fi
    done
    [ -n "$file" ] && break
    sleep 0.1
  done
  [ -n "$file" ] || demo_fail "ibus-daemon wrote no address (see build/demo/ibus/daemon.log)"
  for ((i = 0; i < 10; i++)); do
    "${env[@]}" "IBUS_ADDRESS=$(sed -n 's/^IBUS_ADDRESS=//p' "$file")" ibus engine hangul >/dev/null 2>&1 && break
    sleep 0.5
  done
  export QT_IM_MODULE=ibus IBUS_ADDRESS_FILE="$file"
  say "Korean input: ibus-daemon (pid $DEMO_IBUS_PID) with the hangul engine; the pad remote uses it"
}

demo_input_method_stop() {
  local pid
  for pid in "$DEMO_IBUS_PID" "$DEMO_IBUS_BUS_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DEMO_IBUS_PID=""
  DEMO_IBUS_BUS_PID=""
  unset QT_IM_MODULE IBUS_ADDRESS_FILE
}
