#pragma once
// The command line. Options stand anywhere before "--", as GNU programs take
// them, and win over the environment setting they mirror; the first other
// argument is the command file ("-" is standard input), and with -b every
// other argument is one.
//   -o FILE    the picture (VEL_OUTPUT), again for more outputs of one drawing
//   -T LIST    batch: png, pdf, svg, comma-separated (the formats beside each)
//   -t FILE    the trace (VEL_TRACE)
//   -s WxH     the raster's size (VEL_SIZE)  -i FILE   scripted input (VEL_INPUT)
//   -d MODE    the view (VEL_DISPLAY)        -b        batch: each file on its own
//   -w         watch: run the file again at each save (cli/watch.hpp)
//   --step     the file one line at a time (cli/step.hpp)
//   --test-page [DEVICE]  the test page (cli/test_page.hpp)
//   --listen [ADDRESS:]PORT, --token FILE, --serve  the browser view's (-d browser)
//   --help, -h, --version; "--" ends the options.

#include <string>
#include <vector>

#include "driver/output_names.hpp"
#include "driver/view/display_choice.hpp"

namespace vel::cli {

// What the environment and the options together say; nullptr where neither
// does.
struct Settings {
  const char* output = nullptr;
  const char* size = nullptr;
  const char* display = nullptr;
  const char* trace = nullptr;
  const char* input = nullptr;
  const char* profile = nullptr;
  // Every -o after the first: the same drawing written again.
  std::vector<const char*> more_outputs;
  // The output's extension names no format: each workstation writes it with
  // its own (a batch's picture by default, which is house.pdf when the file
  // opens the printer).
  bool output_follows = false;
  bool size_from_option = false;  // -s, not VEL_SIZE: so a bad size is named as given
  // --listen, --token and --serve, as given: the browser view reads them.
  driver::BrowserSettings browser;
};

struct Options {
  Settings settings;
  bool batch = false;
  bool watch = false;
  bool step = false;
  bool test_page = false;
  int test_page_device = 1;  // the screen unless a device is named
  bool help = false;
  bool version = false;
  bool output_given = false;            // -o, rather than VEL_OUTPUT
  std::vector<driver::Format> formats;  // -T, in the order given
  std::vector<std::string> files;
  std::string error;  // set when the line cannot be used: the usage follows
};

// env looks a variable up (getenv in the program).
Options parse_options(int argc, const char* const* argv, const char* (*env)(const char*));

}  // namespace vel::cli
