/*
 * Builds the settings structures handed to the directory manager and the record writers from the
 * component's ArchiveSettings, and picks the cipher for new entries. Each function copies fields
 * into a fresh value and keeps no state.
 */
#include "archive/component/derived_settings.h"

namespace qm::archive {

DirSettings DirSettingsOf(const ArchiveSettings& settings, bool custom_stream,
                          const std::u16string& component_name) {
  return DirSettings{.zip_format = settings.zip_format,
                     .open_corrupted_archives = settings.open_corrupted_archives,
                     .spanning_mode = settings.spanning_mode,
                     .oem_file_names = settings.options.OEMFileNames,
                     .code_page_names = settings.options.CodePageFileNames,
                     .custom_stream = custom_stream,
                     .component_name = component_name};
}

RecordSettings RecordSettingsOf(const ArchiveSettings& settings) {
  return RecordSettings{.oem_file_names = settings.options.OEMFileNames,
                        .code_page_names = settings.options.CodePageFileNames,
                        .unicode_filenames = settings.unicode_filenames,
                        .zip64_mode = settings.zip64_mode,
                        .alternate_signatures = !settings.zip_format};
}

CryptoAlgorithm EntryCipherOf(const ArchiveSettings& settings) {
  // The same zip_format flag that turns on alternate signatures above picks the classic cipher
  // here, so the two choices stay in step.
  return settings.zip_format ? settings.crypto_algorithm : CryptoAlgorithm::caPkzipClassic;
}

}  // namespace qm::archive
