#include "ui/lcd/LcdDisplay.h"

#include "scanner/ScannerText.h"
#include "ui/common/DesignFont.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

struct TIndicator {
    const char* Label;
    bool TLCD::*Flag;
};

// In the order of the display reading's keyword table ("FREQ" sets FDOT, which stands once).
constexpr std::array<TIndicator, TLcdDisplay::IndicatorCount> Indicators{{
    {"P", &TLCD::P},       {"E", &TLCD::E},         {"M", &TLCD::M},       {"L", &TLCD::L},
    {"BANK", &TLCD::BANK}, {"LIST", &TLCD::LIST},   {"SCAN", &TLCD::SCAN}, {"TRUNK", &TLCD::TRUNK},
    {"FDOT", &TLCD::FDOT}, {"N", &TLCD::N},         {"DCS", &TLCD::DCS},   {"CTCSS", &TLCD::CTCSS},
    {"AM", &TLCD::AM},     {"FM", &TLCD::FM},       {"WFM", &TLCD::WFM},   {"SRCH", &TLCD::SRCH},
    {"HOLD", &TLCD::HOLD}, {"CHAN", &TLCD::CHAN},   {"PRI", &TLCD::PRI},   {"DLY", &TLCD::DLY},
    {"L/O", &TLCD::LOUT},  {"ALPHA", &TLCD::ALPHA}, {"RMT", &TLCD::RMT},   {"AUTO", &TLCD::AUTO},
    {"CDOT", &TLCD::CDOT}, {"HZ", &TLCD::HZ},       {"S", &TLCD::S},       {"KLOC", &TLCD::KLOC},
    {"ATT", &TLCD::ATT},   {"LINE", &TLCD::LINE},   {"ALT", &TLCD::ALT},   {"DATA", &TLCD::DATA},
}};
constexpr int PerRow = TLcdDisplay::IndicatorCount / 2;

constexpr int Margin = 4;
constexpr int Gap = 3;
constexpr int LargestLabel = 13;
constexpr int SmallestLabel = 6;

// Where a text field stands, as fractions of the area below the indicators, the widest text it
// is sized for (a longer one is shrunk to fit) and its largest character height.
struct TFieldLayout {
    qreal Left;
    qreal Top;
    qreal Width;
    qreal Height;
    Qt::Alignment Align;
    const char* Widest;
    int LargestPixels;
};

using TField = TLcdDisplay::TField;

TFieldLayout LayoutOf(TField field)
{
    switch (field) {
    case TField::Bank:
        return {0, 0.15, 0.2, 0.35, Qt::AlignLeft | Qt::AlignBottom, "W", 44};
    case TField::Channel:
        return {0, 0.5, 0.2, 0.35, Qt::AlignLeft | Qt::AlignTop, "888", 44};
    case TField::Frequency:
        return {0.2, 0.1, 0.6, 0.8, Qt::AlignCenter, "8888.8888", 88};
    case TField::Tone:
        return {0.8, 0.15, 0.2, 0.35, Qt::AlignRight | Qt::AlignBottom, "888.8", 32};
    case TField::Bar:
        return {0.8, 0.5, 0.2, 0.35, Qt::AlignRight | Qt::AlignTop, "8", 32};
    }
    return {};
}

constexpr TField Fields[] = {TField::Bank, TField::Channel, TField::Frequency, TField::Tone,
                             TField::Bar};

// The largest bold design font, up to the given height, in which the text fits the box.
QFont FittedFont(const QString& text, const QSize& box, int largest)
{
    int pixels = std::min(largest, box.height());
    QFont font = DesignFont(std::max(pixels, 1), true);
    while (pixels > 1 && QFontMetrics(font).horizontalAdvance(text) > box.width()) {
        font.setPixelSize(--pixels);
    }
    return font;
}

// Blank on either side of a segment's letters; the row's spare width comes on top.
constexpr int LabelPadding = 2;

int LabelWidth(const QFontMetrics& metrics, const char* label)
{
    return metrics.horizontalAdvance(QString::fromLatin1(label)) + 2 * LabelPadding;
}

} // namespace

TLcdDisplay::TLcdDisplay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LcdDisplay"));
    // No background of its own: the segments and texts are drawn on the panel's amber.
    setAutoFillBackground(false);
    LayOut();
}

