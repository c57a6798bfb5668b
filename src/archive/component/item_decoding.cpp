// Decoding one item's data: the reading path (data/read/item_decoder.h) with the component
// answering what the stages tell and ask (progress, a full disk, a password).
#include <algorithm>
#include <utility>

#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/component/operation_progress.h"
#include "archive/data/item_data_events.h"
#include "archive/data/read/item_decoder.h"
#include "archive/directory/dir_manager.h"
#include "archive/names/path_rules.h"

namespace qm::archive {

// The stages' events for one item, raised through the component's dispatchers.
class BaseArchiver::DataEvents final : public ItemDataEvents {
 public:
  DataEvents(BaseArchiver& owner, const DirItem& item) : owner_(owner), item_(item) {}

  bool Progress(std::int64_t done, std::int64_t total) override {
    if (!owner_.progress_->enabled) return true;
    bool& cancel = owner_.progress_->cancelled;
    const double part = static_cast<double>(done) / static_cast<double>(total);
    owner_.DoFileProgress(item_.Name, part * 100.0, item_.Operation, ProgressPhase::ppProcess,
                          cancel);
    if (cancel) return false;
    const double files = std::max<std::int32_t>(owner_.progress_->file_count, 1);
    owner_.DoOverallProgress((part + owner_.progress_->file_no) / files * 100.0, item_.Operation,
                             ProgressPhase::ppProcess, cancel);
    return !cancel;
  }

  bool DiskFull() override {
    bool cancel = true;
    owner_.DoDiskFull(-1, owner_.settings_.file_name, cancel);
    if (cancel) owner_.progress_->cancelled = true;
    return !cancel;
  }

  // Nobody is asked while passwords are being checked silently (IsFilePasswordValid).
  bool AskPassword(std::string& password) override {
    if (owner_.progress_->suppress_password_event) return false;
    std::string new_password = owner_.settings_.password;
    owner_.DoPassword(ForCallers(item_.Name), new_password, owner_.progress_->skip_file);
    if (owner_.progress_->skip_file) return false;
    owner_.SetPassword(std::move(new_password));
    password = owner_.settings_.password;
    return true;
  }

 private:
  BaseArchiver& owner_;
  const DirItem& item_;
};

bool BaseArchiver::DecodeItem(platform::Stream& archive, platform::Stream& out,
                              std::int64_t start_position, std::int32_t count, const DirItem& item,
                              ItemLookahead* lookahead) {
  progress_->skip_file = false;
  const bool single_file = settings_.spanning_mode == SpanningMode::smNone;
  DecodeSettings settings{.single_file = single_file,
                          .directory_offset = single_file && medium_->directory
                                                  ? medium_->directory->CentralDirOffset()
                                                  : -1,
                          .password = settings_.password,
                          .component_name = name_};
  DataEvents events(*this, item);
  return ItemDecoder(std::move(settings), events)
      .Decode(archive, out, start_position, count, item, lookahead);
}

}  // namespace qm::archive
