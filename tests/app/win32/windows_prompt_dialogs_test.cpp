// The engine's questions as a Windows user meets them, under Wine on a virtual display: the
// prompter's dialogs open on a thread of their own, as during an operation, and this program
// finds them on the screen, reads them and answers them with the keys and buttons a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/win32/main_window_win32.h"
#include "app/win32/resource_ids.h"
#include "app/win32/win32_prompter.h"
#include "archive/archive_options.h"
#include "archive/zip_archiver.h"
#include "platform/file_mode.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qm::archive::OverwriteMode;
using qm::archive::PromptButton;
using qm::archive::PromptButtons;
using qm::testing::ReadFileBytes;
using qm::testing::WriteFileBytes;

constexpr char16_t kTitle[] = u"Prompt Dialog Test";

std::wstring Wide(std::u16string_view text) {
  return {text.begin(), text.end()};
}

std::string Narrow(const std::wstring& text) {
  return {text.begin(), text.end()};
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

// The dialogs of this process on the screen.
std::vector<HWND> OpenDialogs() {
  std::vector<HWND> dialogs;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == GetCurrentProcessId() && ClassOf(window) == L"#32770" &&
            IsWindowVisible(window)) {
          reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&dialogs));
  return dialogs;
}

// The dialog with the given caption, once it shows; null after five seconds without one.
HWND WaitForDialog(const std::wstring& caption) {
  for (int i = 0; i < 500; ++i) {
    for (HWND dialog : OpenDialogs()) {
      if (TextOf(dialog) == caption) return dialog;
    }
    Sleep(10);
  }
  return nullptr;
}

// Waits until an answered dialog has gone, so that the next one looked for is not this one.
void WaitUntilClosed(HWND dialog) {
  for (int i = 0; i < 500 && IsWindow(dialog) && IsWindowVisible(dialog); ++i) Sleep(10);
  EXPECT_FALSE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the dialog stayed open";
}

// The dialog's controls of one window class that a user can see, in tab order.
std::vector<HWND> VisibleControls(HWND dialog, const wchar_t* class_name) {
  std::vector<HWND> controls;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) && ClassOf(child) == class_name) controls.push_back(child);
  }
  return controls;
}

std::vector<std::wstring> ButtonLabels(HWND dialog) {
  std::vector<std::wstring> labels;
  for (HWND button : VisibleControls(dialog, L"Button")) labels.push_back(TextOf(button));
  return labels;
}

// What the dialog says: its one piece of static text.
std::wstring StaticText(HWND dialog) {
  const auto statics = VisibleControls(dialog, L"Static");
  return statics.size() == 1 ? TextOf(statics.front()) : L"<" + std::to_wstring(statics.size());
}

// The label of the button Enter presses.
std::wstring DefaultButtonLabel(HWND dialog) {
  const LRESULT id = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  if (HIWORD(id) != DC_HASDEFID) return {};
  return TextOf(GetDlgItem(dialog, LOWORD(id)));
}

// A key pressed while the dialog is in front: it reaches the control with the focus.
void PressKey(HWND dialog, WPARAM key) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
  HWND target = info.hwndFocus != nullptr ? info.hwndFocus : dialog;
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  PostMessageW(target, WM_KEYDOWN, key, 1 | static_cast<LPARAM>(scan) << 16);
  PostMessageW(target, WM_KEYUP, key, 0xC0000001 | static_cast<LPARAM>(scan) << 16);
}

void Click(HWND dialog, const std::wstring& label) {
  for (HWND button : VisibleControls(dialog, L"Button")) {
    if (TextOf(button) == label) {
      PostMessageW(button, BM_CLICK, 0, 0);
      return;
    }
  }
  ADD_FAILURE() << "no button " << Narrow(label);
}

