// Decoding one item's data: the reading path (data/read/item_decoder.h) with the component
// answering what the stages tell and ask (progress, a full disk, a password).
#include <algorithm>
#include <functional>
#include <utility>

#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/component/part_hooks.h"
#include "archive/data/item_data_events.h"
#include "archive/data/read/item_decoder.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"

namespace qm::archive {

namespace {

// The reading stages' events for one item: progress and a full disk through the component's
// events, a password asked of the caller (never while passwords are checked silently).
class DecodingEvents final : public ItemDataEvents {
 public:
  using PasswordQuestion = std::function<bool(const std::u16string& name, std::string& password)>;
  // Keeps references to the progress record, the events and the item, so all three must outlive
  // this object; DecodeItem's locals do.
  DecodingEvents(OperationProgress& progress, CommitEvents& events, const DirItem& item,
                 PasswordQuestion ask_password)
      : progress_(progress), events_(events), item_(item), ask_password_(std::move(ask_password)) {}

  bool Progress(std::int64_t done, std::int64_t total) override {
    if (!progress_.enabled) return true;
    bool& cancel = progress_.cancelled;
    const double part = static_cast<double>(done) / static_cast<double>(total);
    events_.FileProgress(item_.Name, part * 100.0, item_.Operation, ProgressPhase::ppProcess,
                         cancel);
    if (cancel) return false;
    // The file count is raised to at least 1 so the division cannot be by zero. For example, with
    // file_no 2, part 0.5 and file_count 4 the overall progress is (2 + 0.5) / 4 * 100 = 62.5.
    const double files = std::max<std::int32_t>(progress_.file_count, 1);
    events_.OverallProgress((part + progress_.file_no) / files * 100.0, item_.Operation,
                            ProgressPhase::ppProcess, cancel);
    return !cancel;
  }

  bool DiskFull() override {
    const bool retry = events_.DiskFull();
    // Declining a retry cancels the whole run, not just this item.
    if (!retry) progress_.cancelled = true;
    return retry;
  }

  bool AskPassword(std::string& password) override {
    // While passwords are checked silently, the answer is "no password" and the caller is never
    // asked.
    if (progress_.suppress_password_event) return false;
    return ask_password_(item_.Name, password);
  }

 private:
  OperationProgress& progress_;
  CommitEvents& events_;
  const DirItem& item_;
  PasswordQuestion ask_password_;
};

}  // namespace

bool BaseArchiver::DecodeItem(platform::Stream& archive, platform::Stream& out,
                              std::int64_t start_position, std::int32_t count, const DirItem& item,
                              ItemLookahead* lookahead) {
  // Cleared before decoding so that a skip chosen for an earlier item does not stop this one; the
  // password callback reads it after DoPassword.
  progress_->skip_file = false;
  const bool single_file = settings_.spanning_mode == SpanningMode::smNone;
  // Without spanning and with a loaded directory, the decoder gets the central directory offset;
  // otherwise the offset is -1.
  DecodeSettings settings{.single_file = single_file,
                          .directory_offset = single_file && medium_->directory
                                                  ? medium_->directory->CentralDirOffset()
                                                  : -1,
                          .password = settings_.password,
                          .component_name = name_};
  DecodingEvents events(*progress_, *hooks_, item,
                        [this](const std::u16string& name, std::string& password) {
                          // The question starts from the current password; DoPassword may edit it
                          // or set skip_file.
                          std::string new_password = settings_.password;
                          DoPassword(ForCallers(name), new_password, progress_->skip_file);
                          if (progress_->skip_file) return false;
                          // The accepted password becomes the component's own, so later items
                          // start from it. The decoder then receives the value read back from the
                          // settings.
                          SetPassword(std::move(new_password));
                          password = settings_.password;
                          return true;
                        });
  // The decoder is a temporary that lives only for this call and works with the local events
  // object.
  return ItemDecoder(std::move(settings), events)
      .Decode(archive, out, start_position, count, item, lookahead);
}

}  // namespace qm::archive
