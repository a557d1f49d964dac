#pragma once
// The outputs a run writes, by name, and what is checked of them before it:
// each -o (or VEL_OUTPUT) outside a batch; in a batch the pictures beside each
// file, in the formats of -T or of the outputs' extensions, -o naming them for
// a lone file.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "driver/output_names.hpp"

namespace vel::cli {

// None when nothing names an output: each workstation writes its default.
std::vector<driver::OutputName> outputs_of(const Options& o, const std::string& file);

// The settings of the run of file, their outputs pointing into names.
Settings settings_for(const Options& o, const std::vector<driver::OutputName>& names);

// Every file each output may be written to, whichever workstation opens.
std::vector<std::string> every_path(const std::vector<driver::OutputName>& outputs);

// True when every output can be written as named: an extension of the three
// formats, no file named twice (another spelling, a link, a name that differs
// in case where the folder does not tell case apart), no directory. Each one
// that cannot is said once on err.
bool outputs_are_usable(const Options& o, std::FILE* err = stderr);

}  // namespace vel::cli
