// The Windows installer as a user meets it, under Wine in a fresh prefix of this test's own on a
// virtual display: a silent installation, the programs started from where it put them, and a
// silent removal by the command the uninstall record names.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "java_client.h"
#include "project_version.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kProduct[] = L"QuillMark Name Changer";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuillmarkNameChanger";

std::wstring Widen(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

std::wstring Quoted(const fs::path& path) {
  return L"\"" + path.wstring() + L"\"";
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// Runs `command` and waits until it and every process it started have ended: the uninstaller
// hands its work to a copy of itself in the temporary folder and ends at once. Answers the
// first process's exit code (STILL_ACTIVE when something was still running after two minutes)
// and, when asked, what it wrote to its standard output.
DWORD RunToTheEnd(std::wstring command, std::string* output = nullptr) {
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (output != nullptr && !CreatePipe(&read_end, &write_end, &inheritable, 0)) return 1;
  UniqueHandle reader(read_end);
  UniqueHandle writer(write_end);
  if (reader) SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (writer) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, writer ? TRUE : FALSE,
                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)) {
    ADD_FAILURE() << "cannot start " << Narrow(command);
    return 1;
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  AssignProcessToJobObject(job.get(), info.hProcess);
  ResumeThread(info.hThread);

  if (output != nullptr) {
    writer.reset();  // the pipe ends when the program's copy of it is closed
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
      output->append(buffer, read);
    }
  }
  constexpr DWORD kPatienceMs = 120000;
  if (WaitForSingleObject(info.hProcess, kPatienceMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
  for (DWORD waited = 0; waited < kPatienceMs; waited += 100) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting,
                                   sizeof(accounting), nullptr) ||
        accounting.ActiveProcesses == 0) {
      DWORD exit_code = 1;
      GetExitCodeProcess(info.hProcess, &exit_code);
      return exit_code;
    }
    Sleep(100);
  }
  return STILL_ACTIVE;
}

fs::path ShellFolder(int id) {
  wchar_t path[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  return path;
}

struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};

// The file a shortcut starts, as the shell reads it.
fs::path ShortcutTarget(const fs::path& shortcut) {
  IShellLinkW* raw_link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&raw_link)))) {
    return {};
  }
  std::unique_ptr<IShellLinkW, ComReleaser> link(raw_link);
  IPersistFile* raw_file = nullptr;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&raw_file)))) {
    return {};
  }
  std::unique_ptr<IPersistFile, ComReleaser> file(raw_file);
  wchar_t target[MAX_PATH] = {};
  if (FAILED(file->Load(shortcut.c_str(), STGM_READ)) ||
      FAILED(link->GetPath(target, MAX_PATH, nullptr, 0))) {
    return {};
  }
  return target;
}

bool UninstallRecordExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

std::optional<std::wstring> UninstallValue(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  SendMessageW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  return text;
}

