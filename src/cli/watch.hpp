#pragma once
// vel -w FILE: the command file run, its picture shown (the window, the
// terminal view or the picture file), and run again in a fresh session each
// time it or a file it loads is saved.
//   runs:     one at a time; saves during a run make one more run after it,
//             but a run that loops (loads a file it has loaded) or is still
//             going a while after the save is stopped before its next line
//             and said to be, and the saved file runs.
//   failing:  a run in which the interpreter reports a line it could not carry
//             out ("Unknown command", "can't open file", a diagnostic on
//             standard error while a line runs) says FILE:LINE: why on
//             standard error, and leaves the picture of the last good run on
//             the screen and every output as that run wrote it.
//   outputs:  every one named, each in its format, written when a run ends
//             well, never half-way (cli/watch_outputs.hpp); the view stays
//             open from run to run, titled with the file and the last run's
//             time.
//   ending:   ESC or closing the window, q and Return on standard input
//             (status 0), between runs or before the next line of one; or a
//             signal (128 + its number).

#include "cli/options.hpp"

namespace vel::cli {

int run_watch(const Settings& settings, const char* command_file);

}  // namespace vel::cli
