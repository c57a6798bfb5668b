/*
 * Command-line helpers shared by the Qt and Win32 entry points. They derive the title from the
 * program path, detect "/acver" anywhere after the program name and "--help" or "--version" only
 * as the first argument, and build the usage and version text. They also reduce a chain of nested
 * exceptions to its innermost message.
 */
#include "app/startup.h"

#include "platform/text.h"
#include "project_version.h"

namespace qm::app {
namespace {

// The nested_exception handler must come before the std::exception one: an object thrown with
// std::throw_with_nested derives from both, and catching it as std::exception would stop at the
// outer message. An innermost nested_exception that is not also a std::exception yields empty
// text.
std::u16string InnermostMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::nested_exception& nested) {
    if (nested.nested_ptr()) return InnermostMessage(nested.nested_ptr());
    const auto* self = dynamic_cast<const std::exception*>(&nested);
    return self ? platform::Utf8ToUtf16(self->what()) : std::u16string();
  } catch (const std::exception& e) {
    return platform::Utf8ToUtf16(e.what());
  } catch (...) {
    return u"Unknown error";
  }
}

}  // namespace

std::u16string ApplicationTitle(const std::u16string& program_path) {
  // Both separators are accepted, so Windows and Unix paths are cut the same way.
  const auto slash = program_path.find_last_of(u"/\\");
  std::u16string title =
      slash == std::u16string::npos ? program_path : program_path.substr(slash + 1);
  // Without a dot, find returns npos and substr keeps the whole name.
  title = title.substr(0, title.find(u'.'));
  // The first character keeps its case. For example, "QUILLmark" becomes "Quillmark".
  if (title.size() > 1) title = title.substr(0, 1) + platform::AsciiLower(title.substr(1));
  return title;
}

bool HasVersionSwitch(const std::vector<std::u16string>& arguments) {
  // Index 0 is the program name and is skipped.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (platform::AsciiLower(arguments[i]) == u"/acver") return true;
  }
  return false;
}

InfoSwitch InfoSwitchOf(const std::vector<std::u16string>& arguments) {
  if (arguments.size() < 2) return InfoSwitch::kNone;
  // Exact, case-sensitive match on the first argument only.
  if (arguments[1] == u"--help") return InfoSwitch::kHelp;
  if (arguments[1] == u"--version") return InfoSwitch::kVersion;
  return InfoSwitch::kNone;
}

std::string InfoText(InfoSwitch which) {
  const std::string version = std::string("quillmark-name-changer ") + QM_VERSION_STRING + "\n";
  // Anything but kHelp prints only the version line, which also ends the help text.
  if (which != InfoSwitch::kHelp) return version;
  return "Usage: quillmark-name-changer [/acver]\n"
         "Shows the offline player name of the Quillmark client installed for this user and\n"
         "writes the edited name back when the window is closed.\n"
         "\n"
         "  /acver     show the version box first\n"
         "  --help     print this help and exit\n"
         "  --version  print the version and exit\n"
         "\n" +
         version;
}

std::u16string ExceptionDisplayText(std::exception_ptr error) {
  std::u16string text = InnermostMessage(error);
  // The test compares character codes with "." (0x2E): "failed" gets a period, while text ending
  // in ".", ")" or "!" is left alone. Empty text stays empty.
  if (!text.empty() && text.back() > u'.') text += u'.';
  return text;
}

}  // namespace qm::app
