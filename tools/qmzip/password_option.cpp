/*
 * Turns -P into a PasswordOption and derives the byte forms to try: the code-page form when every
 * character fits, and the UTF-8 form. ClassicPasswordsAreAnsi decides which of the two comes
 * first.
 */
#include "password_option.h"

#include <CLI/CLI.hpp>

#include "platform/text.h"

namespace qm::qmzip {

void AddPasswordOption(CLI::App& command, PasswordOption& password) {
  command.add_option_function<std::string>(
      "-P,--password",
      [&password](const std::string& value) {
        // given is set even for an empty value, which tells -P "" apart from no option at all.
        password.utf8 = value;
        password.given = true;
      },
      "Password for encrypted items (other users can see command lines: leave it out to be "
      "asked on the terminal)");
}

std::vector<std::string> PasswordForms(const PasswordOption& password) {
  std::vector<std::string> forms;
  if (!password.given) return forms;
  const std::u16string text = platform::Utf8ToUtf16(password.utf8);
  if (platform::FitsAnsi(text)) forms.push_back(platform::Utf16ToAnsi(text));
  // Where this platform's tools key from the bytes as typed, those come first.
  if (forms.empty() || forms.front() != password.utf8) {
    const auto at = platform::ClassicPasswordsAreAnsi() ? forms.end() : forms.begin();
    forms.insert(at, password.utf8);
  }
  return forms;
}

std::string EncryptionPasswordForm(const PasswordOption& password, bool aes) {
  if (aes) return password.utf8;
  // For the classic cipher, the form tried first when reading is also the one used for writing.
  return PasswordForms(password).front();
}

}  // namespace qm::qmzip
