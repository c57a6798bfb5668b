#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_options.h"
#include "archive/archive_types.h"

namespace qm::archive {

// What a caller sets on the component before and between operations, as one value. The
// directory's, the record writer's and the encoder's own settings are derived from it when an
// operation starts, so that nothing below the component reads a property that may change.
struct ArchiveSettings {
  std::u16string file_name;
  std::u16string base_dir;
  // Where temporary files go; empty: the system's folder.
  std::u16string temp_dir;
  std::u16string sfx_stub;
  ArchiveOptions options;
  archive::SpanningOptions spanning_options;
  archive::SpanningMode spanning_mode = archive::SpanningMode::smNone;
  std::vector<std::u16string> file_masks;
  std::vector<std::u16string> exclusion_masks;
  std::vector<std::u16string> no_compression_masks;
  bool in_memory = false;
  bool extract_corrupted_files = false;
  bool open_corrupted_archives = true;
  bool unicode_filenames = false;
  // The component writes the engine's own records (the ZIP archiver) rather than none.
  bool zip_format = false;
  archive::CompressionLevel compression_level = archive::CompressionLevel::clFastest;
  // 0 stored, 1 to 9 the deflate level of new items.
  std::uint8_t compression_mode = 1;
  // The ZIP method number that compression_mode gives new items; 0xFFFF: none.
  std::uint16_t compression_method = 0xFFFF;
  // The method of new items when compression_mode is above 0 (the ZIP archiver): deflate (8),
  // bzip2 (12), LZMA (14), Zstd (93) or XZ (95).
  std::uint16_t compressing_method = 8;
  archive::CompressionAlgorithm compression_algorithm = archive::CompressionAlgorithm::caZLIB;
  CryptoAlgorithm crypto_algorithm = CryptoAlgorithm::caPkzipClassic;
  std::string password;
  archive::Zip64Mode zip64_mode = archive::Zip64Mode::zmAuto;
};

}  // namespace qm::archive
