// The installer's dialogs as real windows (offscreen): the preselection,
// the "GRESKA" box when no kind is chosen, the advanced options keeping the
// previous wishes when closed by the title bar, the closing dialog; and
// pictures of the first and the closing dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <iostream>

#include "AdvancedOptionsDialog.h"
#include "OutcomeDialog.h"
#include "SetupDialog.h"

namespace kalvento {
namespace {

// Widgets need a living QApplication. It is created once and not deleted, and its static arguments
// stay valid for as long as Qt refers to them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "installer-dialogs-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs `act` once a modal window other than `under` is up (the box or
// dialog that the action under test opens), while that window's own event
// loop runs.
void WhenModalShows(QWidget* under, std::function<void(QWidget*)> act) {
  // The timer has no parent and outlives this call, so `act` is captured by value. Whatever `act`
  // itself refers to must still exist when the window comes up. The caller registers first and
  // then opens the window, whose event loop drives the polling.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, under, act] {
    QWidget* modal = QApplication::activeModalWidget();
    // `under` is skipped because the dialog being tested may itself be the active modal window.
    // With a null `under` the first visible modal window is taken.
    if (modal == nullptr || modal == under || !modal->isVisible()) return;
    // Stopped before `act` runs, so that an event loop started by `act` cannot fire the timer a
    // second time. The deletion is deferred because the timer is still emitting its own signal.
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start();
}

// Saving a pixmap does not create folders, so the folder is made first. It lies under the
// directory the tests are run from.
std::filesystem::path Picture(const std::string& name) {
  const auto folder = std::filesystem::current_path() / "artifacts";
  std::filesystem::create_directories(folder);
  return folder / name;
}

class DialogsTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the application exists before the first widget is constructed.
  void SetUp() override { App(); }
};

// The preselected kind goes in through the constructor and must come back unchanged from
// Choices(). With no kind chosen neither radio button is checked, while the shortcut boxes are
// ticked and enabled.
TEST_F(DialogsTest, TheKindIsPreselectedAndBothShortcutsAreTicked) {
  const struct {
    InstallKind preselected;
    bool desktopChecked;
    bool headlessChecked;
  } kCases[] = {
      {InstallKind::Desktop, true, false},
      {InstallKind::Headless, false, true},
      {InstallKind::None, false, false},
  };
  for (const auto& c : kCases) {
    InstallChoices choices;
    choices.kind = c.preselected;
    SetupDialog dialog(choices);
    // isVisible() is true for a child just when its window is shown too, so the dialog has to be
    // up before the information block is checked.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Kalvento_SETUP_v308");
    EXPECT_EQ(dialog.RadioDesktop->isChecked(), c.desktopChecked);
    EXPECT_EQ(dialog.RadioHeadless->isChecked(), c.headlessChecked);
    EXPECT_EQ(dialog.Choices().kind, c.preselected);
    EXPECT_TRUE(dialog.CheckDesktop->isChecked());
    EXPECT_TRUE(dialog.CheckMenu->isChecked());
    // A till without a screen gets no shortcuts.
    EXPECT_EQ(dialog.CheckDesktop->isEnabled(), c.preselected != InstallKind::Headless);
    EXPECT_EQ(dialog.CheckMenu->isEnabled(), c.preselected != InstallKind::Headless);
    // Both kinds need root: the information block is always there.
    for (QWidget* info : {static_cast<QWidget*>(dialog.InfoHeading), static_cast<QWidget*>(dialog.InfoLine),
                          static_cast<QWidget*>(dialog.InfoIcon), static_cast<QWidget*>(dialog.InfoText)}) {
      EXPECT_TRUE(info->isVisible()) << info->objectName().toStdString();
    }
  }
}

TEST_F(DialogsTest, ControlsCarryTheirNumbersAndTexts) {
  SetupDialog dialog(InstallChoices{});
  const struct {
    const char* number;
    const char* text;
  } kCases[] = {
      {"1004", "Kasa sa ekranom"}, {"1007", "Bez ekrana"},    {"1000", "Na Desktop"},
      {"1003", "u Start Meni"},    {"1011", "Informacija !"}, {"1", "INSTALIRAJ"},
  };
  for (const auto& c : kCases) {
    // The control numbers are the widgets' object names, which is what findChild searches by.
    QWidget* control = dialog.findChild<QWidget*>(c.number);
    ASSERT_NE(control, nullptr) << c.number;
    // Read through the property system because the controls are of different classes with no
    // common text() method: radio buttons, check boxes, a label and a push button.
    const QVariant text = control->property("text");
    EXPECT_EQ(text.toString().toStdString(), c.text) << c.number;
  }
  // The options icon is looked up by its type as well as its number, and no text is expected of
  // it.
  EXPECT_NE(dialog.findChild<QToolButton*>("1018"), nullptr);
  EXPECT_TRUE(dialog.InfoText->text().contains("root prava"));
  EXPECT_TRUE(dialog.InstallButton->isDefault());
}

TEST_F(DialogsTest, InstallWithNoKindChosenShowsGreskaAndStays) {
  SetupDialog dialog(InstallChoices{});
  dialog.show();
  QString caption, text;
  // Has to be registered before the click: the click does not return until the box is closed, and
  // the box is closed from this callback.
  WhenModalShows(&dialog, [&](QWidget* box) {
    caption = box->windowTitle();
    // A window that is not a message box leaves `text` empty, and the comparison below then fails.
    if (auto* message = qobject_cast<QMessageBox*>(box)) text = message->text();
    box->close();
  });
  dialog.InstallButton->click();
  EXPECT_EQ(caption, "GRESKA");
  EXPECT_EQ(text, "Morate izabrati operativni sistem !");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  // The same dialog goes on after the refusal: once a kind is chosen, a second click on the button
  // accepts it.
  dialog.RadioHeadless->click();
  dialog.InstallButton->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Choices().kind, InstallKind::Headless);
}

