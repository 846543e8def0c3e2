# Starts and stops the shipped test printer (build/test_printer) for the
# scripts; sourced, never run. The caller builds it first.

# Starts the test printer recording into the output file given first, with
# any further test printer options; sets TEST_PRINTER_PID and
# TEST_PRINTER_DEVICE (the pseudo-terminal to put in LPT1).
start_test_printer() {
  local output=$1
  shift
  coproc TEST_PRINTER { exec "$kveltar_top/build/test_printer" "$@" "$output"; }
  read -r TEST_PRINTER_DEVICE <&"${TEST_PRINTER[0]}"
}

# Ends the test printer, if one was started, with everything it took in its file.
stop_test_printer() {
  [ -n "${TEST_PRINTER_PID:-}" ] || return 0
  kill "$TEST_PRINTER_PID" 2>/dev/null || true
  wait "$TEST_PRINTER_PID" 2>/dev/null || true
  TEST_PRINTER_PID=
}
