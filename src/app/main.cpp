/*
 * Qt entry point. It answers "--help" or "--version" before any Qt object exists, names the
 * application after its program file, and shows the version box for "/acver". It then hands the
 * archive engine a Qt prompter, centres and shows the main window, and runs the event loop until
 * the window closes.
 */
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <iostream>

#include "app/main_window.h"
#include "app/qt_prompter.h"
#include "app/startup.h"
#include "platform/text.h"

int main(int argc, char* argv[]) {
  // Answered before the application object, which would want a display.
  std::vector<std::u16string> words;
  // Element 0 is the program path, so InfoSwitchOf looks only at element 1.
  for (int i = 0; i < argc; ++i) words.push_back(qm::platform::Utf8ToUtf16(argv[i]));
  if (const auto info = qm::app::InfoSwitchOf(words); info != qm::app::InfoSwitch::kNone) {
    std::cout << qm::app::InfoText(info) << std::flush;
    return 0;
  }
  QApplication application(argc, argv);
  std::vector<std::u16string> arguments;
  for (const QString& argument : QApplication::arguments()) {
    arguments.push_back(argument.toStdU16String());
  }
  // For example, "/opt/q/QUILLmark.bin" gives the title "Quillmark".
  QApplication::setApplicationName(
      QString::fromStdU16String(qm::app::ApplicationTitle(arguments.front())));
  if (qm::app::HasVersionSwitch(arguments)) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                    QString::fromStdU16String(qm::app::kVersionText), QMessageBox::Ok);
    // Modal: the main window is built only after this box is dismissed.
    box.exec();
  }

  // The engine's questions during unpacking become the desktop's dialogs.
  qm::app::QtPrompter prompter;
  qm::archive::InstallPrompter(&prompter);

  qm::app::MainWindow window;
  window.FormCreate();
  // Subtracting the window's own centre from the screen's available centre gives the top-left
  // corner that centres it.
  window.move(window.screen()->availableGeometry().center() - window.rect().center());
  window.show();
  return QApplication::exec();
}
