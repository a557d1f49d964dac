#pragma once
// Bytes written so far and kept out of memory: an unlinked file beside the
// output (or in the temporary folder), written through a small buffer and
// copied whole into each new output file. What a document keeps of its
// finished pages and of the page being drawn.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel::driver::vector {

class Spool {
 public:
  // Beside target when its folder takes a file, else in TMPDIR or /tmp.
  explicit Spool(const std::string& target);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void put(std::string_view bytes);
  uint64_t size() const { return flushed_ + used_; }
  // Drops every byte.
  void clear();
  // The first write that failed (errno), or 0; what the spool holds is then
  // incomplete, and stays so until it is cleared.
  int error() const { return error_; }
  // Appends every byte to fd; false with errno set when a write fails.
  bool copy_to(int fd);

 private:
  void flush();
  int fd_ = -1;
  std::vector<char> buffer_;
  size_t used_ = 0;
  uint64_t flushed_ = 0;
  int error_ = 0;
};

// Numbers as the files state them: at most three decimals, no trailing
// zeros, no exponent.
void put_number(std::string& out, double v);
// The same to six decimals: the slopes of frames that reach across the page.
void put_fine(std::string& out, double v);
// A whole number of thousandths, the same way.
void put_thousandths(std::string& out, int64_t v);
inline int64_t thousandths(double v) { return static_cast<int64_t>(v * 1000 + (v < 0 ? -0.5 : 0.5)); }
// Hundredths, the same way but without the zero before a point (.5, -.25),
// as SVG's path data takes them.
void put_hundredths(std::string& out, int64_t v);
inline int64_t hundredths(double v) { return static_cast<int64_t>(v * 100 + (v < 0 ? -0.5 : 0.5)); }

}  // namespace vel::driver::vector
