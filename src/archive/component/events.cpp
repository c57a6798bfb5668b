// The event dispatchers. Operations never call a handler directly: a dispatcher calls it when
// one is assigned and otherwise answers itself, through the built-in prompts of the installed
// Prompter where a person has to decide.
#include <algorithm>

#include "archive/archive_error.h"
#include "archive/base_archiver.h"
#include "archive/component/archive_medium.h"
#include "archive/directory/dir_manager.h"
#include "archive/format_text.h"
#include "archive/names/path_rules.h"
#include "archive/prompt_texts.h"
#include "archive/prompter.h"
#include "archive/volumes/volume_names.h"
#include "platform/file_attributes.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qm::archive {
namespace {

using platform::kPathSeparator;

// The longest password the prompt's answer is taken as; what is typed beyond it is dropped.
constexpr std::size_t kMaxPasswordLength = 255;

// Any path the platform reports attributes for counts, folders included; a failed attribute query
// reads as absent.
bool FileExists(const std::u16string& path) {
  const auto attributes = platform::Platform::Current().GetAttributes(path);
  return attributes != platform::attr::kInvalid;
}

}  // namespace

// Without a handler the flag is forced to false, so a stale true left by the caller cannot stop
// the run; with one, the handler sees the flag as the caller left it and its answer stands.
void BaseArchiver::DoOverallProgress(double progress, ProcessOperation operation,
                                     ProgressPhase phase, bool& cancel) {
  if (OnOverallProgress) {
    OnOverallProgress(*this, progress, operation, phase, cancel);
  } else {
    cancel = false;
  }
}

// The handler receives the name in the callers' form from ForCallers; as in DoOverallProgress, the
// flag is cleared only when no handler is assigned.
void BaseArchiver::DoFileProgress(const std::u16string& file_name, double progress,
                                  ProcessOperation operation, ProgressPhase phase, bool& cancel) {
  if (OnFileProgress) {
    OnFileProgress(*this, ForCallers(file_name), progress, operation, phase, cancel);
  } else {
    cancel = false;
  }
}

// Here the flag is cleared before the handler runs, so a handler that leaves it alone lets the
// copy go on.
void BaseArchiver::DoCopyTempFileProgress(double progress, ProgressPhase phase, bool& cancel) {
  cancel = false;
  if (OnCopyTempFileProgress) OnCopyTempFileProgress(*this, progress, phase, cancel);
}

// A handler decides alone and may change dest_file_name. Otherwise the prompt shows the
// destination first, then the source, and offers four answers; confirm starts false, so No, or any
// answer not handled below, refuses this file only.
void BaseArchiver::DoConfirmOverwrite(const std::u16string& source_file_name,
                                      std::u16string& dest_file_name, bool& confirm) {
  if (OnConfirmOverwrite) {
    OnConfirmOverwrite(*this, source_file_name, dest_file_name, confirm);
    return;
  }
  const std::u16string text =
      FormatText(PromptTextOf(PromptText::kOverwriteFile), {dest_file_name, source_file_name});
  const PromptButton answer = CurrentPrompter().Confirm(text, PromptButtons::kYesNoNoToAllYesToAll);
  confirm = false;
  switch (answer) {
    case PromptButton::kYes:
      confirm = true;
      break;
    case PromptButton::kNoToAll:
      // The choice holds for the rest of this operation and for later ones.
      settings_.options.OverwriteMode = OverwriteMode::omNever;
      break;
    // Yes to all overwrites this file and switches the mode, so later files are replaced without
    // asking.
    case PromptButton::kYesToAll:
      confirm = true;
      settings_.options.OverwriteMode = OverwriteMode::omAlways;
      break;
    default:
      break;
  }
}

// Only omPrompt involves a person, through DoConfirmOverwrite, which may rename the destination.
// The comparison is called only in the two time modes, and a positive result means the incoming
// item is newer: with omIfNewer, an incoming time of 10 against an existing 5 allows the
// overwrite, while equal times overwrite in neither mode.
bool BaseArchiver::OverwriteAllowed(
    const std::u16string& source_file_name, std::u16string& dest_file_name,
    const std::function<std::strong_ordering()>& incoming_vs_existing) {
  switch (settings_.options.OverwriteMode) {
    case OverwriteMode::omPrompt: {
      bool confirm = false;
      DoConfirmOverwrite(source_file_name, dest_file_name, confirm);
      return confirm;
    }
    case OverwriteMode::omAlways:
      return true;
    case OverwriteMode::omNever:
      return false;
    case OverwriteMode::omIfNewer:
      return incoming_vs_existing() > 0;
    case OverwriteMode::omIfOlder:
      return incoming_vs_existing() < 0;
  }
  // A mode value outside the enumeration refuses the overwrite.
  return false;
}

// Every file is processed unless a handler sets confirm to false.
void BaseArchiver::DoConfirmProcessFile(const std::u16string& file_name, ProcessOperation operation,
                                        bool& confirm) {
  confirm = true;
  if (OnConfirmProcessFile) OnConfirmProcessFile(*this, file_name, operation, confirm);
}

