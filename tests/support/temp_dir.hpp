/*
 * Creates a uniquely named directory and moves the whole process into it, then on destruction
 * returns to the remembered directory before deleting the tree. Relative names passed to write and
 * read therefore land inside it while an object lives. The working directory belongs to the
 * process, so objects must nest strictly.
 */
#pragma once
// Runs a test inside a fresh temporary directory.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vel::testing {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vel-unit-XXXXXX";
    path_ = mkdtemp(tmpl);
    char here[4096];
    old_ = getcwd(here, sizeof here);
    if (chdir(path_.c_str()) != 0) std::abort();
  }
  ~TempDir() {
    if (chdir(old_.c_str()) != 0) std::abort();
    std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  static void write(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  static std::string read(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, old_;
};

}  // namespace vel::testing
