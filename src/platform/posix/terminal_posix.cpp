/*
 * Answers terminal questions and moves raw bytes over the standard streams through POSIX
 * descriptors. EnableLineRedraw only checks IsTerminal, because a POSIX terminal needs no
 * preparation for redraw sequences. Reads and writes of raw bytes go straight to descriptors 0 and
 * 1 and bypass the C++ streams; ReadLineWithoutEcho is the exception, reading std::cin while echo
 * is switched off.
 */
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <iostream>

#include "platform/terminal.h"
#include "platform/text.h"

namespace qm::platform {

bool IsTerminal(StdStream stream) {
  const int fd = stream == StdStream::kIn    ? STDIN_FILENO
                 : stream == StdStream::kOut ? STDOUT_FILENO
                                             : STDERR_FILENO;
  return ::isatty(fd) == 1;
}

bool EnableLineRedraw(StdStream stream) {
  return IsTerminal(stream);
}

bool ReadLineWithoutEcho(std::string& line) {
  termios saved{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  // Echo is changed only when stdin is a terminal. TCSAFLUSH discards input typed before the
  // change.
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  // The saved settings are restored even when getline hits end of input, so the terminal never
  // stays silent.
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // Drops the carriage return of a CRLF line end, which getline leaves in place.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return got;
}

// Retries a read interrupted by a signal; a return of 0 with error clear means end of input.
std::size_t ReadStandardInput(void* buffer, std::size_t count, std::error_code& error) {
  error.clear();
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) {
      error = std::error_code(errno, std::system_category());
      return 0;
    }
  }
}

// Loops over partial writes until every byte is out, retrying after EINTR.
std::error_code WriteStandardOutput(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (count > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::system_category());
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return {};
}

std::u16string StandardInputFile() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return {};
  // Opening the descriptor's name opens the same file anew, from its start.
  return u"/dev/fd/0";
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

const char16_t kProgramSuffix[] = u"";

std::u16string OwnProgramFile() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no NUL, hence the explicit length; a result that fills the whole buffer may be
  // cut short, so it counts as unknown.
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) return {};
  return Utf8ToUtf16(std::string_view(path, static_cast<std::size_t>(length)));
}

}  // namespace qm::platform
