/*
 * Moves archives between the standard streams and files the engine can seek. Piped input is copied
 * in 64 KiB chunks into a private temporary file. An output archive is built in a temporary file
 * and then copied out the same way. A TempFileGuard owns the removal of each temporary file.
 */
#include "standard_streams.h"

#include <vector>

#include "archive/writing/private_file.h"
#include "command_runner.h"
#include "platform/file_mode.h"
#include "platform/file_stream.h"
#include "platform/stream_errors.h"
#include "platform/terminal.h"
#include "volume_set.h"

namespace qm::qmzip {
namespace {

// 65536 bytes per read and per write.
constexpr std::size_t kChunk = 1 << 16;

archive::NewPrivateFile NewTemporaryFile() {
  return archive::CreatePrivateFileIn(platform::Platform::Current().TempDirectory(), u"qmzip-",
                                      u".zip");
}

}  // namespace

StandardInputArchive::StandardInputArchive() {
  path_ = platform::StandardInputFile();
  // A non-empty path means standard input is a file that can be opened in place, so nothing is
  // copied.
  if (!path_.empty()) return;
  archive::NewPrivateFile made = NewTemporaryFile();
  path_ = made.path;
  // The guard exists before the copy starts, so the temporary file is removed if the copy throws.
  spool_ = std::make_unique<platform::TempFileGuard>(made.path);
  // Closed before the guard can remove the file, should the copy fail.
  platform::FileStream spool(made.path, std::move(made.file));
  std::vector<char> buffer(kChunk);
  std::error_code error;
  // The loop ends when a read returns zero, whether at end of input or on an error; error is
  // checked afterwards to tell the two apart.
  while (const std::size_t got = platform::ReadStandardInput(buffer.data(), kChunk, error)) {
    spool.Write(buffer.data(), got);
  }
  if (error) throw platform::ReadError("Standard input: " + error.message());
}

std::u16string ArchiveToRead(const std::string& archive,
                             std::optional<StandardInputArchive>& input) {
  if (!IsStandardStream(archive)) return ArchiveOfVolume(FromUtf8(archive));
  // The object lives in the caller's optional, so any copied input stays on disk for the caller's
  // whole run.
  input.emplace();
  return input->Path();
}

// Only the new file's path is kept; the engine writes the archive to it later by that path.
StandardOutputArchive::StandardOutputArchive() : file_(NewTemporaryFile().path) {}

void StandardOutputArchive::CopyToStandardOutput() {
  platform::FileStream archive(file_.Path(), platform::file_mode::kRead);
  std::vector<char> buffer(kChunk);
  // Each chunk is written to standard output before the next read, until Read returns zero.
  while (const std::size_t got = archive.Read(buffer.data(), kChunk)) {
    if (const auto error = platform::WriteStandardOutput(buffer.data(), got)) {
      throw platform::WriteError("Standard output: " + error.message());
    }
  }
}

}  // namespace qm::qmzip
