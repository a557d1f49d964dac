#include "cli/options.hpp"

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
  o.settings = {env("VEL_OUTPUT"), env("VEL_SIZE"), env("VEL_DISPLAY"),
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
  if (o.batch && o.files.empty() && !o.help && !o.version) o.error = "-b needs at least one command file";
  return o;
}

}  // namespace vel::cli
