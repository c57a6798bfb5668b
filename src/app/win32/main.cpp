/*
 * Win32 entry point, following the Qt one without a console. It initialises common controls and
 * stores the title taken from the module path. Information switches are answered in a message box,
 * after which the program exits. Otherwise it shows the "/acver" box, installs a dialog-based
 * prompter for the archive engine, and runs a message loop around the main window. The prompter is
 * removed before it goes out of scope.
 */
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "app/win32/main_window_win32.h"
#include "app/win32/win32_prompter.h"
#include "archive/prompter.h"
#include "platform/text.h"

namespace {

std::vector<std::u16string> CommandLineArguments() {
  std::vector<std::u16string> arguments;
  int count = 0;
  // If parsing fails, words is null and the loop adds nothing, leaving an empty vector.
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count && words != nullptr; ++i) {
    // wchar_t is 16 bits on Windows, so each argument is reinterpreted as UTF-16 without
    // conversion.
    arguments.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
  }
  LocalFree(words);
  return arguments;
}

std::u16string ProgramPath() {
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                            static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was truncated. The buffer then doubles, 260
    // to 520 and so on, until the path fits.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Set first so that every later message box and dialog caption carries it.
  qm::app::SetApplicationTitle(qm::app::ApplicationTitle(ProgramPath()));
  // A window program has no console to print to: the text comes in a message box.
  if (const auto info = qm::app::InfoSwitchOf(CommandLineArguments());
      info != qm::app::InfoSwitch::kNone) {
    // InfoText is UTF-8; MessageBoxW needs UTF-16.
    const std::u16string text = qm::platform::Utf8ToUtf16(qm::app::InfoText(info));
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                qm::app::ApplicationTitleText(), MB_OK);
    return 0;
  }
  if (qm::app::HasVersionSwitch(CommandLineArguments())) {
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(qm::app::kVersionText),
                qm::app::ApplicationTitleText(), MB_OK);
  }

  // The engine's questions during unpacking become the system's dialogs.
  qm::app::Win32Prompter prompter(instance);
  qm::archive::InstallPrompter(&prompter);

  qm::app::Win32MainWindow window(instance);
  window.FormCreate();
  window.ShowCentred();
  MSG message;
  // GetMessageW returns 0 on WM_QUIT and -1 on failure; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Gives the window dialog keyboard handling such as Tab. Messages it consumes must not be
    // dispatched a second time.
    if (IsDialogMessageW(window.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The prompter is a local of this function, so the engine's pointer to it is cleared before it
  // is destroyed.
  qm::archive::InstallPrompter(nullptr);
  // After WM_QUIT, wParam holds the exit code passed to PostQuitMessage.
  return static_cast<int>(message.wParam);
}
