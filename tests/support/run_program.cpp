/*
 * Starts the program in a child process, exchanges its standard streams over pipes and turns its
 * trace file into records. run_program fills a temporary directory, forks, and has the child reset
 * its signals and environment before exec. The parent then feeds input and collects both outputs
 * in one poll loop under a deadline, reaps the child, and only then reads the trace, which
 * parse_trace_line checks line by line. The query methods work on the finished ProgramRun and its
 * directory, which is not removed here.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vel::testing {

namespace {

// No prompt a test runs on a terminal keeps its lines in the history of the
// user running the tests; a test that wants a history names its own.
[[maybe_unused]] const bool kNoUserHistory = setenv("VEL_HISTORY", "", 1) == 0;

std::vector<int> words(const std::string& s) {
  std::vector<int> out;
  if (s.empty()) return out;
  std::stringstream ss(s);
  std::string w;
  while (std::getline(ss, w, ',')) out.push_back(std::stoi(w));
  return out;
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
}

// A file that cannot be opened gives "", so a run that left no trace yields no records and
// trace_ok stays true.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

// One trace line, field by field in their fixed order: "op=N contrl=L
// intin=L ptsin=L -> intout=L ptsout=L result=N", L a list of signed decimals.
bool parse_trace_line(const std::string& line, TraceLine& t) {
  // Each name after the first carries its leading blank, and that blank ends the value before it.
  // For "op=3 contrl=1,2", the value starts at 3 and ends at the blank at 4, where " contrl=" must
  // then match.
  static const char* const kFields[] = {"op=", " contrl=", " intin=", " ptsin=", " -> intout=", " ptsout=", " result="};
  std::string values[7];
  size_t at = 0;
  for (size_t f = 0; f < 7; ++f) {
    const std::string name = kFields[f];
    if (line.compare(at, name.size(), name) != 0) return false;
    at += name.size();
    const size_t end = f + 1 < 7 ? line.find(' ', at) : line.size();  // every next field starts with a blank
    if (end == std::string::npos) return false;
    values[f] = line.substr(at, end - at);
    // An empty list passes. The last value runs to the end of the line, so trailing text after a
    // blank is refused here.
    if (values[f].find_first_not_of("-0123456789,") != std::string::npos) return false;
    at = end;
  }
  // The lists may be empty, but op and result must hold a number. t is not written before this
  // point, so a mismatch of format leaves it unchanged.
  if (values[0].empty() || values[6].empty()) return false;
  t.op = std::stoi(values[0]);
  t.contrl = words(values[1]);
  t.intin = words(values[2]);
  t.ptsin = words(values[3]);
  t.intout = words(values[4]);
  t.ptsout = words(values[5]);
  t.result = std::stoi(values[6]);
  return true;
}

std::string ProgramRun::file(const std::string& name) const { return read_file(dir + "/" + name); }

bool ProgramRun::has_file(const std::string& name) const {
  struct stat st;
  return stat((dir + "/" + name).c_str(), &st) == 0;
}

// A negative sub matches any; sub 0 also finds records whose contrl has fewer than six words,
// since sub() gives 0 for them.
std::vector<TraceLine> ProgramRun::ops(int op, int sub) const {
  std::vector<TraceLine> found;
  for (const auto& t : trace) {
    if (t.op == op && (sub < 0 || t.sub() == sub)) found.push_back(t);
  }
  return found;
}

std::string ProgramRun::body() const {
  const std::string banner = kBanner;
  return out.compare(0, banner.size(), banner) == 0 ? out.substr(banner.size()) : out;
}

void prepare_child(size_t file_size_limit, size_t address_space_limit) {
  // SIGKILL and SIGSTOP refuse, and the numbers between the standard and the
  // real-time signals are not all signals: the others are what matter.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // Ignored signals and the mask survive exec, and run_program itself leaves SIGPIPE ignored in
  // the test process, so a later child would inherit that.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (file_size_limit != 0) {
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit alone; the address space limit below sets soft and hard together.
    limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (address_space_limit != 0) {
    const struct rlimit limit { static_cast<rlim_t>(address_space_limit), static_cast<rlim_t>(address_space_limit) };
    setrlimit(RLIMIT_AS, &limit);
  }
}

ProgramRun run_program(const ProgramOptions& o) {
  ProgramRun run;
  char tmpl[] = "/tmp/vel-test-XXXXXX";
  run.dir = mkdtemp(tmpl);
  for (const auto& [name, content] : o.files) write_file(run.dir + "/" + name, content);
  const std::string trace_path = run.dir + "/.trace";
  std::string input_path;
  // use_input_script lets a test pass an empty script, which an empty input_script alone would not
  // request.
  if (o.use_input_script || !o.input_script.empty()) {
    input_path = run.dir + "/.input";
    write_file(input_path, o.input_script);
  }

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, as under CI
    const int in_file = o.input_file.empty() ? -1 : open((run.dir + "/" + o.input_file).c_str(), O_RDONLY);
    dup2(in_file >= 0 ? in_file : in_pipe[0], 0);
    if (in_file >= 0) close(in_file);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of in_pipe[1] too, or it would hold its own input open and
    // never read an end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (chdir(run.dir.c_str()) != 0) _exit(126);
    prepare_child(o.file_size_limit, o.address_space_limit);
    for (char** e = environ; *e != nullptr;) {
      // Removing an entry moves the later ones down, so e advances only past entries that stay.
      if (std::strncmp(*e, "VEL_", 4) == 0) {
        const std::string name(*e, std::strchr(*e, '=') - *e);
        unsetenv(name.c_str());
      } else {
        ++e;
      }
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("VEL_TRACE", trace_path.c_str(), 1);
    setenv("VEL_DISPLAY", "none", 1);
    setenv("VEL_OUTPUT", (run.dir + "/.screen.png").c_str(), 1);
    if (!input_path.empty()) setenv("VEL_INPUT", input_path.c_str(), 1);
    // Set last, so a test's own settings override the defaults above.
    for (const auto& [k, v] : o.env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VEL_BINARY));
    for (const auto& a : o.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VEL_BINARY, argv.data());
    _exit(127);
  }
  // The parent's copies of the child's ends must go, or reading the outputs would never reach end
  // of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  // Writable means room for some bytes, not for all the remaining input. A blocking write could
  // stall while the child is itself blocked on a full output pipe that nobody reads.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  size_t written = 0;
  bool in_open = true;
  if (o.input.empty()) {
    close(in_pipe[1]);
    in_open = false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_seconds);
  bool out_open = true, err_open = true;
  char buf[65536];
  // Runs until both outputs reach end of file, whether or not all input was taken. Poll waits at
  // most 100 ms, so the deadline is noticed even when the child is silent.
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_open) fds[n++] = {in_pipe[1], POLLOUT, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, 100) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      // A hangup counts as well as data: the read then returns 0 and closes that end.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_pipe[1]) {
        const ssize_t w = write(in_pipe[1], o.input.data() + written, o.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == o.input.size()) {
          close(in_pipe[1]);
          in_open = false;
        }
        continue;
      }
      const ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r <= 0) {
        close(fds[i].fd);
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
      } else {
        (fds[i].fd == out_pipe[0] ? run.out : run.err).append(buf, static_cast<size_t>(r));
      }
    }
  }
  if (in_open) close(in_pipe[1]);
  if (out_open) close(out_pipe[0]);
  if (err_open) close(err_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed at the deadline by SIGKILL, signal 9, gives 137.
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);

  // Read after the child is reaped, so the program has finished writing it.
  std::stringstream trace(read_file(trace_path));
  std::string line;
  while (std::getline(trace, line)) {
    run.trace_lines.push_back(line);
    TraceLine t;
    if (parse_trace_line(line, t)) {
      run.trace.push_back(t);
    } else {
      run.trace_ok = false;
    }
  }
  return run;
}

}  // namespace vel::testing
