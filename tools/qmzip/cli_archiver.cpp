#include "cli_archiver.h"

#include <algorithm>
#include <iostream>

#include "messages.h"
#include "platform/terminal.h"
#include "terminal_text.h"

namespace qm::qmzip {

void CliArchiver::DoConfirmProcessFile(const std::u16string& file_name,
                                       archive::ProcessOperation operation, bool& confirm) {
  ++found_;
  archive::ZipArchiver::DoConfirmProcessFile(file_name, operation, confirm);
}

CliArchiver::CliArchiver(ProgressBar& bar, std::vector<std::string> password_forms)
    : bar_(bar), password_forms_(std::move(password_forms)) {
  if (!password_forms_.empty()) SetPassword(password_forms_.front());
}

const std::string* CliArchiver::NextUntriedForm(const std::u16string& file_name,
                                                const std::string& failed) {
  if (file_name != password_item_) {
    password_item_ = file_name;
    tried_.clear();
  }
  if (std::find(tried_.begin(), tried_.end(), failed) == tried_.end()) tried_.push_back(failed);
  for (const std::string& form : password_forms_) {
    if (std::find(tried_.begin(), tried_.end(), form) == tried_.end()) return &form;
  }
  return nullptr;
}

void CliArchiver::DoPassword(const std::u16string& file_name, std::string& new_password,
                             bool& skip_file) {
  if (const std::string* form = NextUntriedForm(file_name, new_password)) {
    new_password = *form;
    skip_file = false;
    return;
  }
  archive::ZipArchiver::DoPassword(file_name, new_password, skip_file);
  if (!skip_file) {
    password_typed_ = true;
    return;
  }
  // The item is passed over without reaching the failure event: its line says why here.
  ++password_skips_;
  bar_.Clear();
  std::cerr << "qmzip: " << ForTerminal(file_name) << ": "
            << (PasswordGiven() ? "wrong password" : "encrypted, and no password was given (-P)")
            << '\n';
}

std::string CliArchiver::PasswordSkipNote() const {
  if (password_skips_ == 0) return {};
  return " (" + std::to_string(password_skips_) +
         (PasswordGiven() ? " for a wrong password)" : " for want of a password)");
}

bool CliArchiver::TryNextPasswordForm(const std::u16string& file_name) {
  if (password_forms_.size() < 2) return false;
  const std::string* form = NextUntriedForm(file_name, Password());
  if (form == nullptr) return false;
  SetPassword(*form);
  return true;
}

namespace {

// An item being written from a file on disk, as adding, moving and freshening do.
bool WritesFromDisk(archive::ProcessOperation operation) {
  using archive::ProcessOperation;
  return operation == ProcessOperation::poAdd || operation == ProcessOperation::poMove ||
         operation == ProcessOperation::poUpdate;
}

// What goes wrong with one source and no other: it cannot be read (gone, a FIFO, a device, no
// permission), it changed while it was read, its name cannot be stored (too long, or not UTF-8
// on a system whose names are), or it is a folder whose contents cannot be listed.
bool IsSourceFailure(int native_error) {
  using archive::ErrorSite;
  for (const ErrorSite site :
       {ErrorSite::kCannotOpenSource, ErrorSite::kSourceChangedWhileRead, ErrorSite::kNameTooLong,
        ErrorSite::kCannotReadFolder, ErrorSite::kNameNotText}) {
    if (native_error == static_cast<int>(site)) return true;
  }
  return false;
}

}  // namespace

void CliArchiver::DoProcessFileFailure(const std::u16string& file_name,
                                       archive::ProcessOperation operation, int native_error,
                                       int error_code, const std::u16string& error_message,
                                       archive::Action& action) {
  // The classic cipher's check byte lets a wrong key through once in 256: a password form that
  // passed it decodes an intact item into damage. Such an item is tried with the forms not
  // tried on it yet before it counts as failed.
  if (native_error == static_cast<int>(archive::ErrorSite::kItemDataDamaged) &&
      TryNextPasswordForm(file_name)) {
    action = archive::Action::fxaRetry;
    return;
  }
  // A folder that cannot be read, or a file whose name is no text, is no item of the count:
  // neither ever became an entry.
  if (native_error == static_cast<int>(archive::ErrorSite::kCannotReadFolder)) {
    ++unreadable_folders_;
  } else if (native_error == static_cast<int>(archive::ErrorSite::kNameNotText)) {
    ++names_not_text_;
  } else {
    ++failures_;
  }
  bar_.Clear();
  std::cerr << "qmzip: " << ForTerminal(file_name) << ": " << ForTerminal(error_message) << '\n';
  // A moved source that stays (changed since it was read, or not deletable) is already in the
  // archive, which is written: the others are still deleted.
  using archive::ErrorSite;
  for (const ErrorSite kept : {ErrorSite::kSourceChanged, ErrorSite::kCannotDeleteSource,
                               ErrorSite::kCannotDeleteFolder}) {
    if (native_error == static_cast<int>(kept)) {
      action = archive::Action::fxaIgnore;
      return;
    }
  }
  // Nobody to ask: as zip does, a source that cannot be taken is left out with its line above
  // and the others are written; the exit status tells that one failed.
  if (WritesFromDisk(operation) && IsSourceFailure(native_error) &&
      !platform::IsTerminal(platform::StdStream::kIn)) {
    action = archive::Action::fxaIgnore;
    return;
  }
  archive::ZipArchiver::DoProcessFileFailure(file_name, operation, native_error, error_code,
                                             error_message, action);
  if (action == archive::Action::fxaAbort) aborted_ = true;
}

namespace {

std::unique_ptr<TerminalPrompter> PrompterFor(ProgressBar& bar) {
  if (!platform::IsTerminal(platform::StdStream::kIn)) return nullptr;
  return std::make_unique<TerminalPrompter>([&bar] { bar.Clear(); });
}

// What -v prints before an item's name, in the words of unzip and zip.
const char* VerboseVerb(archive::ProcessOperation operation) {
  switch (operation) {
    case archive::ProcessOperation::poAdd:
      return "adding";
    case archive::ProcessOperation::poMove:
      return "moving";
    case archive::ProcessOperation::poUpdate:
      return "updating";
    case archive::ProcessOperation::poExtract:
      return "extracting";
    case archive::ProcessOperation::poTest:
      return "testing";
    default:
      return "processing";
  }
}

}  // namespace

TerminalSession::TerminalSession()
    : bar_(CurrentVerbosity() != Verbosity::kQuiet &&
           platform::EnableLineRedraw(platform::StdStream::kErr)),
      prompter_(PrompterFor(bar_)),
      installed_(prompter_.get()) {}

void ShowProgress(archive::BaseArchiver& archiver, ProgressBar& bar) {
  archiver.OnOverallProgress = [&bar](archive::BaseArchiver&, double progress,
                                      archive::ProcessOperation, archive::ProgressPhase,
                                      bool&) { bar.SetOverall(progress); };
  archiver.OnFileProgress = [&bar](archive::BaseArchiver&, const std::u16string& name, double,
                                   archive::ProcessOperation operation,
                                   archive::ProgressPhase phase, bool&) {
    if (phase != archive::ProgressPhase::ppStart) return;
    if (CurrentVerbosity() == Verbosity::kVerbose) {
      bar.Clear();
      Messages() << "  " << VerboseVerb(operation) << ": " << ForTerminal(name) << '\n';
    }
    bar.SetFile(name);
  };
}

}  // namespace qm::qmzip
