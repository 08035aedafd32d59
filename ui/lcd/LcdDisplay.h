#pragma once

// TLcdDisplay: the scanner's display drawn as its LCD shows it, on the LCD page's amber panel
// above the two text lines. The 32 indicators are labelled segments in two rows along the top,
// black when on and not drawn at all when off; the bank and the channel stand on the left, the
// frequency large in the middle, the tone and the signal bar's text on the right. It paints in
// black on the panel's amber whatever the theme, and sizes its texts to the space it is given.

#include "scanner/BC780XLTData.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QPaintEvent;
class QResizeEvent;

class TLcdDisplay : public QWidget {
public:
    static constexpr int IndicatorCount = 32;

    explicit TLcdDisplay(QWidget* parent = nullptr);

    // Shows one reading; a cleared record shows an empty display.
    void Show(const TLCD& lcd);

    // The segments' labels in their order along the two rows, and the place of each.
    static const QStringList& IndicatorLabels();
    QRect IndicatorPlace(int index) const { return Places[std::size_t(index)]; }
    // The labels of the indicators that are drawn, in their order.
    QStringList IndicatorsOn() const;

    // What stands in each text field, and where.
    enum class TField { Bank, Channel, Frequency, Tone, Bar };
    QString FieldText(TField field) const;
    QRect FieldPlace(TField field) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    TLCD Shown;
    std::array<QRect, IndicatorCount> Places{};
    int LabelPixels = 0;
};
