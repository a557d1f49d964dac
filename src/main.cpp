// Wiring: the command line, then one session at the prompt or one per file of
// a batch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/options.hpp"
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
    "house.png).\n"
    "\n"
    "With -w, runs the command file and runs it again in a fresh interpreter each\n"
    "time it or a file it loads is saved; a run that fails names its line on\n"
    "standard error and leaves the last good picture. ESC or closing the window,\n"
    "or q and Return, ends it. With --step, stops before each line of the command\n"
    "file: Return runs it, n LINE runs through line LINE, c runs on, q quits.\n"
    "With --test-page, draws every line type and width, marker, fill, font,\n"
    "writing mode and colour, each labelled with its command, on the screen or\n"
    "on DEVICE (21 the printer, 31 the metafile).\n"
    "\n"
    "Options (each wins over the environment setting named after it):\n"
    "  -o FILE    where the picture is written          VEL_OUTPUT (default vel.png)\n"
    "  -s WxH     size of the raster                    VEL_SIZE (default 1024x768)\n"
    "  -d MODE    window, terminal, none or auto        VEL_DISPLAY (default auto)\n"
    "  -t FILE    write one line per VDI request        VEL_TRACE\n"
    "  -i FILE    answer input requests from FILE       VEL_INPUT\n"
    "  -b         batch: every argument is a command file\n"
    "  -w         watch the command file: run it again at each save\n"
    "  --step     run the command file one line at a time\n"
    "  --test-page [DEVICE]  draw the test page on the screen (1) or on DEVICE\n"
    "  --         ends the options\n"
    "\n"
    "Environment:\n"
    "  VEL_TERMINAL=KIND  the terminal view's format: sixel, kitty, iterm or symbols\n"
    "  VEL_PROFILE=1      print drawing and picture-writing times on standard error at the end\n"
    "\n"
    "At the prompt, hel lists the help file vel.doc (the one in the current\n"
    "folder, else the one installed with the program); man vel has the rest.\n";

// A descriptor 0, 1 or 2 left closed by whoever started the program would go
// to the first file opened, and diagnostics would land in the save file.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free descriptor is fd, the ones below it being open.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)!open("/dev/null", O_RDWR);
  }
}

// The output's extension (".png" when it has none), with its dot.
std::string extension_of(const char* output) {
  const std::string out = output != nullptr && *output != '\0' ? output : "vel.png";
  const size_t slash = out.rfind('/');
  const size_t dot = out.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? out.substr(dot) : ".png";
}

// The file's name with ext in place of its own extension, beside it.
std::string with_extension(const std::string& file, const std::string& ext) {
  const size_t slash = file.rfind('/');
  const size_t dot = file.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_ext ? file.substr(0, dot) : file) + ext;
}

// Where the picture of file is written: outside a batch the output, else -o
// names it for a lone file, and otherwise it goes beside the file with the
// output's extension.
std::string picture_of(const vel::cli::Options& o, const std::string& file) {
  if (!o.batch) return o.settings.output != nullptr && *o.settings.output != '\0' ? o.settings.output : "vel.png";
  return o.output_given && o.files.size() == 1 ? std::string(o.settings.output)
                                               : with_extension(file, extension_of(o.settings.output));
}

// True when no file a run may write is one of its command files, by
// device and inode, so that another spelling or a link is caught too: a
// picture written over a command file would lose it. Each one that is says
// so on standard error.
bool outputs_spare_the_command_files(const vel::cli::Options& o) {
  struct Input {
    const std::string* name;
    dev_t device;
    ino_t inode;
  };
  std::vector<Input> inputs;
  for (const std::string& file : o.files) {
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) inputs.push_back({&file, st.st_dev, st.st_ino});
  }
  bool spared = true;
  const auto check = [&](const std::string& output, const std::string& what) {
    struct stat st;
    if (stat(output.c_str(), &st) != 0) return;
    for (const Input& in : inputs) {
      if (in.device != st.st_dev || in.inode != st.st_ino) continue;
      std::fprintf(stderr, "vel: %s would be written to %s, which is the command file %s; nothing was run\n",
                   what.c_str(), output.c_str(), in.name->c_str());
      spared = false;
      return;
    }
  };
  for (const std::string& file : o.files) {
    const std::string picture = picture_of(o, file);
    check(picture, "the picture of " + file);
    // The printer and the metafile write beside the picture, when the file opens them.
    check(with_extension(picture, ".pdf"), "the printer's page of " + file);
    check(with_extension(picture, ".svg"), "the metafile of " + file);
  }
  if (o.settings.trace != nullptr && *o.settings.trace != '\0') check(o.settings.trace, "the trace");
  return spared;
}

// Each file in a session of its own; 2 when any could not be run or its
// picture could not be written, each said on standard error, or when an
// output is one of the command files, and then none is run.
int run_batch(const vel::cli::Options& o) {
  if (!outputs_spare_the_command_files(o)) return 2;
  bool failed = false;
  for (const std::string& file : o.files) {
    struct stat st;
    if (std::FILE* f = std::fopen(file.c_str(), "r"); f == nullptr || (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode))) {
      const int reason = f == nullptr ? errno : EISDIR;
      if (f != nullptr) std::fclose(f);
      std::fprintf(stderr, "vel: cannot open %s: %s\n", file.c_str(), std::strerror(reason));
      failed = true;
      continue;
    } else {
      std::fclose(f);
    }
    vel::cli::Settings settings = o.settings;
    const std::string picture = picture_of(o, file);
    settings.output = picture.c_str();
    const vel::cli::SessionResult r = vel::cli::run_session(settings, file.c_str(), true);
    if (r.picture_failed) {
      std::fprintf(stderr, "vel: the picture of %s could not be written to %s\n", file.c_str(), picture.c_str());
      failed = true;
    }
    if (r.status == vel::kOutOfMemoryStatus) failed = true;  // said as it happened
    if (r.status > 128) return r.status;  // a signal ends the whole batch
  }
  return failed ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel;
  open_standard_descriptors();
  const cli::Options options = cli::parse_options(argc, argv, [](const char* name) -> const char* {
    return std::getenv(name);
  });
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
  if (options.batch) return run_batch(options);
  // Standard input (-) is read as it comes and cannot be written over.
  if (!options.test_page && !(options.files.size() == 1 && options.files.front() == "-") &&
      !outputs_spare_the_command_files(options)) {
    return 2;
  }
  if (options.test_page) return cli::run_test_page(options.settings, static_cast<int16_t>(options.test_page_device));
  if (options.watch) return cli::run_watch(options.settings, options.files.front().c_str());

  std::string command_file;
  if (!options.files.empty()) command_file = options.files.front() == "-" ? "/dev/stdin" : options.files.front();
  if (options.step) return cli::run_step(options.settings, command_file.c_str());
  return cli::run_session(options.settings, command_file.empty() ? nullptr : command_file.c_str(), false).status;
}