// A handler fills both outputs itself. Without one, cancelling the prompt skips the file and
// leaves new_password as it was; an accepted answer clears skip_file and replaces the password.
void BaseArchiver::DoPassword(const std::u16string& file_name, std::string& new_password,
                              bool& skip_file) {
  if (OnPassword) {
    OnPassword(*this, file_name, new_password, skip_file);
    return;
  }
  std::u16string value;
  const bool ok = CurrentPrompter().AskPassword(
      FormatText(PromptTextOf(PromptText::kPasswordCaption), {file_name}),
      PromptTextOf(PromptText::kPasswordLabel), value);
  if (ok) {
    // The limit counts UTF-16 units of the typed text and applies before the conversion to the
    // ANSI code page.
    if (value.size() > kMaxPasswordLength) value.resize(kMaxPasswordLength);
    new_password = platform::Utf16ToAnsi(value);
    skip_file = false;
  } else {
    skip_file = true;
  }
}

// Ignore is preset, so a handler that does not set the action lets the run pass over the file.
// Without a handler, two error sites are settled without asking, and the rest go to the prompt.
void BaseArchiver::DoProcessFileFailure(const std::u16string& file_name, ProcessOperation operation,
                                        int native_error, int error_code,
                                        const std::u16string& error_message, Action& action) {
  action = Action::fxaIgnore;
  if (OnProcessFileFailure) {
    OnProcessFileFailure(*this, file_name, operation, native_error, error_code, error_message,
                         action);
    return;
  }
  PromptButton answer = PromptButton::kAbort;
  if (native_error == static_cast<int>(ErrorSite::kPathOutsideBase)) {
    // Refused for its name alone: a retry cannot mend it and the other items are not
    // concerned, so it is passed over and the run goes on (as unzip does with such names).
    return;
  }
  if (native_error == static_cast<int>(ErrorSite::kVolumeOpenAborted)) {
    // A volume request the user already cancelled: asking again helps nobody.
    action = Action::fxaAbort;
    return;
  }
  // An overlong name is shown as its own message, with Abort and Ignore only.
  if (native_error == static_cast<int>(ErrorSite::kNameTooLong)) {
    answer = CurrentPrompter().Confirm(error_message, PromptButtons::kAbortIgnore);
  } else {
    answer = CurrentPrompter().Confirm(
        FormatText(PromptTextOf(PromptText::kProcessFileFailure), {error_message}),
        PromptButtons::kAbortRetryIgnore);
  }
  switch (answer) {
    case PromptButton::kRetry:
      action = Action::fxaRetry;
      break;
    case PromptButton::kIgnore:
      action = Action::fxaIgnore;
      break;
    // Abort, and any answer the switch does not name, ends the run.
    default:
      action = Action::fxaAbort;
      break;
  }
}

// The volume requests. Callers pass the archive's name; the dispatchers work out the name of
// the volume asked for.
void BaseArchiver::DoRequestBlankVolume(int volume_number, std::u16string& volume_file_name,
                                        bool& cancel) {
  // Negative numbers are clamped to 0 before the name is made. The handler and the prompt both
  // count from one, so volume_number 2 is shown as disk 3. Without a handler, only spanning asks
  // for a disk; other modes go on with the computed name.
  volume_number = std::max(volume_number, 0);
  volume_file_name = medium_->MakeVolumeName(volume_file_name, volume_number, false);
  cancel = false;
  if (OnRequestBlankVolume) {
    OnRequestBlankVolume(*this, volume_number + 1, volume_file_name, cancel);
    return;
  }
  if (settings_.spanning_mode != SpanningMode::smSpanning) return;
  const auto text =
      FormatText(PromptTextOf(PromptText::kInsertBlankDisk), {std::int64_t{volume_number} + 1});
  cancel = CurrentPrompter().Confirm(text, PromptButtons::kOkCancel) != PromptButton::kOk;
}

// The name passed in is the archive's own, kept so the volume name can be worked out again after
// the prompt. Outside spanning, a missing first volume cancels unless the archive is being
// created, when the file may not exist yet.
void BaseArchiver::DoRequestFirstVolume(std::u16string& volume_file_name, bool& cancel) {
  const std::u16string archive_name = volume_file_name;
  volume_file_name = medium_->MakeVolumeName(archive_name, 0, !OnRequestFirstVolume);
  cancel = false;
  if (OnRequestFirstVolume) {
    OnRequestFirstVolume(*this, volume_file_name, cancel);
    return;
  }
  if (settings_.spanning_mode == SpanningMode::smSpanning) {
    cancel = CurrentPrompter().Confirm(PromptTextOf(PromptText::kInsertFirstDisk),
                                       PromptButtons::kOkCancel) != PromptButton::kOk;
    // Another disk may be in the drive now.
    volume_file_name = medium_->MakeVolumeName(archive_name, 0, true);
    return;
  }
  const bool creating = medium_->directory && medium_->directory->IsCreate();
  cancel = !creating && !FileExists(volume_file_name);
}

