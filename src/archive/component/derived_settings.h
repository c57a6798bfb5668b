#pragma once

#include <string>

#include "archive/archive_settings.h"
#include "archive/directory/dir_manager.h"
#include "archive/writing/record_writer.h"

namespace qm::archive {

// The settings of the parts below the component, taken from its properties when an operation
// starts.

// The directory manager's; `custom_stream` when the archive is a caller's stream.
DirSettings DirSettingsOf(const ArchiveSettings& settings, bool custom_stream,
                          const std::u16string& component_name);

// The record writers'.
RecordSettings RecordSettingsOf(const ArchiveSettings& settings);

// The cipher of a new entry: the component's, except that entries of the alternate signature
// set have no AES block for an AES key to be found by, and take the classic cipher.
CryptoAlgorithm EntryCipherOf(const ArchiveSettings& settings);

}  // namespace qm::archive