// Starts the name changer as the Start-menu entry would, changes the name shown in its window
// and closes the window, which writes the name. Answers the name the window showed first.
std::wstring RenameWithTheWindow(const fs::path& program, const std::wstring& new_name) {
  std::wstring command = Quoted(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    ADD_FAILURE() << "cannot start " << program;
    return {};
  }
  UniqueHandle process(info.hProcess);
  UniqueHandle thread(info.hThread);
  HWND window = nullptr;
  for (int i = 0; i < 600 && window == nullptr; ++i) {
    window = FindWindowW(L"QuillmarkNameChangerWindow", kProduct);
    if (window != nullptr && !IsWindowVisible(window)) window = nullptr;
    if (window == nullptr && WaitForSingleObject(info.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  if (window == nullptr) {
    ADD_FAILURE() << "the window did not appear";
    TerminateProcess(info.hProcess, 1);
    return {};
  }
  HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  const std::wstring shown = WindowText(edit);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(new_name.c_str()));
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD exit_code = STILL_ACTIVE;
  if (WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info.hProcess, &exit_code);
  } else {
    TerminateProcess(info.hProcess, 1);  // an error box keeps it open
  }
  EXPECT_EQ(exit_code, 0u) << "the window did not close";
  return shown;
}

class ComSession {
 public:
  ComSession() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComSession() { CoUninitialize(); }
  ComSession(const ComSession&) = delete;
  ComSession& operator=(const ComSession&) = delete;
};

TEST(WindowsInstaller, InstallsSilentlyRunsFromWhereItPutTheProgramsAndUninstallsWithoutATrace) {
  ComSession com;
  qm::testing::TempDir work;
  // A space in the folder's name, which the uninstall command must quote.
  const fs::path install_dir = work.path() / L"Quill Programs";
  const fs::path shortcut = ShellFolder(CSIDL_PROGRAMS) / (std::wstring(kProduct) + L".lnk");

  // /D= comes last and unquoted, spaces and all.
  ASSERT_EQ(RunToTheEnd(Quoted(QM_WINDOWS_INSTALLER) + L" /S /D=" + install_dir.wstring()), 0u);
  for (const wchar_t* name :
       {L"quillmark-name-changer.exe", L"qmzip.exe", L"qmzip-sfx.exe", L"uninstall.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(install_dir / name)) << Narrow(name) << " is not installed";
  }
  ASSERT_TRUE(fs::is_regular_file(shortcut)) << "no Start-menu entry";
  std::error_code error;
  EXPECT_TRUE(
      fs::equivalent(ShortcutTarget(shortcut), install_dir / L"quillmark-name-changer.exe", error))
      << "the Start-menu entry starts " << ShortcutTarget(shortcut);
  EXPECT_EQ(UninstallValue(L"DisplayName"), kProduct);
  EXPECT_EQ(UninstallValue(L"DisplayVersion"), Widen(QM_VERSION_STRING));
  EXPECT_EQ(UninstallValue(L"Publisher"), Widen(QM_PUBLISHER));
  const std::wstring uninstall = UninstallValue(L"UninstallString").value_or(L"");
  EXPECT_EQ(uninstall, Quoted(install_dir / L"uninstall.exe"));

  std::string version;
  EXPECT_EQ(RunToTheEnd(Quoted(install_dir / L"qmzip.exe") + L" --version", &version), 0u);
  EXPECT_EQ(version, "qmzip " QM_VERSION_STRING "\r\n");

  // The client as the game leaves it, renamed by the installed name changer; qmzip finds its
  // stub beside it and makes a self-extractor of the client's jar.
  const fs::path client_bin = ShellFolder(CSIDL_APPDATA) / L".quillmark" / L"bin";
  qm::testing::BuildClientJar(work / "quillmark.jar", "Drexo Valmin", 1);
  fs::create_directories(client_bin);
  fs::copy_file(work / "quillmark.jar", client_bin / "quillmark.jar");
  std::string made;
  EXPECT_EQ(RunToTheEnd(Quoted(install_dir / L"qmzip.exe") + L" sfx " +
                            Quoted(work / "quillmark.jar") + L" " + Quoted(work / "client.exe"),
                        &made),
            0u);
  EXPECT_TRUE(fs::is_regular_file(work / "client.exe"));
  EXPECT_EQ(RenameWithTheWindow(install_dir / L"quillmark-name-changer.exe", L"Renamed Player"),
            L"Drexo Valmin");
  EXPECT_EQ(qm::testing::RunApplet(client_bin / "quillmark.jar"), "Renamed Player");

  // As "Installed apps" removes it, silently.
  ASSERT_EQ(RunToTheEnd(uninstall + L" /S"), 0u);
  EXPECT_FALSE(fs::exists(install_dir)) << "files are left in the installation folder";
  EXPECT_FALSE(fs::exists(shortcut)) << "the Start-menu entry is left";
  EXPECT_FALSE(UninstallRecordExists()) << "the uninstall record is left";
  // The client is the user's, not the installer's.
  EXPECT_TRUE(fs::is_directory(client_bin / "quillmark.jar"));
}

}  // namespace