// Closes every dialog until the question has returned: a test that stopped half-way, or a
// dialog that would not close, leaves no thread waiting for a user.
template <class T>
void CloseUntilAnswered(std::future<T>& answer) {
  while (answer.valid() &&
         answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    for (HWND dialog : OpenDialogs()) PostMessageW(dialog, WM_CLOSE, 0, 0);
  }
}

// Waits for the answer of a question whose dialog the test has closed.
template <class T>
T AnswerOf(std::future<T>& answer) {
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the dialog stayed open";
    CloseUntilAnswered(answer);
  }
  return answer.get();
}

class Win32PromptDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qm::app::SetApplicationTitle(kTitle); }

  std::future<PromptButton> Ask(std::u16string text, PromptButtons buttons) {
    return std::async(std::launch::async,
                      [this, text, buttons] { return prompter_.Confirm(text, buttons); });
  }

  qm::app::Win32Prompter prompter_{GetModuleHandleW(nullptr)};
};

struct ButtonSet {
  PromptButtons buttons;
  std::vector<std::wstring> labels;  // left to right
  std::vector<PromptButton> answers;
};

// Every button set with its labels and answers; Escape and the close button give no answer,
// which every caller takes as its safe choice (no overwrite, abort, cancel).
TEST_F(Win32PromptDialogs, QuestionsShowTheirTextAndButtonsAndAnswerThePressedOne) {
  const std::vector<ButtonSet> sets = {
      {PromptButtons::kYesNoNoToAllYesToAll,
       {L"&Yes", L"&No", L"N&o to All", L"Yes to &All"},
       {PromptButton::kYes, PromptButton::kNo, PromptButton::kNoToAll, PromptButton::kYesToAll}},
      {PromptButtons::kAbortRetryIgnore,
       {L"&Abort", L"&Retry", L"&Ignore"},
       {PromptButton::kAbort, PromptButton::kRetry, PromptButton::kIgnore}},
      {PromptButtons::kAbortIgnore,
       {L"&Abort", L"&Ignore"},
       {PromptButton::kAbort, PromptButton::kIgnore}},
      {PromptButtons::kOkCancel, {L"OK", L"Cancel"}, {PromptButton::kOk, PromptButton::kCancel}},
  };
  const std::u16string text = u"Overwrite file \"C:\\out\\a.txt\" with \"a.txt\"";
  for (const ButtonSet& set : sets) {
    SCOPED_TRACE(Narrow(set.labels.front()));
    for (std::size_t i = 0; i < set.labels.size(); ++i) {
      auto answer = Ask(text, set.buttons);
      HWND dialog = WaitForDialog(Wide(kTitle));
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(StaticText(dialog), Wide(text));
      EXPECT_EQ(ButtonLabels(dialog), set.labels);
      EXPECT_EQ(DefaultButtonLabel(dialog), set.labels.front());
      Click(dialog, set.labels[i]);
      EXPECT_EQ(AnswerOf(answer), set.answers[i]) << Narrow(set.labels[i]);
    }
    auto answer = Ask(text, set.buttons);
    HWND dialog = WaitForDialog(Wide(kTitle));
    ASSERT_NE(dialog, nullptr);
    PressKey(dialog, VK_ESCAPE);
    EXPECT_EQ(AnswerOf(answer), PromptButton::kNone) << "Escape";
  }
}

TEST_F(Win32PromptDialogs, EnterPressesTheFirstButtonAndClosingTheWindowAnswersNothing) {
  auto answer = Ask(u"Please insert disk #2", PromptButtons::kOkCancel);
  HWND dialog = WaitForDialog(Wide(kTitle));
  ASSERT_NE(dialog, nullptr);
  PressKey(dialog, VK_RETURN);
  EXPECT_EQ(AnswerOf(answer), PromptButton::kOk);

  answer = Ask(u"Please insert disk #2", PromptButtons::kAbortRetryIgnore);
  dialog = WaitForDialog(Wide(kTitle));
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(AnswerOf(answer), PromptButton::kNone);
}

