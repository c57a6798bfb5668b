#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

namespace qm::platform {

// The standard streams of the process, for command-line tools that talk to a person when one
// is there and stay quiet in scripts.
enum class StdStream { kIn, kOut, kErr };

bool IsTerminal(StdStream stream);

// Readies a terminal for the escape sequences that redraw a line ("\r\x1b[K"): a Windows
// console takes them only once asked to. False when the stream is no terminal or refuses.
bool EnableLineRedraw(StdStream stream);

// Reads one line from standard input without echoing it (for passwords); the line ends are
// dropped. False at end of input.
bool ReadLineWithoutEcho(std::string& line);

// Standard input and output as raw bytes (an archive read from a pipe, or written to one):
// never translated, whatever the stream is. Reading answers 0 at the end of input; both set
// `error` when the system fails. Writing writes everything or fails.
std::size_t ReadStandardInput(void* buffer, std::size_t count, std::error_code& error);
std::error_code WriteStandardOutput(const void* buffer, std::size_t count);

// A path that opens the very file standard input reads, when that is a file on disk (it can
// seek): `prog - < archive.zip`. Empty when standard input is a pipe, a terminal or a device,
// or where the system cannot name it; the caller then copies the input first.
std::u16string StandardInputFile();

// The program's arguments in UTF-8, the program name first. POSIX passes them as they are;
// Windows hands main() its arguments in the ANSI code page, so they are taken from the UTF-16
// command line instead and nothing outside that page is lost.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The running program's own file as a full path ("" where the system cannot say), and what
// the names of program files end in here ("" or ".exe"): a program finds itself, or a
// companion program installed beside it, through these.
std::u16string OwnProgramFile();
extern const char16_t kProgramSuffix[];

}  // namespace qm::platform
