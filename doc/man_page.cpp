// Writes the manual page: its template with the line @COMMANDS@ replaced by
// one entry per row of the command table, the rows --help lists, so that the
// page names every command and never drifts from the program.
//   man_page TEMPLATE OUTPUT
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/command_table.hpp"

namespace {

// Text as roff shows it: a hyphen is a minus, a backslash is printed.
std::string roff(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '-') {
      out += "\\-";
    } else if (*p == '\\') {
      out += "\\e";
    } else {
      out += *p;
    }
  }
  return out;
}

std::string command_entries() {
  std::string out;
  for (const vel::Command& c : vel::commands) {
    out += ".TP\n\\fB";
    out += c.keyword;
    out += "\\fR";
    if (c.arguments[0] != '\0') out += " \\fI" + roff(c.arguments) + "\\fR";
    // A meaning that began with a dot would be taken for a request.
    out += "\n\\&" + roff(c.meaning) + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: man_page TEMPLATE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "man_page: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::ostringstream page;
  bool placed = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "@COMMANDS@") {
      page << command_entries();
      placed = true;
    } else {
      page << line << '\n';
    }
  }
  if (!placed) {
    std::fprintf(stderr, "man_page: %s has no @COMMANDS@ line\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << page.str();
  out.close();
  if (!out) {
    std::fprintf(stderr, "man_page: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
