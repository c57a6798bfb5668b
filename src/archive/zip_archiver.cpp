#include "archive/zip_archiver.h"

#include "archive/format/records.h"

namespace qm::archive {

ZipArchiver::ZipArchiver(std::u16string name) : BaseArchiver(std::move(name)) {
  settings_.zip_format = true;
  SetZip64Mode(Zip64Mode::zmDisabled);
  UpdateCompressionMethod();
}

void ZipArchiver::SetPassword(std::string value) {
  BaseArchiver::SetPassword(std::move(value));
}

void ZipArchiver::UpdateCompressionMethod() {
  settings_.compression_method = CompressionMode() == 0 ? method::kStored : method::kDeflated;
}

}  // namespace qm::archive
