#include "platform/sharing_violation.h"

namespace qm::platform {

// The emulated sharing refuses an open with EBUSY (posix_file.cpp).
bool IsSharingViolation(const std::error_code& error) {
  return error == std::errc::device_or_resource_busy;
}

}  // namespace qm::platform
