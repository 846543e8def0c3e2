// End-to-end harness: the built program in a real terminal (tmux at 80x25)
// with an emulated printer as its printer. One header for the tests; each
// part is in a file of its own, by what it drives:
//   processes.h  scratch folders, commands, the program run without a terminal
//   terminal.h   the tmux pane: keys, snapshots of text and colours, the end
//   printers.h   the printer emulator and the network printers
//   operator.h   the horn listener and the automated operator
//   dialogue.h   the prompts, the test texts, the dialogue's steps, ProgramTest
#pragma once

#include "tests/e2e/dialogue.h"
#include "tests/e2e/operator.h"
#include "tests/e2e/printers.h"
#include "tests/e2e/processes.h"
#include "tests/e2e/terminal.h"
