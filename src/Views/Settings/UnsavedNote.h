#pragma once
#include "Views/Kit/StillLabel.h"

class Preferences;

// Says, while a setting in use could not be saved, which file could not be written,
// why, and that changes last only until Quelto quits; hidden otherwise. Shown
// wherever settings are chosen. Made inside its parent, so it never shows alone.
class UnsavedNote : public StillLabel {
    Q_OBJECT
public:
    UnsavedNote(Preferences& prefs, QWidget* parent);

private:
    void showFailure();
    Preferences& prefs_;
};