// A control's place in its dialog's client area.
RECT PlaceOf(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// The height `text` needs at the label's width and in its font, with the label's styles.
int NeededHeight(HWND label, const std::wstring& text) {
  const RECT place = PlaceOf(label);
  RECT needed{0, 0, place.right - place.left, 0};
  HDC dc = GetDC(label);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(label, GWL_STYLE));
  if ((style & SS_NOPREFIX) != 0) format |= DT_NOPREFIX;
  if ((style & SS_EDITCONTROL) != 0) format |= DT_EDITCONTROL;
  DrawTextW(dc, text.c_str(), -1, &needed, format);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return needed.bottom;
}

// Two long paths, one with an "&" in a folder's name: the whole text shows, as it stands, with
// the buttons below it and inside the dialog.
TEST_F(Win32PromptDialogs, ALongQuestionShowsWholeAndAnAmpersandAsItIs) {
  const std::u16string folder =
      u"C:\\Users\\Tom & Jerry\\AppData\\Roaming\\.quillmark\\bin\\quillmark.jar\\";
  const std::u16string name =
      u"com\\quillmark\\client\\resources\\textures\\terrain\\"
      u"grass_and_flowers_of_the_northern_meadows_at_dusk.png";
  const std::u16string text = u"Overwrite file \"" + folder + name + u"\" with \"" + name + u"\"";
  auto answer = Ask(text, PromptButtons::kYesNoNoToAllYesToAll);
  HWND dialog = WaitForDialog(Wide(kTitle));
  ASSERT_NE(dialog, nullptr);
  const auto labels = VisibleControls(dialog, L"Static");
  ASSERT_EQ(labels.size(), 1u);
  HWND label = labels.front();
  EXPECT_EQ(TextOf(label), Wide(text));
  EXPECT_NE(GetWindowLongPtrW(label, GWL_STYLE) & SS_NOPREFIX, 0) << "\"&\" would hide itself";
  const RECT shown = PlaceOf(label);
  EXPECT_GE(shown.bottom - shown.top, NeededHeight(label, TextOf(label)));
  RECT client{};
  GetClientRect(dialog, &client);
  for (HWND button : VisibleControls(dialog, L"Button")) {
    const RECT place = PlaceOf(button);
    EXPECT_GE(place.top, shown.bottom) << Narrow(TextOf(button));
    EXPECT_LE(place.bottom, client.bottom) << Narrow(TextOf(button));
  }
  RECT frame{};
  GetWindowRect(dialog, &frame);
  EXPECT_GE(frame.top, 0);
  PressKey(dialog, VK_ESCAPE);
  EXPECT_EQ(AnswerOf(answer), PromptButton::kNone);
}

struct PasswordAnswer {
  bool confirmed;
  std::u16string value;
};

class Win32PasswordDialog : public Win32PromptDialogs {
 protected:
  static constexpr char16_t kCaption[] = u"Password for \"secret.txt\"";
  static constexpr char16_t kLabel[] = u"Enter password: ";

  // Opens the dialog with `initial` in its box; answers the dialog once it shows.
  HWND Open(const std::u16string& initial) {
    answer_ = std::async(std::launch::async, [this, initial] {
      PasswordAnswer result{false, initial};
      result.confirmed = prompter_.AskPassword(kCaption, kLabel, result.value);
      return result;
    });
    HWND dialog = WaitForDialog(Wide(kCaption));
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  PasswordAnswer Answer() { return AnswerOf(answer_); }
  void TearDown() override { CloseUntilAnswered(answer_); }

  std::future<PasswordAnswer> answer_;
};

TEST_F(Win32PasswordDialog, ShowsTheLabelAndAMaskedBoxAndAnswersWhatIsTypedCutTo255) {
  HWND dialog = Open(u"old");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(StaticText(dialog), Wide(kLabel));
  EXPECT_EQ(ButtonLabels(dialog), (std::vector<std::wstring>{L"OK", L"Cancel"}));
  EXPECT_EQ(DefaultButtonLabel(dialog), L"OK");
  HWND edit = GetDlgItem(dialog, IDC_VALUE);
  EXPECT_EQ(TextOf(edit), L"old");
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), L'*');
  DWORD start = 1, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u) << "the old value is selected: typing replaces it";

  // 300 keystrokes, then Enter.
  const std::wstring typed = std::wstring(150, L'p') + std::wstring(150, L'q');
  for (wchar_t c : typed) PostMessageW(edit, WM_CHAR, c, 1);
  PressKey(dialog, VK_RETURN);
  const PasswordAnswer answer = Answer();
  EXPECT_TRUE(answer.confirmed);
  EXPECT_EQ(answer.value, std::u16string(150, u'p') + std::u16string(105, u'q'));
}