TEST_F(DialogsTest, AdvancedOptionsKeepThePreviousWishesWhenClosedByTheTitleBar) {
  SetupDialog dialog(InstallChoices{});
  dialog.show();
  // Opens the options from the dialog's icon and runs `act` on them. Each `act` must close the
  // window, since the click returns after that. `seen` proves that the callback ran and its checks
  // were made.
  const auto openOptions = [&](const std::function<void(AdvancedOptionsDialog&)>& act) {
    bool seen = false;
    WhenModalShows(&dialog, [&](QWidget* window) {
      auto* options = qobject_cast<AdvancedOptionsDialog*>(window);
      // ASSERT_NE returns from this lambda alone, not from the test. With a window of another type
      // `seen` stays false.
      ASSERT_NE(options, nullptr);
      seen = true;
      act(*options);
    });
    dialog.OptionsIcon->click();
    EXPECT_TRUE(seen);
  };

  // First opening: both overwrite wishes off, "Brovinta" ticked; ticks then
  // the title bar's close.
  openOptions([](AdvancedOptionsDialog& options) {
    EXPECT_EQ(options.windowTitle(), "Napredne Opcije");
    EXPECT_FALSE(options.CheckNewDatabases->isChecked());
    EXPECT_FALSE(options.CheckNewSettings->isChecked());
    EXPECT_TRUE(options.CheckBrovinta->isChecked());
    EXPECT_FALSE(options.CheckTesorina->isChecked());
    EXPECT_EQ(options.CheckNewDatabases->text(), "Instaliraj nove BAZE ");
    EXPECT_EQ(options.CheckNewSettings->text(), "Instaliraj nove .INI fajle");
    const auto picture = Picture("postavljac-109.png");
    EXPECT_TRUE(options.grab().save(QString::fromStdString(picture.string())));
    std::cout << "Screenshot of dialog 109: " << picture.string() << std::endl;
    options.CheckNewDatabases->setChecked(true);
    options.close();
  });
  // The tick made just before closing was not stored.
  EXPECT_FALSE(dialog.Choices().newDatabases);

  // OK stores the ticks.
  openOptions([](AdvancedOptionsDialog& options) {
    // The second opening starts from the stored wishes and not from the widgets' last state, so
    // the dropped tick is gone.
    EXPECT_FALSE(options.CheckNewDatabases->isChecked());
    options.CheckNewDatabases->setChecked(true);
    options.CheckSkladorix->setChecked(true);
    options.OkButton->click();
  });
  EXPECT_TRUE(dialog.Choices().newDatabases);
  EXPECT_FALSE(dialog.Choices().newSettings);
  EXPECT_TRUE(dialog.Choices().typeSkladorix);

  // It opens with the stored wishes; the title bar keeps them.
  openOptions([](AdvancedOptionsDialog& options) {
    EXPECT_TRUE(options.CheckNewDatabases->isChecked());
    options.CheckNewDatabases->setChecked(false);
    options.CheckNewSettings->setChecked(true);
    options.close();
  });
  // Both edits are dropped together: the cleared box is still stored as set, and the newly ticked
  // one as not set.
  EXPECT_TRUE(dialog.Choices().newDatabases);
  EXPECT_FALSE(dialog.Choices().newSettings);
}

TEST_F(DialogsTest, TheFirstDialogIsSavedAsAPicture) {
  InstallChoices choices;
  choices.kind = InstallKind::Desktop;
  SetupDialog dialog(choices);
  dialog.show();
  // Lets the pending show and layout events be handled, so that the grabbed picture has the
  // dialog's final size.
  QApplication::processEvents();
  const auto picture = Picture("postavljac-101.png");
  ASSERT_TRUE(dialog.grab().save(QString::fromStdString(picture.string())));
  std::cout << "Screenshot of dialog 101: " << picture.string() << std::endl;
  EXPECT_GE(dialog.width(), 400);
}

// The outcome without errors gives the success text. One StartUp error with no value in the first
// field is enough for the other text.
TEST_F(DialogsTest, TheClosingDialogTellsTheOutcomeAndIsSavedAsAPicture) {
  const struct {
    InstallOutcome outcome;
    const char* text;
    // Each case has its own picture name, so the second does not overwrite the first.
    const char* picture;
  } kCases[] = {
      {{}, "Osnovna Kalvento instalacija uspesno zavrsena !", "postavljac-103.png"},
      {{std::nullopt, {InstallError::StartUp}},
       "!!! Osnovna instalacija nije kompletno zavrsena !!!",
       "postavljac-103-nije-kompletno.png"},
  };
  for (const auto& c : kCases) {
    OutcomeDialog dialog(c.outcome);
    bool wasShown = false;
    // No window lies under this dialog, so nothing is excluded. That the window found is this very
    // dialog is checked through `wasShown`.
    WhenModalShows(nullptr, [&](QWidget* window) {
      wasShown = window == &dialog;
      const auto picture = Picture(c.picture);
      EXPECT_TRUE(dialog.grab().save(QString::fromStdString(picture.string())));
      std::cout << "Screenshot of dialog 103: " << picture.string() << std::endl;
      dialog.close();  // the title bar ends it as OK does
    });
    // Blocks until the callback closes the dialog. The dialog is a local object, so its title,
    // text and icon can still be read after that.
    dialog.exec();
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(dialog.windowTitle(), "Kalvento_SETUP_v308");
    EXPECT_EQ(dialog.Text->text(), c.text);
    EXPECT_EQ(dialog.Text->objectName(), "1015");
    EXPECT_FALSE(dialog.Icon->pixmap().isNull());
  }
}

}  // namespace
}  // namespace kalvento
