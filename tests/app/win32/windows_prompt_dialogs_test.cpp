// The engine's questions as a Windows user meets them, under Wine on a virtual display: the
// prompter's dialogs open on a thread of their own, as during an operation, and this program
// finds them on the screen, reads them and answers them with the keys and buttons a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/win32/main_window_win32.h"
#include "app/win32/resource_ids.h"
#include "app/win32/win32_prompter.h"

namespace {

using qm::archive::PromptButton;
using qm::archive::PromptButtons;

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

// The visible dialog of this process with the given caption, once it shows; null after five
// seconds without one.
HWND WaitForDialog(const std::wstring& caption) {
  struct Search {
    const std::wstring& caption;
    HWND found;
  };
  for (int i = 0; i < 500; ++i) {
    Search search{caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* search = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != GetCurrentProcessId() || ClassOf(window) != L"#32770" ||
              !IsWindowVisible(window) || TextOf(window) != search->caption) {
            return TRUE;
          }
          search->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(10);
  }
  return nullptr;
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

// Waits for the answer of a question whose dialog the test has closed.
template <class T>
T AnswerOf(std::future<T>& answer) {
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the dialog stayed open";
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

}  // namespace
