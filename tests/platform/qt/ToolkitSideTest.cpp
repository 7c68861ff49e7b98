// What the toolkit does around the program's own windows: its texts in Japanese, the page setup of
// the PDF printer, the focus handed back when a modal dialog closes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/Printer.h"
#include "platform/qt/AppEventFilter.h"
#include "platform/qt/QtPrinter.h"
#include "platform/qt/ToolkitTranslations.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// The message boxes' buttons and Qt's file dialog speak Japanese once the translations are in.
TEST(ToolkitTranslations, QtsOwnButtonsAndDialogsSpeakJapanese) {
  ASSERT_TRUE(InstallToolkitTranslations()) << "qt6-translations-l10n (scripts/deps.sh) is not installed";
  {
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QString::fromUtf8("はい")))
        << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QString::fromUtf8("いいえ")));
    EXPECT_NE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
  }
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  EXPECT_NE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
  // Taken out again, the toolkit speaks its own language.
  EXPECT_TRUE(InstallToolkitTranslations(false));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// File > page setup with the PDF printer (no system printer): a page setup that shows, and whose
// paper and orientation the printer takes.
TEST(PdfPageSetup, ShowsAndThePrinterTakesPaperAndOrientation) {
  test::ScopedTempFolder folder("pagesetup");
  QtPrinterHost printer;
  printer.SetPdfOutput(folder.File("out.pdf"));
  TPrinterInfo before;
  ASSERT_TRUE(printer.ReadPrinterInfo(before));
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TPageSetupForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr) << "no page setup on screen";
    shown = form->isVisible();
    form->SetPaper(QPageSize::A3);
    form->SetLandscape(true);
    form->accept();
  });
  EXPECT_TRUE(printer.RunSetupDialog(0));
  EXPECT_TRUE(shown);
  TPrinterInfo after;
  ASSERT_TRUE(printer.ReadPrinterInfo(after));
  EXPECT_EQ(after.orientation, 1);
  EXPECT_GT(after.pageWidth, after.pageHeight);
  // A3 lying: 420 mm across at the printer's resolution (within a millimetre).
  EXPECT_NEAR(after.pageWidth, 420.0 / 25.4 * after.dpiX, after.dpiX / 25.4);
  // Cancel changes nothing.
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TPageSetupForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->SetLandscape(false);
    form->reject();
  });
  EXPECT_FALSE(printer.RunSetupDialog(0));
  TPrinterInfo cancelled;
  ASSERT_TRUE(printer.ReadPrinterInfo(cancelled));
  EXPECT_EQ(cancelled.orientation, 1);
}

// A modal dialog closed with Enter hands the focus back to the window that opened it, so that the
// next shortcut reaches that window without a click first.
TEST(FocusReturn, AModalDialogClosedWithEnterGivesTheFocusBack) {
  AppEventFilter::Instance();
  QWidget main;
  main.setGeometry(20, 20, 300, 200);
  auto* edit = new QLineEdit(&main);
  int fired = 0;
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &main);
  QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  edit->setFocus();
  for (int round = 0; round < 2; ++round) {
    QDialog dialog(&main);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QTimer::singleShot(0, &dialog, [&dialog] {
      // A person presses Enter in the dialog that has the focus, where the window system delivers
      // it: the dialog's window.
      EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
      QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << round;
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == main.windowHandle(); }))
        << "round " << round << ": the focus is with "
        << (QGuiApplication::focusWindow() != nullptr ? QGuiApplication::focusWindow()->title().toStdString() : "no one");
    // The shortcut reaches the opener at once.
    QTest::keyClick(main.windowHandle(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, round + 1);
  }
}

}  // namespace
}  // namespace tf
