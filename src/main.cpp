// Wiring: the command line, then the front end it names: a batch, the test
// page, a watch, a step, or one session at the prompt.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/batch.hpp"
#include "cli/options.hpp"
#include "cli/outputs.hpp"
#include "cli/session.hpp"
#include "cli/step.hpp"
#include "cli/test_page.hpp"
#include "cli/watch.hpp"
#include "core/command_table.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"

namespace {

constexpr const char* kUsage =
    "usage: vel [OPTION]... [COMMAND-FILE | -]\n"
    "       vel -b [OPTION]... COMMAND-FILE...\n"
    "       vel -w [OPTION]... COMMAND-FILE\n"
    "       vel --step [OPTION]... COMMAND-FILE\n"
    "       vel --test-page [DEVICE] [OPTION]...\n"
    "       vel --help | --version\n"
    "\n"
    "Runs the command file, if one is named (- for standard input), then reads\n"
    "commands at the \"* \" prompt. With -b, runs each command file on its own,\n"
    "without banner or prompt, and writes its picture beside it (house.vel gives\n"
    "house.png; -T png,pdf,svg one in each format); its status is 2 when a file,\n"
    "a line or an output fails.\n"
    "\n"
    "With -w, runs the command file and runs it again in a fresh interpreter each\n"
    "time it or a file it loads is saved, writing every output after each run that\n"
    "ends well; a run that fails names its line on standard error and leaves every\n"
    "output as the last good run wrote it. ESC or closing the window, or q and\n"
    "Return, ends it. With --step, stops before each line of the command file, every\n"
    "output written as it stands: Return runs the line, n LINE runs through line\n"
    "LINE, c runs on, q quits.\n"
    "With --test-page, draws every line type and width, marker, fill, font,\n"
    "writing mode and colour, each labelled with its command, on the screen or\n"
    "on DEVICE (21 the printer, 31 the metafile); in a window (-d window) it stays\n"
    "up until a key or a click.\n"
    "\n"
    "Options (each wins over the environment setting named after it):\n"
    "  -o FILE    where the picture is written          VEL_OUTPUT (default vel.png)\n"
    "             as .png, .pdf or .svg by its name; again for more outputs of the\n"
    "             same drawing\n"
    "  -s WxH     size of the raster                    VEL_SIZE (default 1024x768)\n"
    "  -d MODE    window, terminal, none or auto        VEL_DISPLAY (default auto)\n"
    "             or browser: the picture and the console in a web page\n"
    "  -t FILE    write one line per VDI request        VEL_TRACE\n"
    "  -i FILE    answer input requests from FILE       VEL_INPUT\n"
    "  -b         batch: every argument is a command file\n"
    "  -T LIST    batch: write png, pdf and/or svg (comma-separated) beside each file\n"
    "  -w         watch the command file: run it again at each save\n"
    "  --step     run the command file one line at a time\n"
    "  --test-page [DEVICE]  draw the test page on the screen (1) or on DEVICE\n"
    "  --listen [ADDRESS:]PORT  with -d browser: where the page is served (default\n"
    "             127.0.0.1 and a free port; another address is open to the network)\n"
    "  --token FILE  with -d browser: the page's token, FILE's first line\n"
    "             (default a fresh random one)\n"
    "  --serve    with -d browser: standard input is not read; the page's console\n"
    "             is the only one\n"
    "  --         ends the options, which may stand anywhere before it\n"
    "\n"
    "Environment:\n"
    "  VEL_TERMINAL=KIND  the terminal view's format: sixel, kitty, iterm or symbols\n"
    "  VEL_PROFILE=1      print drawing and picture-writing times on standard error at the end\n"
    "  VEL_HISTORY=FILE   the prompt's history (default ~/.local/state/vel/history; empty: none)\n"
    "\n"
    "At the prompt, hel lists the help file vel.doc (the one in the current\n"
    "folder, else the one installed with the program); man vel has the rest.\n";

// A descriptor 0, 1 or 2 left closed by whoever started the program would go
// to the first file opened, and diagnostics would land in the save file.
void open_standard_descriptors() {
  // The upward order matters: with 1 and 2 closed, the turn for 1 fills 1 and the next one fills
  // 2. Going downwards, the open meant for 2 would land on 1.
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free descriptor is fd, the ones below it being open.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)!open("/dev/null", O_RDWR);
  }
}

int run(const vel::cli::Options& options) {
  using namespace vel;
  if (options.batch) return cli::run_batch(options);
  // Standard input (-) is read as it comes and cannot be written over.
  if (!options.test_page && !(options.files.size() == 1 && options.files.front() == "-") &&
      !cli::outputs_spare_the_command_files(options)) {
    return 2;
  }
  if (!cli::outputs_are_usable(options)) return 2;
  if (options.test_page) return cli::run_test_page(options.settings, static_cast<int16_t>(options.test_page_device));
  if (options.watch) return cli::run_watch(options.settings, options.files.front().c_str());

  std::string command_file;
  if (!options.files.empty()) command_file = options.files.front() == "-" ? "/dev/stdin" : options.files.front();
  if (options.step) return cli::run_step(options.settings, command_file.c_str());
  return cli::run_session(options.settings, command_file.empty() ? nullptr : command_file.c_str(), false).status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel;
  open_standard_descriptors();
  const cli::Options options = cli::parse_options(argc, argv,
                                                  [](const char* name) -> const char* { return std::getenv(name); });
  if (!options.error.empty()) {
    std::fprintf(stderr, "vel: %s\n\n%s", options.error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    std::fputs("\nCommands (the first three letters are enough):\n", stdout);
    for (const Command& c : commands) std::printf("  %s %-26s %s\n", c.keyword, c.arguments, c.meaning);
    return 0;
  }
  if (options.version) {
    std::printf("vel %s\n", VEL_VERSION);
    return 0;
  }
  if (platform::is_terminal(stdin)) platform::remember_terminal_mode(fileno(stdin));
  platform::install_exit_signals();
  platform::watch_output(stdout);
  // The view is made before any main loop runs: a view that cannot be had
  // (a browser view's port in use) ends the program from there.
  try {
    return run(options);
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}
