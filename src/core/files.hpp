#pragma once
// Text files as the control commands open them, and the writes of the save
// file.

#include <cstddef>

#include "core/interpreter.hpp"

namespace vel {

// Opens a regular file (mode "r", "w" or "a"); a directory or any other
// failure gives an empty File.
File open_text_file(const char* name, const char* mode);

// Writes text and one "\n" at the end of a save file with a single write when
// there is room, straight to the descriptor: the stream never holds part of a
// line, so the file holds whole lines however the program ends. When the
// write fails the file is cut back to where the line began and errno says why.
// text holds at most kLineBufferSize - 1 characters.
bool append_line(std::FILE* file, const char* text, size_t length);

// True when both streams, or the named file and the stream, are one file
// (device and inode), by whatever path each was reached.
bool same_file(std::FILE* a, std::FILE* b);
bool same_file(const char* name, std::FILE* file);

}  // namespace vel
