#pragma once

#include <ostream>

namespace qm::qmzip {

// How much a run tells besides its errors: -q nothing, -v each item as it is done.
enum class Verbosity { kQuiet, kNormal, kVerbose };

void SetVerbosity(Verbosity level);
Verbosity CurrentVerbosity();

// Where summaries and notes go ("Extracted 3 of 3 items"): standard output, standard error
// while standard output carries an archive, nowhere under -q. Errors always go to standard
// error; data asked for (a listing) always to standard output.
std::ostream& Messages();

// For its lifetime Messages() writes to standard error: standard output carries data that a
// note would corrupt.
class MessagesToStandardError {
 public:
  MessagesToStandardError();
  ~MessagesToStandardError();
  MessagesToStandardError(const MessagesToStandardError&) = delete;
  MessagesToStandardError& operator=(const MessagesToStandardError&) = delete;

 private:
  bool previous_;
};

}  // namespace qm::qmzip
