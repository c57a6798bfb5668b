#pragma once

#include <string>

namespace qm::archive {

// True when another opener is in the middle of changing the archive file `archive_path`: it
// holds the archive open for writing, or holds the archive's tail file while it makes or plays
// it back. Whatever an open finds then (a tail that cannot be taken, records cut short) is
// that update at work, not damage. The caller must hold no handle on either file itself.
bool BeingUpdatedElsewhere(const std::u16string& archive_path);

}  // namespace qm::archive