TEST_F(Win32PasswordDialog, OkAnswersTheBoxsTextCancelAndEscapeLeaveTheValueAlone) {
  HWND dialog = Open(u"");
  ASSERT_NE(dialog, nullptr);
  SetWindowTextW(GetDlgItem(dialog, IDC_VALUE), L"right one");
  Click(dialog, L"OK");
  PasswordAnswer answer = Answer();
  EXPECT_TRUE(answer.confirmed);
  EXPECT_EQ(answer.value, u"right one");

  for (const bool escape : {false, true}) {
    dialog = Open(u"kept");
    ASSERT_NE(dialog, nullptr);
    SetWindowTextW(GetDlgItem(dialog, IDC_VALUE), L"typed, then thought better of");
    if (escape) {
      PressKey(dialog, VK_ESCAPE);
    } else {
      Click(dialog, L"Cancel");
    }
    answer = Answer();
    EXPECT_FALSE(answer.confirmed) << (escape ? "Escape" : "Cancel");
    EXPECT_EQ(answer.value, u"kept");
  }
}

// What a window held when it went: the text it gave when asked at WM_DESTROY, seen through a
// hook on the thread that runs the dialog.
class TextAtDestroy {
 public:
  explicit TextAtDestroy(HWND window) : hook_(nullptr) {
    window_ = window;
    text_.clear();
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Record, nullptr,
                              GetWindowThreadProcessId(window, nullptr));
    EXPECT_NE(hook_, nullptr);
  }
  ~TextAtDestroy() { UnhookWindowsHookEx(hook_); }
  TextAtDestroy(const TextAtDestroy&) = delete;
  TextAtDestroy& operator=(const TextAtDestroy&) = delete;

  static const std::wstring& Text() { return text_; }

 private:
  static LRESULT CALLBACK Record(int code, WPARAM wparam, LPARAM lparam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && call->hwnd == window_ && call->message == WM_DESTROY) {
      text_ = TextOf(window_);
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline HWND window_ = nullptr;
  static inline std::wstring text_;
  HHOOK hook_;
};

// The box's own memory goes back to the heap with the window: the password typed is no longer
// in it by then, whether it was confirmed or not.
TEST_F(Win32PasswordDialog, TheBoxHoldsNoPasswordWhenItGoes) {
  for (const bool confirm : {true, false}) {
    HWND dialog = Open(u"");
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, IDC_VALUE);
    for (wchar_t c : std::wstring(L"Secret-123")) PostMessageW(edit, WM_CHAR, c, 1);
    for (int i = 0; i < 500 && TextOf(edit).size() < 10; ++i) Sleep(10);
    const TextAtDestroy box(edit);
    Click(dialog, confirm ? L"OK" : L"Cancel");
    const PasswordAnswer answer = Answer();
    EXPECT_EQ(answer.confirmed, confirm);
    EXPECT_EQ(answer.value, confirm ? u"Secret-123" : u"");
    EXPECT_EQ(TextAtDestroy::Text().find(L"Secret"), std::wstring::npos)
        << Narrow(TextAtDestroy::Text());
  }
}

