/*
 * Sets up the ZIP component and keeps its compression choice in settings: the chosen method is
 * stored as compressing_method, and UpdateCompressionMethod derives from it and the compression
 * mode the method items actually get.
 */
#include "archive/zip_archiver.h"

#include "archive/archive_error.h"
#include "archive/data/codecs/method_codecs.h"
#include "archive/format/compression_methods.h"
#include "archive/format/records.h"
#include "platform/text.h"

namespace qm::archive {

ZipArchiver::ZipArchiver(std::u16string name) : BaseArchiver(std::move(name)) {
  settings_.zip_format = true;
  SetZip64Mode(Zip64Mode::zmDisabled);
  UpdateCompressionMethod();
}

void ZipArchiver::SetPassword(std::string value) {
  BaseArchiver::SetPassword(std::move(value));
}

void ZipArchiver::SetCompressingMethod(std::uint16_t value) {
  // The check runs before the assignment, so a refused method, kStored included, leaves the
  // settings as they were.
  if (value == method::kStored || !CanEncode(value)) {
    throw ArchiveError(
        ErrorSite::kUnsupportedMethod,
        {FileName(), platform::Utf8ToUtf16(CompressionMethodName(value)), std::int64_t{value}},
        ComponentName());
  }
  settings_.compressing_method = value;
  UpdateCompressionMethod();
}

void ZipArchiver::UpdateCompressionMethod() {
  // Mode 0 stores; any other mode uses the chosen method, e.g. mode 5 with kBzip2 gives kBzip2.
  settings_.compression_method =
      CompressionMode() == 0 ? method::kStored : settings_.compressing_method;
}

}  // namespace qm::archive
