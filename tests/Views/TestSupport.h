#pragma once
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include "Models/Window/AppState.h"
#include "Models/Settings/Preferences.h"
#include "Models/Kit/QtBridge.h"
#include "Models/Kit/PacedSchedule.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Support/QtTestSupport.h"
#include "Support/Screenshots.h"
#include "Views/Window/ContentView.h"

using qttest::FakeLoginItem;

// Fresh settings over their own file, and a login item that answers as told.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AppState> state;
    std::unique_ptr<FakeLoginItem> login;
    Fixture() {
        defaults = std::make_unique<Platform::UserDefaults>(pathFromQString(dir.path() + "/Quelto.plist"));
        prefs = std::make_unique<Preferences>(*defaults);
        state = std::make_unique<AppState>();
        login = std::make_unique<FakeLoginItem>();
    }
    // A second Preferences over the same file: what the next launch reads.
    std::unique_ptr<Preferences> reread() {
        defaults->reload();
        return std::make_unique<Preferences>(*defaults);
    }
};

// Settings over the file in a fresh home whose settings folder is a file, so no
// write succeeds until unblock(); the note about it then reads `unsavedNote`.
struct UnwritableSettings : qttest::TempHome {
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<Preferences> prefs;
    FakeLoginItem login;
    static constexpr const char* unsavedNote =
        "Not saved: \u201C~/.config/Quelto/Quelto.plist\u201D could not be written (Not a directory). "
        "Changes apply until Quelto quits, then they are lost.";
    UnwritableSettings() {
        std::filesystem::create_directories(*this / ".config");
        std::ofstream(*this / ".config/Quelto") << "in the way";
        defaults = std::make_unique<Platform::UserDefaults>(*this / ".config/Quelto/Quelto.plist");
        prefs = std::make_unique<Preferences>(*defaults);
    }
    void unblock() { std::filesystem::remove(*this / ".config/Quelto"); }
};

// The main window's content over fresh settings, shown at the window's size.
struct ShownContent : Fixture {
    ContentView view;
    ShownContent() : view(*state, *prefs, *login) {
        view.resize(1000, 680);
        view.show();
    }
};

// Installs a stepped clock for one test.
struct ClockScope {
    Platform::SteppedClock clock;
    explicit ClockScope(double referenceSeconds) : clock(Platform::dateFromReferenceSeconds(referenceSeconds)) {
        Platform::setClock(&clock);
    }
    ~ClockScope() { Platform::setClock(nullptr); }
    void advance(double seconds) { clock.advance(std::chrono::duration<double>(seconds)); }
};

// The left button held down on a widget; let go off the rows should the test end first.
struct Held {
    QWidget* on;
    Held(QWidget* w, QPoint at) : on(w) { QTest::mousePress(on, Qt::LeftButton, {}, at); }
    ~Held() { if (on) QTest::mouseRelease(on, Qt::LeftButton, {}, QPoint(0, -50)); }
    void releaseAt(QPoint at) { QTest::mouseRelease(std::exchange(on, nullptr), Qt::LeftButton, {}, at); }
};

// A pixel's luminance, 0 (black) to 1 (white).
inline double luminance(QRgb c) { return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0; }

// Draws the frames of a hero's timeline that fell due on the stepped clock.
inline void deliverDueFrames(PacedTimeline& timeline) {
    const double now = Platform::secondsSinceReferenceDate(Platform::clock().now());
    while (auto due = timeline.pendingTime()) {
        if (*due > now) break;
        timeline.deliverDueFrame();
    }
}
