#pragma once
// vel -b FILE...: each command file run on its own in a fresh session, with
// no banner, prompt or console, and its picture written beside it (house.vel
// gives house.png, -o naming it for a lone file); and the check made before
// any run, of a batch or of one file, that no output would be written over a
// command file.

#include <cstdio>
#include <string>

#include "cli/options.hpp"

namespace vel::cli {

// The output's extension with its dot; ".png" when it has none.
std::string extension_of(const char* output);

// The file's name with ext in place of its own extension, beside it.
std::string with_extension(const std::string& file, const std::string& ext);

// Where the picture of file is written: outside a batch the output, else -o
// names it for a lone file, and otherwise it goes beside the file with the
// output's extension.
std::string picture_of(const Options& o, const std::string& file);

// True when no file a run may write (each output in every format it may take,
// the trace) is one of its command files, by device
// and inode, so that another spelling or a link is caught too. Each one that
// is, is said on err.
bool outputs_spare_the_command_files(const Options& o, std::FILE* err = stderr);

// 0 when every file ran and every picture was written; 2 when any could not
// be opened, had a line that failed or its picture could not be written (each
// said on standard error), or when an output is one of the command files, and
// then none is run; 128 + the signal that ended the batch.
int run_batch(const Options& o);

}  // namespace vel::cli
