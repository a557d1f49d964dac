#include "cli/options.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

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

// -T's list: png, pdf and svg, comma-separated, each once.
bool read_formats(const char* list, std::vector<driver::Format>& formats, std::string& error) {
  formats.clear();
  std::string_view rest = list;
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    const std::optional<driver::Format> f = driver::format_of_extension("." + name);
    if (!f) {
      error = "-T takes png, pdf and svg, comma-separated, not " + (name.empty() ? std::string("an empty name") : name);
      return false;
    }
    if (std::find(formats.begin(), formats.end(), *f) == formats.end()) formats.push_back(*f);
    if (comma == std::string_view::npos) return true;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

Options parse_options(int argc, const char* const* argv, const char* (*env)(const char*)) {
  Options o;
  o.settings = {env("VEL_OUTPUT"),
                env("VEL_SIZE"),
                env("VEL_DISPLAY"),
                env("VEL_TRACE"),
                env("VEL_INPUT"),
                env("VEL_PROFILE"),
                {},
                false};
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    if (a[0] != '-' || a[1] == '\0') {  // a command file ("-" included); options may follow it
      o.files.emplace_back(a);
      continue;
    }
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
    const bool formats = a[1] == 'T';
    if (a[1] != '-' && !formats) {
      for (const ValueOption& v : kValueOptions) {
        if (v.letter == a[1]) option = &v;
      }
    }
    if (option == nullptr && !formats) {
      o.error = std::string("unknown option ") + a;
      return o;
    }
    // The value follows at once (-ofile) or as the next argument.
    const char* value = a[2] != '\0' ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
    if (value == nullptr) {
      o.error = std::string("option ") + a + " needs a value";
      return o;
    }
    if (formats) {
      if (!read_formats(value, o.formats, o.error)) return o;
      continue;
    }
    // Each -o after the first is one more output of the same drawing.
    if (option->letter == 'o' && o.output_given) {
      o.settings.more_outputs.push_back(value);
      continue;
    }
    o.settings.*(option->field) = value;
    if (option->letter == 'o') o.output_given = true;
  }
  for (; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.help || o.version) return o;
  if (o.batch + o.watch + o.step + o.test_page > 1) {
    o.error = "-b, -w, --step and --test-page each run files their own way: name one";
  } else if (!o.formats.empty() && !o.batch) {
    o.error = "-T names the formats of a batch: use -o FILE for each output of one file";
  } else if (o.batch && o.files.empty()) {
    o.error = "-b needs at least one command file";
  } else if ((o.watch || o.step) && o.files.size() != 1) {
    o.error = std::string(o.watch ? "-w" : "--step") + " needs one command file";
  } else if (o.watch &&
             (!o.settings.more_outputs.empty() ||
              (o.settings.output != nullptr &&
               driver::format_of_extension(driver::extension_of(o.settings.output)).value_or(driver::Format::kPng) !=
                   driver::Format::kPng))) {
    // A watch writes the screen's picture of each good run itself.
    o.error = "-w writes one PNG picture: name it .png, or with no extension";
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
