/*
 * Gathers bytes through a 64 KiB buffer into a nameless file, and turns numbers into short decimal
 * text. Bytes pass from put to the buffer and from flush to the file, so flushed_ plus used_ is
 * the logical size. The first failure sticks in error_: later writes are skipped while the counts
 * still advance, and copy_to refuses until clear succeeds. The number writers append to a string
 * and share no state with the spool.
 */
#include "driver/vector/spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/write_all.hpp"

namespace vel::driver::vector {
namespace {

constexpr size_t kBuffer = 64 * 1024;

// A file with no name in folder, or -1.
int unnamed_file(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Taken where the folder's file system has no O_TMPFILE. Unlinking at once leaves the descriptor
  // as the file's only hold, so closing it frees the space.
  std::string name = folder + "/.vel-spool-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

Spool::Spool(const std::string& target) : buffer_(kBuffer) {
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  struct stat st;
  // A target that can't be examined, such as one not yet created, counts as regular; for a device
  // or pipe the folder is passed over.
  const bool regular_target = stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  if (regular_target) fd_ = unnamed_file(folder);
  if (fd_ < 0) {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') fd_ = unnamed_file(tmp);
  }
  if (fd_ < 0) fd_ = unnamed_file("/tmp");
  if (fd_ < 0) error_ = errno;
}

Spool::~Spool() {
  if (fd_ >= 0) close(fd_);
}

void Spool::put(std::string_view bytes) {
  if (bytes.size() > kBuffer - used_) {
    flush();
    // The flush came first, so a block this large can go straight to the file and still land in
    // order.
    if (bytes.size() >= kBuffer) {
      size_t written = 0;
      if (error_ == 0 && !platform::write_all(fd_, bytes.data(), bytes.size(), written)) error_ = errno;
      flushed_ += bytes.size();
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void Spool::flush() {
  size_t written = 0;
  if (used_ > 0 && error_ == 0 && !platform::write_all(fd_, buffer_.data(), used_, written)) error_ = errno;
  flushed_ += used_;
  used_ = 0;
}

void Spool::clear() {
  used_ = 0;
  flushed_ = 0;
  if (fd_ >= 0) {
    // Truncating doesn't move the file offset; without the seek the next write would leave a hole
    // of zeros at the front.
    error_ = ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno;
  }
}

bool Spool::copy_to(int fd) {
  flush();
  if (error_ != 0) {
    errno = error_;
    return false;
  }
  // In the kernel where both are files; else through a buffer.
  off_t from = 0;
  while (static_cast<uint64_t>(from) < flushed_) {
    // Reads at from rather than at the descriptor's own offset, which stays at the end for later
    // puts.
    const ssize_t n = copy_file_range(fd_, &from, fd, nullptr, flushed_ - static_cast<uint64_t>(from), 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    return false;
  }
  // Resumes at from, so nothing is copied twice. The flush emptied buffer_, which makes it free to
  // reuse here.
  while (static_cast<uint64_t>(from) < flushed_) {
    const ssize_t n = pread(fd_, buffer_.data(), std::min<uint64_t>(kBuffer, flushed_ - static_cast<uint64_t>(from)),
                            from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // An early end of file sets no errno, so one is supplied for the caller.
      if (n == 0) errno = EIO;
      return false;
    }
    size_t written = 0;
    if (!platform::write_all(fd, buffer_.data(), static_cast<size_t>(n), written)) return false;
    from += n;
  }
  return true;
}

void put_thousandths(std::string& out, int64_t v) {
  char text[32];
  char* p = text;
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  p = std::to_chars(p, text + sizeof text, v / 1000).ptr;
  if (int64_t f = v % 1000; f != 0) {
    *p++ = '.';
    const char digits[3] = {static_cast<char>('0' + f / 100), static_cast<char>('0' + f / 10 % 10),
                            static_cast<char>('0' + f % 10)};
    // -1250 leaves f = 250, whose last digit is dropped: "-1.25".
    const int n = digits[2] != '0' ? 3 : digits[1] != '0' ? 2 : 1;
    for (int i = 0; i < n; ++i) *p++ = digits[i];
  }
  if (text[0] == '-' && p == text + 2 && text[1] == '0') p = text, *p++ = '0';  // no "-0"
  out.append(text, static_cast<size_t>(p - text));
}

void put_fine(std::string& out, double v) {
  // Rounding before the sign test keeps a tiny negative from printing as "-0".
  int64_t n = static_cast<int64_t>(std::llround(v * 1e6));
  if (n < 0) {
    out += '-';
    n = -n;
  }
  char text[32];
  char* p = std::to_chars(text, text + sizeof text, n / 1000000).ptr;
  if (int64_t f = n % 1000000; f != 0) {
    *p++ = '.';
    char digits[6];
    // Filled from the right to keep leading zeros: 1.05 gives f = 50000, digits 050000, then
    // "1.05".
    for (int i = 5; i >= 0; --i, f /= 10) digits[i] = static_cast<char>('0' + f % 10);
    int count = 6;
    while (digits[count - 1] == '0') --count;
    for (int i = 0; i < count; ++i) *p++ = digits[i];
  }
  out.append(text, static_cast<size_t>(p - text));
}

void put_hundredths(std::string& out, int64_t v) {
  const size_t at = out.size();
  put_thousandths(out, v * 10);
  // Looks past earlier text and a sign: -25 becomes "-0.25", then "-.25". A lone "0" has no point
  // after it and stays.
  const size_t zero = at + (out[at] == '-' ? 1 : 0);
  if (out.size() > zero + 1 && out[zero] == '0' && out[zero + 1] == '.') out.erase(zero, 1);
}

void put_number(std::string& out, double v) { put_thousandths(out, thousandths(v)); }

}  // namespace vel::driver::vector
