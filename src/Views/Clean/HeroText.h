#pragma once
#include <QWidget>

#include "Views/Kit/Spring.h"
#include "Views/Kit/StillPicture.h"
#include "Views/Kit/TextRoll.h"

// The title under a hero, with an optional subtitle below it. When the title
// changes, the characters that differ roll: the old ones rise and fade out while
// the new ones rise into place, so a changing number counts rather than flickers.
class HeroText : public QWidget {
    Q_OBJECT
public:
    explicit HeroText(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    // `name`: where the text names something; a text too wide for its line cuts
    // that name rather than the words around it.
    void setTitle(const QString& title, TextRoll::Span name = {});
    // An empty subtitle shows the title alone. One that names something is one line.
    void setSubtitle(const QString& subtitle, TextRoll::Span name = {});
    // What the title's line and the subtitle show of them at this width, at rest.
    QString shownTitle() const { return shown(title_, titleName_); }
    QString shownSubtitle() const { return fittedSubtitle(width()); }

    static constexpr double titleSize = 30, subtitleSize = 13, spacing = 6;

    // 1 while no roll runs.
    double rollProgress() const;
    // Shows the running roll at `progress` and stops it there (for tests and pictures).
    void showRollAt(double progress);
    // Where the rolling characters are drawn, in this widget's coordinates; empty
    // when nothing rolls.
    QRectF rollingArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // What fits of a title in this width: a long one is cut, and costs what is shown.
    QString shown(const QString& title, TextRoll::Span name) const;
    struct Layout {
        QString from, title;     // what is shown of the old and the new title
        double left = 0;         // where the new title starts
        int prefix = 0, suffix = 0;  // characters shared with the old title at either end
    };
    Layout layout() const;
    QRectF titleRect() const;
    QString fittedSubtitle(double width) const;
    QRectF subtitleRect(double width) const;
    void paintText(QPainter& painter, double progress) const;

    QString from_;  // the title rolling out
    QString title_;
    QString subtitle_;
    TextRoll::Span fromName_, titleName_, subtitleName_;
    QFont titleFont_, subtitleFont_;
    SpringAnimator roll_;
    double shownProgress_ = 1.0;
    bool frozen_ = false;
    StillPicture still_;
};
