#include "cli/options.hpp"

#include <charconv>
#include <cstring>

namespace vel::cli {
namespace {

// The options that take a value, and the setting each fills.
struct ValueOption {
  char letter;
  const char* Settings::*field;
};
constexpr ValueOption kValueOptions[] = {
    {'o', &Settings::output}, {'s', &Settings::size},  {'d', &Settings::display},
    {'t', &Settings::trace},  {'i', &Settings::input},
};

}  // namespace

Options parse_options(int argc, const char* const* argv, const char* (*env)(const char*)) {
  Options o;
  o.settings = {env("VEL_OUTPUT"), env("VEL_SIZE"),  env("VEL_DISPLAY"),
                env("VEL_TRACE"),  env("VEL_INPUT"), env("VEL_PROFILE")};
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    if (a[0] != '-' || a[1] == '\0') break;  // the command file ("-" included)
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      o.help = true;
      continue;
    }
    if (std::strcmp(a, "--version") == 0) {
      o.version = true;
      continue;
    }
    if (std::strcmp(a, "-b") == 0) {
      o.batch = true;
      continue;
    }
    if (std::strcmp(a, "-w") == 0 || std::strcmp(a, "--watch") == 0) {
      o.watch = true;
      continue;
    }
    if (std::strcmp(a, "--step") == 0) {
      o.step = true;
      continue;
    }
    if (std::strcmp(a, "--test-page") == 0) {
      o.test_page = true;
      // Its device may follow it at once, with more options after.
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') o.files.emplace_back(argv[++i]);
      continue;
    }
    const ValueOption* option = nullptr;
    if (a[1] != '-') {
      for (const ValueOption& v : kValueOptions) {
        if (v.letter == a[1]) option = &v;
      }
    }
    if (option == nullptr) {
      o.error = std::string("unknown option ") + a;
      return o;
    }
    // The value follows at once (-ofile) or as the next argument.
    const char* value = a[2] != '\0' ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
    if (value == nullptr) {
      o.error = std::string("option ") + a + " needs a value";
      return o;
    }
    o.settings.*(option->field) = value;
    if (option->letter == 'o') o.output_given = true;
  }
  for (; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.help || o.version) return o;
  if (o.batch + o.watch + o.step + o.test_page > 1) {
    o.error = "-b, -w, --step and --test-page each run files their own way: name one";
  } else if (o.batch && o.files.empty()) {
    o.error = "-b needs at least one command file";
  } else if ((o.watch || o.step) && o.files.size() != 1) {
    o.error = std::string(o.watch ? "-w" : "--step") + " needs one command file";
  } else if (o.watch && o.files.front() == "-") {
    o.error = "-w watches a file: standard input is none";
  } else if (o.test_page && o.files.size() > 1) {
    o.error = "--test-page takes at most one device number";
  } else if (o.test_page && !o.files.empty()) {
    const std::string& d = o.files.front();
    int device = 0;
    const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), device);
    if (ec != std::errc() || end != d.data() + d.size() || device < 1 || device > 32767) {
      o.error = "--test-page takes a device number from 1 to 32767, not " + d;
    } else {
      o.test_page_device = device;
    }
  }
  return o;
}

}  // namespace vel::cli
