/*
 * Fills a pattern in which each %s or %d, in order, takes the next argument as text; markers
 * beyond the arguments stay as written.
 */
#include "crypto/crypto_errors.h"

namespace qm::crypto::detail {

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace qm::crypto::detail
