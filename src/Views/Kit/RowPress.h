#pragma once
#include <QMouseEvent>

#include <optional>
#include <string>

class QContextMenuEvent;

// A click on a list's rows. It acts on the entry the button went down on, told apart
// by its key rather than its place (rows may come, go and move while the button is
// held), and only when the button comes up over the same control of that entry. Only
// the button that began it counts: others pressed or released meanwhile are ignored.
class RowPress {
public:
    struct Spot {
        std::string key;  // the entry's
        int control = 0;
        bool operator==(const Spot&) const = default;
    };
    // A button went down over `spot` (none: over no entry). False for a button pressed
    // while another holds a press: the list ignores it.
    bool press(const QMouseEvent* e, std::optional<Spot> spot);
    enum class Release { ignored, missed, clicked };
    // A button came up over `spot`: another button than the press's (ignored), the
    // press's away from its control (missed), or on it (clicked).
    Release release(const QMouseEvent* e, const std::optional<Spot>& spot);
    // A move with these buttons down: a release outside the window may never come.
    // True when that ended the press.
    bool moved(Qt::MouseButtons buttons);
    // Whether a menu asked for by the pointer may open: not while another button holds a press.
    bool allowsMenu(const QContextMenuEvent* e) const;
    bool held() const { return button_ != Qt::NoButton; }
    // The control the left button is held down on, if it is on the entry `key`.
    std::optional<int> heldControl(const std::string& key) const;

private:
    Qt::MouseButton button_ = Qt::NoButton;
    std::optional<Spot> spot_;
};
