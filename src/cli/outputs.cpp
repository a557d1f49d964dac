/*
 * Turns the options into the list of output names for one input file, and checks those names
 * before anything is run. The list from outputs_of is what the check walks, and lists of the same
 * kind feed settings_for and every_path. A name whose format is left unset follows whichever
 * workstation opens, so paths are worked out once per format. same_file decides when two spellings
 * would land in one file, and may create a short-lived probe file to find out.
 */
#include "cli/outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "cli/batch.hpp"

namespace vel::cli {
namespace {

// "a/b.png" gives "a", "/b.png" gives "/" and a bare "b.png" gives ".", so the result can always
// go to stat.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool equal_but_case(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether the folder takes a name in another case for the same file: a file
// made there for the question, looked for with its letters turned.
bool folds_case(const std::string& folder) {
  std::string probe = folder + "/.vel-case-XXXXXX";
  // mkstemp writes the chosen letters over the X's in probe itself, so probe names the real file
  // afterwards.
  const int fd = mkstemp(probe.data());
  // A folder that takes no probe file counts as telling case apart.
  if (fd < 0) return false;
  close(fd);
  std::string turned = probe;
  // Only the part after the last slash is turned: folders further up may tell case apart, and the
  // path would then not be found.
  const size_t name = turned.rfind('/') + 1;
  std::transform(turned.begin() + static_cast<std::ptrdiff_t>(name), turned.end(),
                 turned.begin() + static_cast<std::ptrdiff_t>(name),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  struct stat a, b;
  // The inodes are compared as well, since a different file could happen to bear the turned name.
  const bool folds = stat(probe.c_str(), &a) == 0 && stat(turned.c_str(), &b) == 0 && a.st_ino == b.st_ino;
  unlink(probe.c_str());
  return folds;
}

// The same file by two names: equal, the same inode, or equal but for case
// in a folder that folds it.
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  // When both exist, device and inode settle it, links included; otherwise nothing but the names
  // and their folders is left to compare.
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  const size_t na = a.rfind('/') + 1, nb = b.rfind('/') + 1;
  const std::string name_a = a.substr(na), name_b = b.substr(nb);
  if (!equal_but_case(name_a, name_b)) return false;
  const std::string fa = folder_of(a), fb = folder_of(b);
  if (stat(fa.c_str(), &sa) != 0 || stat(fb.c_str(), &sb) != 0) return false;
  // folds_case creates a file, so it is asked last, when the folder is known to be one and the
  // names differ in case.
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && (name_a == name_b || folds_case(fa));
}

}  // namespace

std::vector<driver::OutputName> outputs_of(const Options& o, const std::string& file) {
  std::vector<driver::OutputName> outputs;
  std::string ignored;  // said by outputs_are_usable
  // The entry is added before it is read, so a name that fails to parse still has its place in the
  // list.
  const auto add = [&](const std::string& name) { driver::read_output_name(name, outputs.emplace_back(), ignored); };
  const bool named = o.settings.output != nullptr && *o.settings.output != '\0';
  // With several files in a batch one name would be written by each of them, so there it lends
  // only its extension: x.pdf for a.vel and b.vel means a PDF beside each.
  if (!o.batch || (o.output_given && o.files.size() == 1)) {
    if (named) add(o.settings.output);
    for (const char* more : o.settings.more_outputs) add(more);
    return outputs;
  }
  if (!o.formats.empty()) {
    for (const driver::Format f : o.formats) add(with_extension(file, driver::extension(f)));
    return outputs;
  }
  // Each output's extension beside the file; without one, today's picture,
  // which follows the workstation opened.
  std::vector<std::string> extensions;
  if (named) extensions.push_back(extension_of(o.settings.output));
  for (const char* more : o.settings.more_outputs) extensions.push_back(extension_of(more));
  if (extensions.empty()) extensions.push_back(".png");
  for (const std::string& ext : extensions) add(with_extension(file, ext));
  // The list has at least one entry here, so front() is valid.
  if (!named || driver::extension_of(o.settings.output).empty()) outputs.front().format.reset();
  return outputs;
}

Settings settings_for(const Options& o, const std::vector<driver::OutputName>& names) {
  Settings s = o.settings;
  s.more_outputs.clear();
  // These are raw pointers: names must stay alive and unchanged for as long as the returned
  // settings are used.
  s.output = names.empty() ? nullptr : names.front().name.c_str();
  // Settings carries names without their formats, so an unset first format travels as this flag
  // and plans_of unsets it again.
  s.output_follows = !names.empty() && !names.front().format;
  for (size_t i = 1; i < names.size(); ++i) s.more_outputs.push_back(names[i].name.c_str());
  return s;
}

std::vector<std::string> every_path(const std::vector<driver::OutputName>& outputs) {
  std::vector<std::string> paths;
  for (const driver::Format f : driver::kFormats) {
    // Without names each format contributes its default, and the loop below adds nothing.
    if (outputs.empty()) paths.push_back(driver::default_output(f));
    for (const driver::OutputName& out : outputs) {
      std::string p = driver::output_path(out, f);
      if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(std::move(p));
    }
  }
  return paths;
}

bool outputs_are_usable(const Options& o, std::FILE* err) {
  bool usable = true;
  std::vector<std::string> said;
  const auto say = [&](const std::string& line) {
    usable = false;
    // The same complaint can come up once per format or file; a repeat still counts as a failure
    // but is not printed again.
    if (std::find(said.begin(), said.end(), line) != said.end()) return;
    said.push_back(line);
    std::fprintf(err, "vel: %s; nothing was run\n", line.c_str());
  };
  // Outside a batch one empty file name makes the loop run once; outputs_of does not look at it
  // there.
  const std::vector<std::string> one = {std::string()};
  for (const std::string& file : o.batch ? o.files : one) {
    const std::vector<driver::OutputName> outputs = outputs_of(o, file);
    for (const driver::OutputName& out : outputs) {
      driver::OutputName read;
      std::string error;
      // Read a second time for the error text that outputs_of drops.
      if (!driver::read_output_name(out.name, read, error)) say(error);
      struct stat st;
      if (stat(out.name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) say(out.name + " is a directory, not a picture");
    }
    // Two outputs written to one file, whichever workstation opens.
    for (const driver::Format f : driver::kFormats) {
      for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = i + 1; j < outputs.size(); ++j) {
          const std::string a = driver::output_path(outputs[i], f), b = driver::output_path(outputs[j], f);
          if (!same_file(a, b)) continue;
          say(a == b ? a + " is named twice among the outputs"
                     : a + " and " + b + " are one file: name each output once");
        }
      }
    }
  }
  return usable;
}

}  // namespace vel::cli