// The engine's own questions, with this prompter installed: what the dialogs say, and what the
// engine does with the answer a user gives them.
class Win32PromptsOfTheEngine : public Win32PromptDialogs {
 protected:
  static constexpr std::int32_t kAll = qm::archive::ArchiveOptions::kDefaultSearchAttr;

  void SetUp() override {
    qm::archive::InstallPrompter(&prompter_);
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override {
    CloseUntilAnswered(done_);
    qm::archive::InstallPrompter(nullptr);
  }

  // a.txt and b.txt from "in", as the archive holds them.
  void MakeArchive(const std::string& password = {}) {
    WriteFileBytes(dir_ / "in" / "a.txt", std::string(4000, 'a') + "new a");
    WriteFileBytes(dir_ / "in" / "b.txt", std::string(4000, 'b') + "new b");
    qm::archive::ZipArchiver writer;
    writer.SetFileName(dir_.u16("test.zip"));
    writer.SetBaseDir(dir_.u16("in"));
    writer.SetPassword(password);
    writer.OpenArchive();
    writer.BeginUpdate();
    writer.AddFiles(u"*.*", kAll, u"");
    writer.EndUpdate();
    writer.CloseArchive();
  }

  // Extracts everything into "out" on a thread of its own, as the window's operations run
  // while the test answers the dialogs.
  void Extract(OverwriteMode mode, const std::string& password = {}) {
    done_ = std::async(std::launch::async, [this, mode, password] {
      archiver_.SetFileName(dir_.u16("test.zip"));
      archiver_.OpenArchive(qm::platform::file_mode::kRead |
                            qm::platform::file_mode::kShareDenyNone);
      archiver_.SetPassword(password);
      archiver_.SetBaseDir(dir_.u16("out"));
      archiver_.Options().OverwriteMode = mode;
      archiver_.ExtractFiles(u"*.*", kAll, u"");
      archiver_.CloseArchive();
      return archiver_.LastRunComplete();
    });
  }

  std::string Out(const std::string& name) const {
    return fs::exists(dir_ / "out" / name) ? ReadFileBytes(dir_ / "out" / name) : "<none>";
  }

  qm::testing::TempDir dir_;
  qm::archive::ZipArchiver archiver_;
  std::future<bool> done_;  // the extraction's LastRunComplete()
};

TEST_F(Win32PromptsOfTheEngine, OverwriteAsksWithBothNamesEscapeKeepsTheFileYesToAllTakesAll) {
  MakeArchive();
  WriteFileBytes(dir_ / "out" / "a.txt", "old a");
  WriteFileBytes(dir_ / "out" / "b.txt", "old b");

  Extract(OverwriteMode::omPrompt);
  for (const char* name : {"a.txt", "b.txt"}) {
    HWND dialog = WaitForDialog(Wide(kTitle));
    ASSERT_NE(dialog, nullptr);
    const std::wstring text = StaticText(dialog);
    const std::wstring dest = (dir_ / "out" / name).wstring();
    EXPECT_EQ(text, L"Overwrite file \"" + dest + L"\" with \"" + fs::path(name).wstring() + L"\"")
        << Narrow(text);
    PressKey(dialog, VK_ESCAPE);
    WaitUntilClosed(dialog);
  }
  AnswerOf(done_);
  EXPECT_EQ(Out("a.txt"), "old a");
  EXPECT_EQ(Out("b.txt"), "old b");
  EXPECT_EQ(archiver_.Options().OverwriteMode, OverwriteMode::omPrompt);

  // Yes to All: asked once, both files replaced, and no more questions for this archiver.
  Extract(OverwriteMode::omPrompt);
  HWND dialog = WaitForDialog(Wide(kTitle));
  ASSERT_NE(dialog, nullptr);
  Click(dialog, L"Yes to &All");
  EXPECT_TRUE(AnswerOf(done_));
  EXPECT_EQ(Out("a.txt"), std::string(4000, 'a') + "new a");
  EXPECT_EQ(Out("b.txt"), std::string(4000, 'b') + "new b");
  EXPECT_EQ(archiver_.Options().OverwriteMode, OverwriteMode::omAlways);
}

TEST_F(Win32PromptsOfTheEngine, PasswordTypedInTheDialogDecryptsTheRestEscapeSkipsTheItem) {
  MakeArchive("right one");

  // Escape: the item is skipped, and the next one asks again.
  Extract(OverwriteMode::omAlways);
  for (const char* name : {"a.txt", "b.txt"}) {
    HWND dialog = WaitForDialog(L"Password for \"" + fs::path(name).wstring() + L"\"");
    ASSERT_NE(dialog, nullptr) << name;
    EXPECT_EQ(StaticText(dialog), L"Enter password: ");
    PressKey(dialog, VK_ESCAPE);
    WaitUntilClosed(dialog);
  }
  EXPECT_FALSE(AnswerOf(done_));
  EXPECT_EQ(Out("a.txt"), "<none>");
  EXPECT_EQ(Out("b.txt"), "<none>");

  // The password typed for the first item opens it and the next one.
  Extract(OverwriteMode::omAlways, "wrong");
  HWND dialog = WaitForDialog(L"Password for \"a.txt\"");
  ASSERT_NE(dialog, nullptr);
  HWND edit = GetDlgItem(dialog, IDC_VALUE);
  for (wchar_t c : std::wstring(L"right one")) PostMessageW(edit, WM_CHAR, c, 1);
  PressKey(dialog, VK_RETURN);
  EXPECT_TRUE(AnswerOf(done_));
  EXPECT_EQ(Out("a.txt"), std::string(4000, 'a') + "new a");
  EXPECT_EQ(Out("b.txt"), std::string(4000, 'b') + "new b");
  EXPECT_EQ(archiver_.Password(), "right one");
}

// Flips a byte in the middle of the first item's data, located through its local header.
void DamageFirstItem(const fs::path& archive) {
  std::string bytes = ReadFileBytes(archive);
  auto le16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  };
  const std::size_t packed = le16(18) | le16(20) << 16;
  bytes[30 + le16(26) + le16(28) + packed / 2] ^= 0x55;
  WriteFileBytes(archive, bytes);
}

