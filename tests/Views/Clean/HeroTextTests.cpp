#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <ctime>

#include "Views/Clean/HeroText.h"
#include "Views/Kit/TextRoll.h"
#include "Views/Kit/Theme.h"

namespace {
QImage picture(HeroText& text) {
    QImage img(text.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    text.render(&img);
    return img;
}

// The smallest rectangle holding every pixel that differs between the two pictures.
QRect difference(const QImage& a, const QImage& b) {
    QRect out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) out |= QRect(x, y, 1, 1);
    return out;
}

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}
}  // namespace

TEST(HeroText, AnEmptySubtitleAddsNoLine) {
    HeroText alone("Ready to clean", "");
    HeroText both("Ready to clean", "Caches, logs, Xcode, package managers, browsers and the Trash");
    const double line = QFontMetricsF(Theme::font(HeroText::titleSize, QFont::Bold)).height();
    EXPECT_EQ(alone.heightForWidth(600), int(std::ceil(line)));
    EXPECT_GT(both.heightForWidth(600), alone.heightForWidth(600) + HeroText::spacing + 10);
    // A narrow column wraps the subtitle onto more lines.
    EXPECT_GT(both.heightForWidth(200), both.heightForWidth(600));
}

TEST(HeroText, OnlyTheChangedDigitRolls) {
    HeroText text("1.2 GB to go", "");
    text.resize(400, text.heightForWidth(400));
    text.show();
    const QImage before = picture(text);
    text.setTitle("1.1 GB to go");
    text.showRollAt(0.5);
    const QRectF rolling = text.rollingArea();
    const QImage middle = picture(text);
    text.showRollAt(1.0);
    const QImage after = picture(text);

    // Only the second "1" (one digit wide) moves; "1." and " GB to go" stand still.
    const double digit = QFontMetricsF(Theme::font(HeroText::titleSize, QFont::Bold)).horizontalAdvance("0");
    EXPECT_LT(rolling.width(), digit + 4);
    for (const QImage* end : {&before, &after}) {
        const QRect changed = difference(middle, *end);
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_TRUE(rolling.contains(QRectF(changed))) << changed.x() << "+" << changed.width();
    }
    EXPECT_TRUE(text.rollingArea().isEmpty());
}

TEST(HeroText, AnInterruptedRollEndsOnTheLastTitleAlone) {
    HeroText text("1.2 GB to go", "");
    text.resize(400, text.heightForWidth(400));
    text.show();
    text.setTitle("1.1 GB to go");
    text.showRollAt(0.4);
    text.setTitle("980 MB to go");
    text.showRollAt(1.0);
    HeroText fresh("980 MB to go", "");
    fresh.resize(text.size());
    EXPECT_EQ(picture(text), picture(fresh));
}

// A title costs what is shown of it: a roll to and from a name of thousands, then
// hundreds of thousands of characters, or of one letter under as many accents,
// rolls no wider than the line, within a bound on processor time.
TEST(HeroText, ARollOverAVeryLongNameCostsWhatIsShown) {
    for (const auto& [what, name] : {std::pair{"10,000 characters", QString("Long name ").repeated(1000)},
                                     {"700,000 characters", QString("Long name ").repeated(70000)},
                                     {"700,000 accents", "e" + QString(QChar(0x301)).repeated(700000)}}) {
        HeroText text("Pick an app", "");
        text.resize(560, text.heightForWidth(560));
        text.show();
        const double start = processorSeconds();
        for (const QString& title : {name, QString("Finding leftovers…")}) {
            text.setTitle(title);
            for (const double progress : {0.2, 0.5, 0.8, 1.0}) {
                text.showRollAt(progress);
                picture(text);
                if (progress < 1) {
                    EXPECT_LE(text.rollingArea().width(), text.width() + 2) << what;
                }
            }
        }
        ASSERT_LT(processorSeconds() - start, 1.0) << what;
    }
}

// A sentence about a long name keeps its ends, whatever the name's length: the
// title loses the name's middle, not " is gone", and a subtitle whose name runs past
// the line is one line of that line's width, not a word running off both sides.
TEST(HeroText, ALongNameLosesItsMiddleAndTheSentenceItsNothing) {
    const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans"), 30, QFont::Bold));
    for (const int repeats : {10, 1000, 70000}) {
        const QString title = QString("Long name").repeated(repeats) + " is gone";
        const QString shown = TextRoll::fitting(fm, title, 560);
        EXPECT_TRUE(shown.startsWith("Long name") && shown.endsWith(" is gone")) << repeats;
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << repeats;
        EXPECT_LE(fm.horizontalAdvance(shown), 560) << repeats;
    }
    const HeroText oneLine("Long name is gone", "Uninstalling Long name");
    const HeroText longName("Long name is gone", "Uninstalling " + QString("LongName").repeated(100));
    EXPECT_EQ(longName.heightForWidth(560), oneLine.heightForWidth(560));
}

// A text about a name cuts only the name, at its end, once, whatever its length:
// the words around it stay, a name that fits is left alone, and a long name costs
// what a line shows.
TEST(HeroText, ATextAboutANameCutsOnlyTheNamesEnd) {
    const QFontMetricsF fm(Theme::font(HeroText::titleSize, QFont::Bold));
    struct Case {
        const char* what;
        QString pattern, name, start;  // `start`: what is left of the name's start
    };
    for (const Case& c : {Case{"fits", "%1 is gone", "Zoom", "Zoom"},
                          {"1 KiB", "%1 is gone", QString("Long name ").repeated(102), "Long"},
                          {"700,000 characters", "Uninstalling %1", QString("Long name ").repeated(70000), "Long"},
                          {"700,000 accents", "%1 is running", "e" + QString(QChar(0x301)).repeated(700000), ""}}) {
        const QString text = c.pattern.arg(c.name);
        const double begun = processorSeconds();
        const QString shown = TextRoll::fitting(fm, text, TextRoll::Span::of(c.pattern, c.name), 560);
        EXPECT_LT(processorSeconds() - begun, 0.5) << c.what;
        const QString before = c.pattern.section("%1", 0, 0), after = c.pattern.section("%1", 1);
        if (c.name == c.start) {
            EXPECT_EQ(shown, text);
            continue;
        }
        EXPECT_EQ(shown.count(QChar(0x2026)), 1) << c.what;
        EXPECT_TRUE(shown.startsWith(before + c.start)) << c.what;
        EXPECT_TRUE(shown.endsWith(QChar(0x2026) + after)) << c.what;
        EXPECT_LE(fm.horizontalAdvance(shown), 560) << c.what;
    }
}
