# Starts and stops the shipped printer emulator (build/printer_emulator) for the
# scripts; sourced, never run. The caller builds it first.

# Starts the printer emulator recording into the output file given first, with
# any further options of the emulator; sets EMULATOR_PID and
# EMULATOR_DEVICE (the pseudo-terminal to put in LPT1).
start_printer_emulator() {
  local output=$1
  shift
  coproc EMULATOR { exec "$kveltar_top/build/printer_emulator" "$@" "$output"; }
  read -r EMULATOR_DEVICE <&"${EMULATOR[0]}"
}

# Ends the printer emulator, if one was started, with everything it took in its file.
stop_printer_emulator() {
  [ -n "${EMULATOR_PID:-}" ] || return 0
  kill "$EMULATOR_PID" 2>/dev/null || true
  wait "$EMULATOR_PID" 2>/dev/null || true
  EMULATOR_PID=
}
