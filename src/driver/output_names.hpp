#pragma once
// What an output's name asks for. A name ending in .png, .pdf or .svg gets
// that format whichever workstation draws; a name with no extension, a device
// or a pipe follows the workstation opened, the printer and the metafile
// adding .pdf and .svg to a name (a device or a pipe is written as it is).

#include <optional>
#include <string>
#include <vector>

namespace vel::driver {

// The three kinds of workstation and the file each writes.
enum class Format { kPng, kPdf, kSvg };
inline constexpr Format kFormats[] = {Format::kPng, Format::kPdf, Format::kSvg};

// ".png", ".pdf" or ".svg".
const char* extension(Format f);
// The format an extension names, the dot included; nullopt for any other.
std::optional<Format> format_of_extension(const std::string& ext);

// The extension of a file name, the dot included ("" for none; a dot that
// starts the name starts none).
std::string extension_of(const std::string& name);

struct OutputName {
  std::string name;
  std::optional<Format> format;  // none: the opened workstation's own
};

// name as an output; false with error set when its extension is none of the
// three and it is no device or pipe.
bool read_output_name(const std::string& name, OutputName& out, std::string& error);

// The file the output is written to when a workstation of kind opened draws.
std::string output_path(const OutputName& output, Format opened);

// Where each kind writes with no output named.
std::string default_output(Format f);

// What is written while a workstation of kind opened draws: the first output
// of its own format (or following it) by the workstation itself, every other
// by a mirror of the output's format. With no outputs named, the workstation
// writes its default and there are no mirrors.
struct OutputPlan {
  std::string own;  // "" when the workstation itself writes nothing
  struct Mirror {
    Format format;
    std::string path;
  };
  std::vector<Mirror> mirrors;
};
OutputPlan plan_outputs(const std::vector<OutputName>& outputs, Format opened);

}  // namespace vel::driver
