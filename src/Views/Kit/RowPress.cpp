/*
 * Tracks one mouse button's press on a list row, from press through release, remembering which
 * button went down and the spot under it. press stores both, release compares the spot under the
 * release with the stored one, and moved drops a press whose button is no longer down. heldControl
 * reads the stored spot while the left button holds it.
 */
#include "Views/Kit/RowPress.h"

#include <QContextMenuEvent>

bool RowPress::press(const QMouseEvent* e, std::optional<Spot> spot) {
    // A press whose release went elsewhere (to a menu it opened) holds nothing now.
    if (held() && e->buttons().testFlag(button_) && e->button() != button_) return false;
    button_ = e->button();
    spot_ = std::move(spot);
    return true;
}

RowPress::Release RowPress::release(const QMouseEvent* e, const std::optional<Spot>& spot) {
    if (!held() || e->button() != button_) return Release::ignored;
    button_ = Qt::NoButton;
    const std::optional<Spot> pressed = std::exchange(spot_, std::nullopt);
    // Two empty spots (both presses and releases over no entry) count as missed, because a click
    // needs a stored spot.
    return pressed && pressed == spot ? Release::clicked : Release::missed;
}

bool RowPress::moved(Qt::MouseButtons buttons) {
    if (!held() || buttons.testFlag(button_)) return false;
    button_ = Qt::NoButton;
    spot_.reset();
    return true;
}

bool RowPress::allowsMenu(const QContextMenuEvent* e) const {
    return e->reason() != QContextMenuEvent::Mouse || !held() || button_ == Qt::RightButton;
}

std::optional<int> RowPress::heldControl(const std::string& key) const {
    if (button_ != Qt::LeftButton || !spot_ || spot_->key != key) return std::nullopt;
    return spot_->control;
}
