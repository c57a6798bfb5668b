/*
 * Tells whether a system error means another handle's sharing, or a locked byte range, refused the
 * access.
 */
#include "platform/sharing_violation.h"
#include "platform/win32/windows_api.h"

namespace qm::platform {

bool IsSharingViolation(const std::error_code& error) {
  return error.category() == std::system_category() &&
         (error.value() == ERROR_SHARING_VIOLATION || error.value() == ERROR_LOCK_VIOLATION);
}

}  // namespace qm::platform
