#pragma once
// What a page must carry to be let in: the first line of --token FILE, or a
// fresh one of 128 random bits.

#include <cstddef>
#include <cstdio>
#include <string>

namespace vel::driver::browser {

// Fills n bytes with random ones; false when none can be had.
using RandomSource = bool (*)(unsigned char* bytes, size_t n);
bool system_random(unsigned char* bytes, size_t n);

// 32 lowercase hexadecimal digits of 128 random bits; false when the source
// fails.
bool fresh_token(RandomSource random, std::string& token);

// A token: 1 to 128 of the letters, digits and . _ ~ -, which need no
// quoting in a URL.
bool is_token(const std::string& text);

// The token in the file's first line, blanks at either end left out; false
// after saying on err why it cannot be used.
bool read_token_file(const char* path, std::FILE* err, std::string& token);

}  // namespace vel::driver::browser