void TLcdDisplay::Show(const TLCD& lcd)
{
    Shown = lcd;
    update();
}

const QStringList& TLcdDisplay::IndicatorLabels()
{
    static const QStringList labels = [] {
        QStringList all;
        for (const TIndicator& indicator : Indicators) {
            all << QString::fromLatin1(indicator.Label);
        }
        return all;
    }();
    return labels;
}

QStringList TLcdDisplay::IndicatorsOn() const
{
    QStringList on;
    for (const TIndicator& indicator : Indicators) {
        if (Shown.*indicator.Flag) {
            on << QString::fromLatin1(indicator.Label);
        }
    }
    return on;
}

QString TLcdDisplay::FieldText(TField field) const
{
    switch (field) {
    case TField::Bank:
        return OneLineText(Shown.BNK);
    case TField::Channel:
        return OneLineText(Shown.CHN);
    case TField::Frequency:
        return OneLineText(Shown.FRQ);
    case TField::Tone:
        return OneLineText(Shown.CTC);
    case TField::Bar:
        return OneLineText(Shown.BAR);
    }
    return {};
}

QRect TLcdDisplay::FieldPlace(TField field) const
{
    const int top = Places.back().bottom() + 1 + Gap;
    const QRectF area(Margin, top, width() - 2 * Margin, height() - Margin - top);
    const TFieldLayout layout = LayoutOf(field);
    return QRectF(area.left() + layout.Left * area.width(), area.top() + layout.Top * area.height(),
                  layout.Width * area.width(), layout.Height * area.height())
        .toAlignedRect();
}

void TLcdDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TLcdDisplay::LayOut()
{
    // The largest labels with which each row of sixteen fits the width; what is left over widens
    // every segment of the row alike.
    const int room = width() - 2 * Margin - (PerRow - 1) * Gap;
    LabelPixels = LargestLabel;
    const auto rowWidth = [](const QFontMetrics& metrics, int first) {
        int sum = 0;
        for (int i = first; i < first + PerRow; ++i) {
            sum += LabelWidth(metrics, Indicators[std::size_t(i)].Label);
        }
        return sum;
    };
    while (LabelPixels > SmallestLabel) {
        const QFontMetrics metrics(DesignFont(LabelPixels, true));
        if (std::max(rowWidth(metrics, 0), rowWidth(metrics, PerRow)) <= room) {
            break;
        }
        --LabelPixels;
    }
    const QFontMetrics metrics(DesignFont(LabelPixels, true));
    const int rowHeight = metrics.height() + 6;
    for (int row = 0; row < 2; ++row) {
        const int first = row * PerRow;
        const int spare = std::max(0, room - rowWidth(metrics, first));
        int x = Margin;
        const int y = Margin + row * (rowHeight + Gap);
        for (int i = 0; i < PerRow; ++i) {
            // The spare pixels spread over the row, so that it ends at the right margin.
            const int extra = spare * (i + 1) / PerRow - spare * i / PerRow;
            const int segment =
                LabelWidth(metrics, Indicators[std::size_t(first + i)].Label) + extra;
            Places[std::size_t(first + i)] = QRect(x, y, segment, rowHeight);
            x += segment + Gap;
        }
    }
}

void TLcdDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setFont(DesignFont(LabelPixels, true));
    for (int i = 0; i < IndicatorCount; ++i) {
        const TIndicator& indicator = Indicators[std::size_t(i)];
        if (!(Shown.*indicator.Flag)) {
            continue;
        }
        const QRectF place = QRectF(Places[std::size_t(i)]).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(place, 3, 3);
        painter.drawText(place, Qt::AlignCenter, QString::fromLatin1(indicator.Label));
    }
    for (const TField field : Fields) {
        const QString text = FieldText(field);
        if (text.isEmpty()) {
            continue;
        }
        const TFieldLayout layout = LayoutOf(field);
        const QRect place = FieldPlace(field);
        const QString widest = QString::fromLatin1(layout.Widest);
        const QFontMetrics widestMetrics(DesignFont(layout.LargestPixels, true));
        const QString sizedFor =
            widestMetrics.horizontalAdvance(text) > widestMetrics.horizontalAdvance(widest)
                ? text
                : widest;
        painter.setFont(FittedFont(sizedFor, place.size(), layout.LargestPixels));
        painter.drawText(place, int(layout.Align) | Qt::TextSingleLine, text);
    }
}
