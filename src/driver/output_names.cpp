/*
 * Decides from each output's name which format it gets, which path it is written to and whether
 * the workstation or a mirror writes it. read_output_name settles the format and refuses unknown
 * extensions; plan_outputs then gives the first output of the opened format to the workstation and
 * sends the others to mirrors.
 */
#include "driver/output_names.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vel::driver {
namespace {

// Written where they are: a name added to would be another file.
bool is_device_or_pipe(const std::string& name) {
  // A name that does not exist yet fails stat and counts as a plain file.
  struct stat st;
  return stat(name.c_str(), &st) == 0 &&
         (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

const char* extension(Format f) {
  switch (f) {
    case Format::kPdf: return ".pdf";
    case Format::kSvg: return ".svg";
    default: return ".png";
  }
}

// In either case: a camera's OUT.PNG is a PNG too.
std::optional<Format> format_of_extension(const std::string& ext) {
  for (const Format f : kFormats) {
    const std::string_view want = extension(f);
    if (ext.size() == want.size() && std::equal(ext.begin(), ext.end(), want.begin(), [](char a, char b) {
          // Only the given letter is lowered, so extension must return lower case.
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      return f;
    }
  }
  return std::nullopt;
}

std::string extension_of(const std::string& name) {
  const size_t start = name.find_last_of('/') + 1;  // npos + 1 is 0
  const size_t dot = name.find_last_of('.');
  // In dir.d/out the dot at 3 lies before the start at 6, so there is no extension.
  return dot != std::string::npos && dot > start ? name.substr(dot) : std::string();
}

bool read_output_name(const std::string& name, OutputName& out, std::string& error) {
  // out is filled in even when the name is refused.
  out.name = name;
  const std::string ext = extension_of(name);
  out.format = format_of_extension(ext);
  if (out.format || ext.empty() || is_device_or_pipe(name)) return true;
  error = name + ": a picture is written as .png, .pdf or .svg, not " + ext;
  return false;
}

std::string output_path(const OutputName& output, Format opened) {
  if (output.format || opened == Format::kPng || is_device_or_pipe(output.name)) return output.name;
  const std::string ext = extension_of(output.name);
  return output.name.substr(0, output.name.size() - ext.size()) + extension(opened);
}

std::string default_output(Format f) { return std::string("vel") + extension(f); }

OutputPlan plan_outputs(const std::vector<OutputName>& outputs, Format opened) {
  OutputPlan plan;
  if (outputs.empty()) {
    plan.own = default_output(opened);
    return plan;
  }
  bool own_taken = false;
  for (const OutputName& o : outputs) {
    // With kPdf opened, a.png, b.pdf and c give b.pdf to the workstation, and a.png and c.pdf to
    // mirrors.
    const Format f = o.format.value_or(opened);
    std::string path = output_path(o, opened);
    if (f == opened && !own_taken) {
      plan.own = std::move(path);
      own_taken = true;
    } else {
      plan.mirrors.push_back({f, std::move(path)});
    }
  }
  return plan;
}

}  // namespace vel::driver
