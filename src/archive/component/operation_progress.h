#pragma once

#include <cstdint>

namespace qm::archive {

// The operation in progress as its events see it: the items and bytes it counts for the
// progress events, whether they are raised at all, and the answers that stop the operation or
// skip an item. An operation sets what it counts when it starts; the counts stay for the
// summary afterwards.
struct OperationProgress {
  // Items handled so far, of the items the operation works on.
  std::int32_t file_no = 0;
  std::int32_t file_count = 0;
  // Bytes of all the operation's sources and of those done, for the overall progress.
  std::int64_t total_size = 0;
  std::int64_t done_size = 0;
  bool enabled = false;
  // A progress event answered cancel.
  bool cancelled = false;
  // The password prompt answered skip for the item in hand.
  bool skip_file = false;
  // A password check that must not ask (IsFilePasswordValid).
  bool suppress_password_event = false;
  // The processing loop's counts, kept for the summary of a change that is committed later.
  std::int32_t loop_file_no = 0;
  std::int32_t loop_file_count = 0;
  // Entries of the last repair: stored again, left out.
  std::int32_t repaired_file_count = 0;
  std::int32_t repair_skipped_count = 0;
};

}  // namespace qm::archive