// Outside spanning this only checks that the file exists. With spanning, the first prompt asks for
// the last disk and each later one names the missing file; the loop ends when the file is found or
// the prompt is cancelled.
void BaseArchiver::DoRequestLastVolume(std::u16string& volume_file_name, bool& cancel) {
  volume_file_name = medium_->MakeVolumeName(volume_file_name, kLastVolume, true);
  cancel = false;
  if (OnRequestLastVolume) {
    OnRequestLastVolume(*this, volume_file_name, cancel);
    return;
  }
  if (settings_.spanning_mode != SpanningMode::smSpanning) {
    cancel = !FileExists(volume_file_name);
    return;
  }
  bool first = true;
  do {
    const std::u16string text =
        first ? std::u16string(PromptTextOf(PromptText::kInsertLastDisk))
              : FormatText(PromptTextOf(PromptText::kFileNotFoundOnDisk), {volume_file_name});
    first = false;
    cancel = CurrentPrompter().Confirm(text, PromptButtons::kOkCancel) != PromptButton::kOk;
  } while (!cancel && !FileExists(volume_file_name));
}

// The handler gets the number plus one, as in the other requests, but unlike DoRequestBlankVolume
// a negative number is not clamped.
void BaseArchiver::DoRequestMiddleVolume(int volume_number, std::u16string& volume_file_name,
                                         bool& cancel) {
  const std::u16string archive_name = volume_file_name;
  volume_file_name = medium_->MakeVolumeName(archive_name, volume_number, !OnRequestMiddleVolume);
  cancel = false;
  if (OnRequestMiddleVolume) {
    OnRequestMiddleVolume(*this, volume_number + 1, volume_file_name, cancel);
    return;
  }
  if (settings_.spanning_mode == SpanningMode::smSpanning) {
    const auto text =
        FormatText(PromptTextOf(PromptText::kInsertDisk), {std::int64_t{volume_number} + 1});
    cancel = CurrentPrompter().Confirm(text, PromptButtons::kOkCancel) != PromptButton::kOk;
  } else {
    cancel = !FileExists(volume_file_name);
  }
  // Reached only without a handler: after the prompt or the check, the name is made again with the
  // last argument true.
  volume_file_name = medium_->MakeVolumeName(archive_name, volume_number, true);
}

// The caller's cancel flag reaches the handler as it is (a checked write passes true): a
// handler must say "go on" to have the write tried again, so one that does not answer cannot
// keep a full disk retrying for ever.
void BaseArchiver::DoDiskFull(int volume_number, const std::u16string& volume_file_name,
                              bool& cancel) {
  // Without a handler, any mode but spanning ends the operation with kDiskFull. With spanning, the
  // prompt shows the volume size the settings ask for and the free space, and OK clears the flag
  // so the write is tried again.
  if (OnDiskFull) {
    OnDiskFull(*this, volume_number + 1, volume_file_name, cancel);
    return;
  }
  cancel = false;
  if (settings_.spanning_mode != SpanningMode::smSpanning)
    throw ArchiveError(ErrorSite::kDiskFull, ComponentName());
  const std::int64_t required = settings_.spanning_options.GetVolumeSize(medium_->volume_info);
  // Free space the platform cannot report is shown as 0.
  const auto free = platform::Platform::Current().FreeSpace(volume_file_name);
  const auto text = FormatText(PromptTextOf(PromptText::kDiskFull),
                               {required, static_cast<std::int64_t>(free.value_or(0))});
  cancel = CurrentPrompter().Confirm(text, PromptButtons::kOkCancel) != PromptButton::kOk;
}

// The volume number reaches the handler unchanged, not plus one as in the requests. Without a
// handler the flag keeps the caller's value and nothing is asked.
void BaseArchiver::DoProcessVolumeFailure(ProcessOperation operation, int volume_number,
                                          const std::u16string& volume_file_name, bool& cancel) {
  if (OnProcessVolumeFailure) {
    OnProcessVolumeFailure(*this, operation, volume_number, volume_file_name, cancel);
  }
}

// Without a handler the name stays in stored form. Otherwise the handler sees the callers' form
// and may change it, and platform separators are turned back into '/', the stored separator, once
// it returns.
void BaseArchiver::DoStoreFile(std::u16string& file_name, std::int32_t& file_attr,
                               std::string& comment, const std::u16string& original_file_name) {
  if (!OnStoreFile) return;
  file_name = ForCallers(std::move(file_name));
  OnStoreFile(*this, file_name, file_attr, comment, original_file_name);
  std::replace(file_name.begin(), file_name.end(), kPathSeparator, u'/');
}

// Unlike DoStoreFile, the name is converted even with no handler, since the extract step goes on
// to place the file by this name.
void BaseArchiver::DoExtractFile(std::u16string& file_name, std::uint32_t& file_attr,
                                 const std::string& comment) {
  file_name = ForCallers(std::move(file_name));
  if (OnExtractFile) OnExtractFile(*this, file_name, file_attr, comment);
}

}  // namespace qm::archive
