#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/temp_file_guard.h"

namespace qm::qmzip {

// "-" as the archive: standard input for the commands that read, standard output for add.
inline bool IsStandardStream(const std::string& archive) {
  return archive == "-";
}

// The archive on standard input as a file the engine can open. The engine seeks (the
// directory lies at the end, the items before it), which a pipe cannot: piped input is
// copied into a private temporary file first (owner-only, created new in the system's
// temporary folder) that is removed when this object goes, on every way out. Reading the
// local headers in order instead, as a stream reader does, would miss what only the
// directory tells (names of items written with data descriptors, comments, attributes, Zip64
// sizes) and the checks that protect against overlapping items. Input redirected from a file
// is read in place.
class StandardInputArchive {
 public:
  // Throws the stream layer's errors when the input cannot be read or the copy not written.
  StandardInputArchive();
  const std::u16string& Path() const { return path_; }

 private:
  std::u16string path_;
  // The copy of piped input; none when the input is read in place.
  std::unique_ptr<platform::TempFileGuard> spool_;
};

// The file the engine opens for the archive as typed: standard input's (kept in `input` for
// the run) for "-", else the last volume of a set when an earlier one is named, else the path.
std::u16string ArchiveToRead(const std::string& archive,
                             std::optional<StandardInputArchive>& input);

// A new archive for standard output: written in full to a private temporary file (owner-only,
// created new in the system's temporary folder), then copied out and removed. The engine
// writes every item, the directory and any Zip64 record as it writes to a file, so the
// output is the archive a file would hold, readable by every tool; writing to the pipe as it
// goes would need data descriptors for every item and give up what the engine settles by
// seeking back (the classic cipher's check byte from the CRC, sizes of stored items). The
// cost is disk space for one archive in the temporary folder.
class StandardOutputArchive {
 public:
  StandardOutputArchive();
  const std::u16string& Path() const { return file_.Path(); }
  // Copies the finished archive to standard output; throws WriteError when that fails (a
  // closed pipe, a full disk).
  void CopyToStandardOutput();

 private:
  platform::TempFileGuard file_;
};

}  // namespace qm::qmzip