TEST_F(Win32PromptsOfTheEngine, FailureRetryAsksAgainIgnoreGoesOnEscapeAborts) {
  MakeArchive();
  DamageFirstItem(dir_ / "test.zip");

  Extract(OverwriteMode::omAlways);
  for (const wchar_t* answer : {L"&Retry", L"&Ignore"}) {
    HWND dialog = WaitForDialog(Wide(kTitle));
    ASSERT_NE(dialog, nullptr);
    const std::wstring text = StaticText(dialog);
    EXPECT_TRUE(text.ends_with(L". File processing error, possibly disk is full")) << Narrow(text);
    EXPECT_NE(text.find(L"Native error: 00008"), std::wstring::npos) << "the damaged data's";
    EXPECT_EQ(ButtonLabels(dialog), (std::vector<std::wstring>{L"&Abort", L"&Retry", L"&Ignore"}));
    Click(dialog, answer);
    WaitUntilClosed(dialog);
  }
  EXPECT_FALSE(AnswerOf(done_));
  EXPECT_EQ(Out("a.txt"), "<none>");
  EXPECT_EQ(Out("b.txt"), std::string(4000, 'b') + "new b") << "Ignore goes on";

  fs::remove(dir_ / "out" / "b.txt");
  Extract(OverwriteMode::omAlways);
  HWND dialog = WaitForDialog(Wide(kTitle));
  ASSERT_NE(dialog, nullptr);
  PressKey(dialog, VK_ESCAPE);
  EXPECT_FALSE(AnswerOf(done_));
  EXPECT_EQ(Out("a.txt"), "<none>");
  EXPECT_EQ(Out("b.txt"), "<none>") << "Escape aborts the run";
}

}  // namespace
