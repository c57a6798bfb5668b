/*
 * Holds the process-wide verbosity and the destination flag behind Messages(). SetVerbosity
 * changes the level. MessagesToStandardError saves the flag, sets it, and restores the saved value
 * when it is destroyed, so nested guards unwind in order.
 */
#include "messages.h"

#include <iostream>
#include <streambuf>

namespace qm::qmzip {
namespace {

// Takes every character and keeps none.
class DiscardingBuffer final : public std::streambuf {
 protected:
  // not_eof reports success even for EOF, so writes to the discarding stream never set failbit.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

Verbosity verbosity = Verbosity::kNormal;
bool to_standard_error = false;

}  // namespace

void SetVerbosity(Verbosity level) {
  verbosity = level;
}

Verbosity CurrentVerbosity() {
  return verbosity;
}

std::ostream& Messages() {
  // Function statics are built on the first call and live until exit, so the reference returned
  // for -q stays valid.
  static DiscardingBuffer discarding;
  static std::ostream discarded(&discarding);
  if (verbosity == Verbosity::kQuiet) return discarded;
  return to_standard_error ? std::cerr : std::cout;
}

MessagesToStandardError::MessagesToStandardError() : previous_(to_standard_error) {
  to_standard_error = true;
}

MessagesToStandardError::~MessagesToStandardError() {
  to_standard_error = previous_;
}

}  // namespace qm::qmzip
