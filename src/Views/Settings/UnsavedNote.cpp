/*
 * Keeps a wrapping label in step with Preferences: it shows SettingsLogic::unsavedText, refreshed
 * on each writeFailureChanged signal, and hides itself whenever that text is empty.
 */
#include "Views/Settings/UnsavedNote.h"

#include "Models/Settings/Preferences.h"
#include "Models/Settings/SettingsLogic.h"
#include "Views/Kit/Theme.h"

UnsavedNote::UnsavedNote(Preferences& prefs, QWidget* parent) : StillLabel({}, parent), prefs_(prefs) {
    // Styled as a refused path.
    setFont(Theme::font(12));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Theme::review());
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground);
    setWordWrap(true);
    connect(&prefs_, &Preferences::writeFailureChanged, this, &UnsavedNote::showFailure);
    // Run once here so that a failure already present when the note is made shows without waiting
    // for the next signal.
    showFailure();
}

void UnsavedNote::showFailure() {
    setText(SettingsLogic::unsavedText(prefs_));
    setVisible(!text().isEmpty());
}
