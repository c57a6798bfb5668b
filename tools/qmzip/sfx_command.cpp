/*
 * Adds the sfx command. The engine joins a stub program and an archive into one self-extracting
 * file, and the result is then marked executable. The stub comes from --stub or from DefaultStub,
 * which looks beside the running program before falling back to the installed helper folder.
 * FolderPart gives the folder part of a path, trailing separator included.
 */
#include "sfx_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "archive/zip_archiver.h"
#include "command_runner.h"
#include "messages.h"
#include "platform/file_attributes.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace qm::qmzip {
namespace {

// qmzip-sfx: beside this program (a build, the Windows package), else where the Linux
// package installs it, among the helper programs rather than the commands.
std::u16string DefaultStub() {
  const std::u16string folder = FolderPart(platform::OwnProgramFile());
  const std::u16string name = u"qmzip-sfx" + std::u16string(platform::kProgramSuffix);
  // Any attribute value other than kInvalid counts as the stub being present beside the program.
  if (platform::Platform::Current().GetAttributes(folder + name) != platform::attr::kInvalid) {
    return folder + name;
  }
  // The fallback path is returned without checking that the file exists.
  return folder + FromUtf8(QM_INSTALLED_STUB_FOLDER) + u"/" + name;
}

struct SfxOptions {
  std::string archive;
  std::string out;
  std::string stub;
};

}  // namespace

std::u16string FolderPart(const std::u16string& path) {
  // Both '/' and the platform separator are searched for; the null ends the character set given to
  // find_last_of.
  const char16_t separators[] = {u'/', platform::kPathSeparator, u'\0'};
  const auto slash = path.find_last_of(separators);
  // The trailing separator is kept, so "/usr/bin/qmzip" gives "/usr/bin/" and DefaultStub can
  // append a name directly; a path with no separator gives an empty folder.
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

void AddSfxCommand(CLI::App& app, int& exit_code) {
  auto options = std::make_shared<SfxOptions>();
  CLI::App* sfx = app.add_subcommand("sfx", "Make a self-extracting program of an archive");
  sfx->footer(
      "OUT runs as a program that lists (-l), tests (-t) or extracts the archive into the "
      "folder given with -d, else beside itself. Exit status: 0 when made, 2 when not.");
  sfx->add_option("archive", options->archive, "The archive (not a split set)")->required();
  sfx->add_option("out", options->out, "The self-extractor to write (replaced)")->required();
  sfx->add_option("--stub", options->stub,
                  "Stub program (default: qmzip-sfx beside qmzip, else as installed)");
  sfx->callback([options, &exit_code] {
    exit_code = RunCommand([&] {
      archive::ZipArchiver archiver;
      archiver.SetFileName(FromUtf8(options->archive));
      archiver.SetSFXStub(options->stub.empty() ? DefaultStub() : FromUtf8(options->stub));
      archiver.MakeSFX(FromUtf8(options->out));
      // The result is a program.
      platform::Platform::Current().SetUnixPermissions(FromUtf8(options->out), 0755);
      Messages() << "Made " << options->out << '\n';
      return kExitOk;
    });
  });
}

}  // namespace qm::qmzip
