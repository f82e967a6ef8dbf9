#pragma once
#include <QFont>
#include <QLabel>
#include <QPixmap>

#include "Views/Kit/TextRoll.h"

// A plain-text label that keeps its painted text as a picture until the text,
// size, font, colours or state change. Over the animated sky a label repaints many
// times a second as stars pass behind it; laying the text out each time is what costs.
class StillLabel : public QLabel {
    Q_OBJECT
public:
    explicit StillLabel(const QString& text = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Key {
        QString text;
        QSize size;
        qreal ratio = 0;
        QFont font;
        qint64 palette = 0;
        bool enabled = true;
        int alignment = 0;
        bool wrap = false;
        bool operator==(const Key&) const = default;
    };
    Key key_;
    QPixmap picture_;
    bool painting_ = false;
};

// One line of text in a still label, cut with "…" when it does not fit its width,
// which it never widens: in the middle (a path keeps both ends), or at the end of a
// text that is a name.
class ElidedLabel : public StillLabel {
public:
    enum class Cut { middle, end };
    ElidedLabel(const QFont& font, const QColor& color, Cut cut = Cut::middle, QWidget* parent = nullptr);
    // Cut at the end, the part named gives way (the whole text when none is named) and
    // the words around it stay.
    void setFullText(const QString& text, TextRoll::Span name = {});
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    Cut cut_;
    QString full_;
    TextRoll::Span name_;
};
