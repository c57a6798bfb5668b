#pragma once

#include <system_error>

namespace qm::platform {

// True when an open failed only because another opener holds the file in a way that excludes
// the mode asked for (Platform::OpenFile's sharing), not because the file is missing or
// forbidden: someone is working on it right now.
bool IsSharingViolation(const std::error_code& error);

}  // namespace qm::platform
