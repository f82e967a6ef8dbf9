/*
 * Drives the settings window with real mouse clicks and checks that each change reaches the live
 * preferences, a fresh reread of the stored settings, and the widgets on show. Screen builds a
 * sized, shown SettingsView over the Fixture's prefs and login objects. Tests pick a section,
 * fetch its widget by casting sectionView(), then click its controls. PickerScope replaces the
 * view's path picker with a lambda that records whether files were allowed and returns a set
 * answer, and it restores the default when it ends. The last suite drives PathPanel directly over
 * a temporary directory, waiting for its file system model to list the entries.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "Models/Settings/SettingsLogic.h"
#include "Platform/Locations.h"
#include "Models/Kit/QtBridge.h"
#include "Views/TestSupport.h"
#include "Views/Kit/Controls.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Kit/SubTabs.h"

using SettingsLogic::SettingsSection;

namespace {
// Fixture is the base, so its prefs and login exist before the view member is built from them by
// reference.
struct Screen : Fixture {
    SettingsView view;
    Screen() : view(*prefs, *login) {
        // Real size and visibility give widgets geometry, which the centre clicks, the tab
        // rectangles and the stepper's edge offsets depend on.
        view.resize(900, 600);
        view.show();
    }
    // Yields null when the current section widget is not a T, which tests use to tell which
    // section is showing.
    template <class T> T* section() { return qobject_cast<T*>(view.sectionView()); }
    void click(QWidget* w, QPoint at = {}) {
        QCoreApplication::processEvents();  // a new section's widgets show one turn later
        // A null point means the widget's centre, so an explicit click at (0,0) would also land at
        // the centre.
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    }
};

struct PickerScope {
    QList<bool> asked;
    QStringList answer;
    PickerScope() {
        // The hook is static, so only one scope should be active at a time. The lambda captures
        // this and reads answer at call time, so tests can change the answer between clicks, but
        // the scope must outlive every click that opens the picker.
        SettingsView::setPathPickerForTesting([this](bool files, QWidget*) {
            asked << files;
            return answer;
        });
    }
    ~PickerScope() { SettingsView::setPathPickerForTesting({}); }
};

// Builds picker answers under the real home folder, which the view should write back as "~".
QString home() { return pathToQString(Platform::Locations::home()); }
}  // namespace

TEST(SettingsView, StartsOnGeneralAndEachSectionIsFresh) {
    Screen s;
    EXPECT_EQ(s.view.section(), SettingsSection::general);
    EXPECT_NE(s.section<GeneralSettings>(), nullptr);
    QStringList titles;
    for (const auto& item : s.view.sectionTabs()->items()) titles << item.title;
    EXPECT_EQ(titles, QStringList({"General", "Menu Bar", "Protected", "Projects"}));

    SubTabs* tabs = s.view.sectionTabs();
    // Index 2 is "Protected" in the title order checked above.
    s.click(tabs, tabs->itemRect(2).center().toPoint());
    ASSERT_EQ(s.view.section(), SettingsSection::protected_);
    s.prefs->setProtectedPaths({"~/a"});
    // A selection made before switching away must not survive switching back, which shows the
    // section widget is rebuilt.
    s.section<PathListSettings>()->select("~/a");
    s.view.setSection(SettingsSection::menuBar);
    EXPECT_NE(s.section<MenuBarSettings>(), nullptr);
    s.view.setSection(SettingsSection::protected_);
    EXPECT_FALSE(s.section<PathListSettings>()->selection().has_value());
}

struct SwitchCase {
    const char* name;
    // Member-function pointers let one test body cover each switch and its matching preference
    // getter.
    Switch* (GeneralSettings::*control)() const;
    bool (Preferences::*value)() const;
    bool initially;
};

class GeneralSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(GeneralSwitches, FlipAndPersistAtOnce) {
    const auto& c = GetParam();
    Screen s;
    auto* general = s.section<GeneralSettings>();
    Switch* sw = (general->*c.control)();
    EXPECT_EQ(sw->isChecked(), c.initially);
    s.click(sw);
    EXPECT_EQ(((*s.prefs).*c.value)(), !c.initially);
    EXPECT_EQ(sw->isChecked(), !c.initially);
    // reread() reads the stored settings anew, so this checks persistence as well as the in-memory
    // value.
    EXPECT_EQ(((*s.reread()).*c.value)(), !c.initially) << "stored for the next launch";
}

INSTANTIATE_TEST_SUITE_P(EachSwitch, GeneralSwitches,
                         ::testing::Values(SwitchCase{"dryRun", &GeneralSettings::dryRunSwitch, &Preferences::dryRun, false},
                                           SwitchCase{"alwaysTrash", &GeneralSettings::alwaysTrashSwitch, &Preferences::alwaysTrash, false},
                                           SwitchCase{"sounds", &GeneralSettings::soundsSwitch, &Preferences::sounds, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneralSettings, TrashDetailFollowsTheSwitch) {
    Screen s;
    auto* general = s.section<GeneralSettings>();
    EXPECT_EQ(general->alwaysTrashDetail()->text(), SettingsLogic::alwaysTrashDetail(false));
    s.click(general->alwaysTrashSwitch());
    EXPECT_EQ(general->alwaysTrashDetail()->text(),
              "Everything Quelto removes goes to the Trash, so you can put it back.");
}

TEST(GeneralSettings, FullDiskAccessRowSaysItIsOnHere) {
    Screen s;
    EXPECT_EQ(s.section<GeneralSettings>()->fullDiskAccessDetail()->text(),
              QString::fromUtf8("On — Quelto can see Mail, Safari and the Trash."));
}

// The stepper keeps values within 1 to 365 only as it moves. For example, 400 down becomes 365,
// not 399, and 0 up becomes 1. Pressing toward an already out-of-range side leaves the value
// alone, so 400 up stays 400 and -5 down stays -5.
TEST(GeneralSettings, StepperKeepsDaysWithinAYear) {
    struct { int stored; bool up; int expected; } cases[] = {
        {30, true, 31}, {30, false, 29}, {365, true, 365}, {1, false, 1}, {2, false, 1},
        {400, true, 400}, {400, false, 365}, {0, true, 1}, {-5, false, -5},
    };
    for (auto c : cases) {
        // Each case gets a fresh Screen so it starts from its own stored value.
        Screen s;
        s.prefs->setStaleProjectDays(c.stored);
        auto* general = s.section<GeneralSettings>();
        Stepper* stepper = general->daysStepper();
        // Three pixels from the top hits the up half and three from the bottom hits the down half.
        s.click(stepper, QPoint(stepper->width() / 2, c.up ? 3 : stepper->height() - 3));
        EXPECT_EQ(s.prefs->staleProjectDays(), c.expected) << c.stored << (c.up ? " up" : " down");
        // Only exactly 1 uses the singular "day".
        EXPECT_EQ(general->daysText()->text(), c.expected == 1 ? QString("1 day") : QString("%1 days").arg(c.expected));
    }
}

TEST(GeneralSettings, LoginSwitchShowsWhatTheSystemReports) {
    {
        Screen s;
        auto* general = s.section<GeneralSettings>();
        s.click(general->loginSwitch());
        EXPECT_EQ(s.login->registers, 1);
        EXPECT_TRUE(general->loginSwitch()->isChecked());
        s.click(general->loginSwitch());
        EXPECT_EQ(s.login->unregisters, 1);
        EXPECT_FALSE(general->loginSwitch()->isChecked());
    }
    {
        Screen s;
        // With approval still pending, the switch stays off, the detail explains why, and system
        // settings are opened once.
        s.login->afterRegister = Platform::LoginItemService::Status::requiresApproval;
        auto* general = s.section<GeneralSettings>();
        s.click(general->loginSwitch());
        EXPECT_FALSE(general->loginSwitch()->isChecked());
        EXPECT_EQ(general->loginDetail()->text(), "Waiting for approval in System Settings › General › Login Items.");
        EXPECT_EQ(s.login->settingsOpened, 1);
    }
    {
        // The switch reflects the status reported when the view is built, even before the view is
        // shown or clicked.
        Fixture f;
        f.login->current = Platform::LoginItemService::Status::enabled;
        SettingsView view(*f.prefs, *f.login);
        EXPECT_TRUE(qobject_cast<GeneralSettings*>(view.sectionView())->loginSwitch()->isChecked());
    }
}

TEST(MenuBarSettings, SwitchesStoreMetricsInDeclarationOrder) {
    Screen s;
    s.prefs->setMenuBarMetrics({});
    s.view.setSection(SettingsSection::menuBar);
    auto* bar = s.section<MenuBarSettings>();
    for (MenuBarMetric m : MenuBarMetrics::allCases) EXPECT_FALSE(bar->metricSwitch(m)->isChecked());
    // Battery is clicked first, yet the stored list puts cpu first.
    s.click(bar->metricSwitch(MenuBarMetric::battery));
    s.click(bar->metricSwitch(MenuBarMetric::cpu));
    EXPECT_EQ(s.prefs->menuBarMetrics(), QList<MenuBarMetric>({MenuBarMetric::cpu, MenuBarMetric::battery}));
    EXPECT_EQ(s.reread()->menuBarMetrics(), QList<MenuBarMetric>({MenuBarMetric::cpu, MenuBarMetric::battery}));
    s.click(bar->metricSwitch(MenuBarMetric::cpu));
    s.click(bar->metricSwitch(MenuBarMetric::battery));
    EXPECT_TRUE(s.prefs->menuBarMetrics().isEmpty());
}

TEST(PathListSettings, AddsChosenPathsOnceWithTheHomeWrittenAsTilde) {
    PickerScope picker;
    Screen s;
    s.view.setSection(SettingsSection::protected_);
    auto* list = s.section<PathListSettings>();
    EXPECT_TRUE(list->shownRows().isEmpty());
    // With no paths stored, the section still shows a label child.
    EXPECT_TRUE(list->findChild<QLabel*>() != nullptr);

    // The second answer repeats Taxes and must not add it twice. The home folder itself becomes
    // "~", and paths outside home are kept as given.
    picker.answer = {home() + "/Documents/Taxes", home() + "/notes.txt", "/srv/shared", home()};
    s.click(list->addButton());
    picker.answer = {home() + "/Documents/Taxes"};
    s.click(list->addButton());
    EXPECT_EQ(picker.asked, QList<bool>({true, true}));  // files allowed here
    const QStringList expected = {"~/Documents/Taxes", "~/notes.txt", "/srv/shared", "~"};
    EXPECT_EQ(s.prefs->protectedPaths(), expected);
    EXPECT_EQ(list->shownRows(), expected);
    EXPECT_EQ(s.reread()->protectedPaths(), expected);

    // An empty answer stands for a cancelled picker and must leave the list unchanged.
    picker.answer = {};  // cancelled
    s.click(list->addButton());
    EXPECT_EQ(s.prefs->protectedPaths(), expected);
}

TEST(PathListSettings, ProjectsChooseFoldersOnly) {
    PickerScope picker;
    Screen s;
    s.view.setSection(SettingsSection::projects);
    auto* list = s.section<PathListSettings>();
    EXPECT_EQ(list->shownRows(), Preferences::defaultProjectRoots());
    s.click(list->addButton());
    // false means the picker was asked for folders only.
    EXPECT_EQ(picker.asked, QList<bool>({false}));
}

TEST(PathListSettings, RemoveDropsEveryCopyOfTheSelection) {
    Screen s;
    s.prefs->setProjectRoots({"~/code", "~/dup", "~/dup", "~/src"});
    s.view.setSection(SettingsSection::projects);
    auto* list = s.section<PathListSettings>();
    EXPECT_FALSE(list->removeButton()->isEnabled());
    // Press the second row: it becomes the selection.
    auto rows = list->findChildren<QAbstractButton*>();
    QAbstractButton* dupRow = nullptr;
    for (auto* r : rows)
        if (r->text() == "~/dup") dupRow = r;
    ASSERT_NE(dupRow, nullptr);
    s.click(dupRow);
    EXPECT_EQ(list->selection(), QString("~/dup"));
    EXPECT_TRUE(list->removeButton()->isEnabled());
    s.click(list->removeButton());
    // Both copies of "~/dup" go, not just the pressed row.
    EXPECT_EQ(s.prefs->projectRoots(), QStringList({"~/code", "~/src"}));
    EXPECT_FALSE(list->selection().has_value());
    EXPECT_FALSE(list->removeButton()->isEnabled());
}

// A change that cannot be written stays in use and on show, and the window says it
// was not saved until a later write succeeds.
TEST(SettingsView, SaysWhenAChangeCouldNotBeSaved) {
    const struct {
        const char* name;
        SettingsSection section;
        // Each case makes one change and reports whether it is both on show and held by the live
        // preferences.
        std::function<bool(UnwritableSettings&, SettingsView&)> changeShownAndInUse;
    } cases[] = {
        {"preview mode switched on", SettingsSection::general,
         [](UnwritableSettings& u, SettingsView& view) {
             Switch* sw = qobject_cast<GeneralSettings*>(view.sectionView())->dryRunSwitch();
             QTest::mouseClick(sw, Qt::LeftButton);
             return sw->isChecked() && u.prefs->dryRun();
         }},
        {"a protected folder added", SettingsSection::protected_,
         [](UnwritableSettings& u, SettingsView& view) {
             // The scope lives only inside this lambda, which spans the add-button click that
             // opens the picker.
             PickerScope picker;
             picker.answer = {home() + "/Documents"};
             auto* list = qobject_cast<PathListSettings*>(view.sectionView());
             QTest::mouseClick(list->addButton(), Qt::LeftButton);
             return list->shownRows() == QStringList{"~/Documents"} && u.prefs->protectedPaths() == list->shownRows();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnwritableSettings u;
        SettingsView view(*u.prefs, u.login);
        view.resize(900, 600);
        view.show();
        view.setSection(c.section);
        // Lets the newly set section's widgets show before their visibility is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(view.unsavedNote()->isVisible());

        EXPECT_TRUE(c.changeShownAndInUse(u, view));
        EXPECT_TRUE(view.unsavedNote()->isVisible());
        EXPECT_EQ(view.unsavedNote()->text(), QString::fromUtf8(UnwritableSettings::unsavedNote));

        u.unblock();
        // Rewrites an unchanged value to force a write that now succeeds, which must hide the
        // note.
        u.prefs->setSounds(u.prefs->sounds());
        EXPECT_FALSE(view.unsavedNote()->isVisible());
    }
}

// The real panel, driven as a user would: select entries in its list, press its button.
class PanelSelection : public ::testing::TestWithParam<bool> {};

TEST_P(PanelSelection, ConfirmsWhatTheListAccepts) {
    const bool canChooseFiles = GetParam();
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Photos");
    QDir(dir.path()).mkpath("Taxes");
    QFile note(dir.path() + "/notes.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();

    PathPanel panel(canChooseFiles);
    panel.setDirectory(dir.path());
    panel.show();
    auto* view = panel.findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    QElapsedTimer waited;
    waited.start();
    // QFileSystemModel fills in asynchronously, so this polls for up to 30 seconds. It expects
    // three entries when files are listed and two when only the folders are.
    while (model->rowCount(model->index(dir.path())) < (canChooseFiles ? 3 : 2) && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // Replaces the selection with the named rows and reports whether the accept button is enabled.
    // It uses the AcceptRole button if there is one, otherwise the first button.
    auto choose = [&](QStringList names) {
        view->selectionModel()->clearSelection();
        for (const QString& n : names)
            view->selectionModel()->select(model->index(dir.path() + "/" + n),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCoreApplication::processEvents();
        auto* buttons = panel.findChild<QDialogButtonBox*>();
        // A missing button box counts as not accepted.
        QAbstractButton* confirm = buttons ? buttons->buttons().value(0) : nullptr;
        for (QAbstractButton* b : buttons ? buttons->buttons() : QList<QAbstractButton*>())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) confirm = b;
        return confirm && confirm->isEnabled();
    };

    EXPECT_TRUE(choose({"Photos", "Taxes"}));
    panel.accept();
    // chosen holds full paths in selection order.
    EXPECT_EQ(panel.chosen, QStringList({dir.path() + "/Photos", dir.path() + "/Taxes"}));

    // A file alone: the Protected list takes it, the Projects list never shows or takes it.
    panel.chosen.clear();
    // In folders-only mode the file is not in the model, so its index is invalid and nothing gets
    // selected.
    const bool fileAccepted = choose({"notes.txt"});
    if (canChooseFiles) {
        EXPECT_TRUE(fileAccepted);
        panel.accept();
        EXPECT_EQ(panel.chosen, QStringList({dir.path() + "/notes.txt"}));
    } else {
        // Accepting anyway must still leave the file out of chosen.
        panel.accept();
        EXPECT_FALSE(panel.chosen.contains(dir.path() + "/notes.txt"));
    }
}

// true runs the Protected list's files-and-folders mode and false runs the Projects list's
// folders-only mode.
INSTANTIATE_TEST_SUITE_P(ProtectedAndProjects, PanelSelection, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FilesAndFolders" : "FoldersOnly"; });
