#include "archive/writing/busy_archive.h"

#include <system_error>

#include "archive/writing/tail_file.h"
#include "platform/file_mode.h"
#include "platform/platform.h"
#include "platform/sharing_violation.h"

namespace qm::archive {
namespace {

namespace fm = platform::file_mode;

// Opening `path` with `mode` is refused for the sharing of an opener there now.
bool HeldAgainst(const std::u16string& path, std::uint16_t mode) {
  std::error_code error;
  const auto file = platform::Platform::Current().OpenFile(path, mode, error);
  return file == nullptr && platform::IsSharingViolation(error);
}

}  // namespace

bool BeingUpdatedElsewhere(const std::u16string& archive_path) {
  // Reading while denying writers is refused exactly while somebody can write the file.
  if (HeldAgainst(archive_path, fm::kRead | fm::kShareDenyWrite)) return true;
  // A tail file is made and played back with no sharing at all. Only a regular file is
  // looked at: opening follows links, and the tail's name is never one.
  const std::u16string tail = TailFile::NameFor(archive_path);
  const auto seen = platform::Platform::Current().GetFileStatus(tail, false);
  return seen && !seen->symbolic_link && !seen->directory &&
         HeldAgainst(tail, fm::kRead | fm::kShareDenyNone);
}

}  // namespace qm::archive
