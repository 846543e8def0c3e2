# Starts and stops the shipped printer emulator (build/kveltar-emulator) for the
# scripts, and describes the printers scripts/run starts; sourced, never run.
# The caller builds it first.

# The emulator's options for a printer scripts/run starts, one a line:
# dot-matrix, a common 9-pin printer (ESC/P, 250 characters a second in draft,
# an 8 KiB memory), or laser, a PCL printer of 20 pages a minute with its
# first page 5 s after the page's last byte.
run_printer_options() {
  case $1 in
    dot-matrix) printf '%s\n' --printer dot-matrix --rate 250 --buffer 8192 ;;
    laser) printf '%s\n' --printer laser --ppm 20 --first-page 5 ;;
    *) return 1 ;;
  esac
}

# The notice about the printer scripts/run started ($1: dot-matrix or laser,
# $2: its address, $3: its output file, $4: its horn file, $5: its paper
# without the extension), in lines of at most 80 columns.
run_printer_notice() {
  local model=$1 address=$2 output=$3 horn=$4 paper=$5
  echo "No printer is configured: printing to the printer emulator, a network"
  echo "printer at $address:"
  if [ "$model" = laser ]; then
    cat <<NOTICE
a laser printer (PCL 5, letter paper) of 20 pages a minute, each page out 5 s
after its last byte at the soonest. Answer Y to "Is this a Laser Printer?":
the program prints ten copies, 20 pages of the normal letter, in about 62 s.
Its horn (the terminal's bell) sounds when the page holding the bell after the
text comes out: press a key then to stop the clock. The report's time is the
horn's second figure, the time "after the printer started from idle".
It obeys special features such as Esc ( s 3 B (bold) and Esc & l 1 O
(landscape); Esc E, the dot-matrix printer's bold, is no feature here: it
resets a PCL printer, so every line after one comes out on a sheet of its own.
The dot-matrix printer: scripts/run dot-matrix.
NOTICE
  else
    cat <<NOTICE
a dot-matrix printer (ESC/P, 9 pins, 80 columns) of 250 characters a second in
draft with an 8 KiB memory; letter quality prints at a quarter of that, and
each line feed takes 45 ms. The normal letter takes about 20 s. Its horn (the
terminal's bell) sounds when it prints the bell after the text: press a key
then to stop the clock. The report's time is the horn's second figure, the
time "after the printer started from idle". The report shows fewer characters
a second than the draft speed: the paper's feeds take time, and line ends are
not counted. It obeys special features such as Esc E (bold), SI (condensed),
Esc x 1 (letter quality). A laser printer: scripts/run laser.
NOTICE
  fi
  echo "What it receives goes to $output, its horn's lines to"
  echo "$horn; once the program has ended, the emulator is"
  echo "switched off and draws the pages it printed in $paper.pdf."
}

# Starts the printer emulator recording into the output file given first, with
# any further options of the emulator; sets EMULATOR_PID and
# EMULATOR_DEVICE (its first line, the value to put in LPT1).
start_printer_emulator() {
  local output=$1
  shift
  coproc EMULATOR { exec "$kveltar_top/build/kveltar-emulator" "$@" "$output"; }
  read -r EMULATOR_DEVICE <&"${EMULATOR[0]}"
}

# Ends the printer emulator, if one was started, with everything it took in its file.
stop_printer_emulator() {
  [ -n "${EMULATOR_PID:-}" ] || return 0
  kill "$EMULATOR_PID" 2>/dev/null || true
  wait "$EMULATOR_PID" 2>/dev/null || true
  EMULATOR_PID=
}
