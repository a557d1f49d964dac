#include "cli/options.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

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

// The options that take no value; false for any other.
bool take_flag(const char* a, Options& o) {
  const auto is = [a](const char* name) { return std::strcmp(a, name) == 0; };
  if (is("--help") || is("-h")) o.help = true;
  else if (is("--version")) o.version = true;
  else if (is("-b")) o.batch = true;
  else if (is("-w") || is("--watch")) o.watch = true;
  else if (is("--step")) o.step = true;
  else if (is("--serve")) o.settings.browser.serve = true;
  else return false;
  return true;
}

// The browser view's options with a value: --listen and --token, the value
// as the next argument or after "="; false for any other option.
bool take_long_value(const char* a, int& i, int argc, const char* const* argv, Options& o) {
  constexpr struct {
    const char* name;
    const char* driver::BrowserSettings::*field;
  } kLong[] = {{"--listen", &driver::BrowserSettings::listen}, {"--token", &driver::BrowserSettings::token_file}};
  for (const auto& l : kLong) {
    const size_t n = std::strlen(l.name);
    if (std::strncmp(a, l.name, n) != 0 || (a[n] != '\0' && a[n] != '=')) continue;
    const char* value = a[n] == '=' ? a + n + 1 : (i + 1 < argc ? argv[++i] : nullptr);
    if (value == nullptr || *value == '\0') {
      o.error = std::string("option ") + l.name + " needs a value";
    } else {
      o.settings.browser.*(l.field) = value;
    }
    return true;
  }
  return false;
}

// An option with its value (at once, -ofile, or as the next argument); false
// with the error set when it cannot be taken.
bool take_value(const char* a, int& i, int argc, const char* const* argv, Options& o) {
  const ValueOption* option = nullptr;
  const bool formats = a[1] == 'T';
  if (a[1] != '-' && !formats) {
    for (const ValueOption& v : kValueOptions) {
      if (v.letter == a[1]) option = &v;
    }
  }
  if (option == nullptr && !formats) {
    o.error = std::string("unknown option ") + a;
    return false;
  }
  const char* value = a[2] != '\0' ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr);
  if (value == nullptr) {
    o.error = std::string("option ") + a + " needs a value";
    return false;
  }
  if (formats) return read_formats(value, o.formats, o.error);
  // Each -o after the first is one more output of the same drawing.
  if (option->letter == 'o' && o.output_given) {
    o.settings.more_outputs.push_back(value);
    return true;
  }
  o.settings.*(option->field) = value;
  if (option->letter == 'o') o.output_given = true;
  if (option->letter == 's') o.settings.size_from_option = true;
  return true;
}

// The browser view's options without the browser view mean nothing; --serve
// is a session at the page's prompt, which the other front ends have not.
std::string check_browser(const Options& o) {
  const driver::BrowserSettings& b = o.settings.browser;
  const char* given = b.listen != nullptr       ? "--listen"
                      : b.token_file != nullptr ? "--token"
                      : b.serve                 ? "--serve"
                                                : nullptr;
  if (given == nullptr) return {};
  if (o.settings.display == nullptr || std::strcmp(o.settings.display, "browser") != 0) {
    return std::string(given) + " is for the browser view: add -d browser (or set VEL_DISPLAY=browser)";
  }
  if (b.serve && (o.batch || o.watch || o.step || o.test_page)) {
    return "--serve runs a session at the page's prompt: not with -b, -w, --step or --test-page";
  }
  return {};
}

// What the options ask for together; the error when they cannot be had.
void check_together(Options& o) {
  if (std::string browser = check_browser(o); !browser.empty()) {
    o.error = std::move(browser);
  } else if (o.batch + o.watch + o.step + o.test_page > 1) {
    o.error = "-b, -w, --step and --test-page each run files their own way: name one";
  } else if (!o.formats.empty() && !o.batch) {
    o.error = "-T names the formats of a batch: use -o FILE for each output of one file";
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
                false,
                false,
                {}};
  int i = 1;
  for (; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      ++i;
      break;
    }
    if (a[0] != '-' || a[1] == '\0') {  // a command file ("-" included); options may follow it
      o.files.emplace_back(a);
    } else if (std::strcmp(a, "--test-page") == 0) {
      o.test_page = true;
      // Its device may follow it at once, with more options after.
      if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') o.files.emplace_back(argv[++i]);
    } else if (take_long_value(a, i, argc, argv, o)) {
      if (!o.error.empty()) return o;
    } else if (!take_flag(a, o) && !take_value(a, i, argc, argv, o)) {
      return o;
    }
  }
  for (; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (!o.help && !o.version) check_together(o);
  return o;
}

}  // namespace vel::cli
