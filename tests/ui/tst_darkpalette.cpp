// Readable under a dark desktop theme: where the windows fix a background colour, the text on it
// keeps a colour that stands out from it, whatever the theme's own text colours are. Each widget
// is painted as it shows, and its text is judged against the background it painted.

#include "BankRig.h"
#include "MainRig.h"

#include "ui/activity/HeardChartView.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/lcd/LcdDisplay.h"
#include "ui/lcd/SignalGauge.h"
#include "ui/main/MainUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace {

// Light text on dark grounds, like the desktops' dark themes; its button-highlight colour is
// light, as a bevel's highlight often stays.
QPalette DarkPalette()
{
    // setColor without a colour group sets the active, inactive and disabled groups alike, so a
    // widget in a window without focus gets the same colours.
    QPalette dark;
    const QColor ground(45, 45, 48);
    const QColor light(235, 235, 235);
    dark.setColor(QPalette::Window, ground);
    dark.setColor(QPalette::Button, ground);
    dark.setColor(QPalette::Base, QColor(28, 28, 30));
    dark.setColor(QPalette::AlternateBase, ground);
    // With the text roles all light, a widget that paints a fixed light ground but takes its text
    // colour from the theme becomes unreadable, and the tests notice.
    for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::ToolTipText, QPalette::BrightText}) {
        dark.setColor(text, light);
    }
    // This differs from the window and button ground, so a focused editor can be told from one
    // that merely shows the theme.
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 90));
    dark.setColor(QPalette::Light, QColor(200, 200, 205));
    dark.setColor(QPalette::Midlight, QColor(120, 120, 125));
    dark.setColor(QPalette::Mid, QColor(70, 70, 75));
    dark.setColor(QPalette::Dark, QColor(20, 20, 22));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

// qt6ct's "darker" colour scheme, role by role in the order of QPalette::ColorRole: a dark base
// and a dark tooltip colour, and a light shadow.
QPalette DarkerPalette()
{
    // The position in the list is the numeric value of the role: entry 10, "#222020", is Window
    // and entry 18, "#3f3f36", is ToolTipBase. Moving an entry shifts the colours of those after
    // it.
    const char* roles[] = {"#ffffff", "#424245", "#979797",  "#5e5c5b", "#302f2e", "#4a4947",
                           "#ffffff", "#ffffff", "#ffffff",  "#3d3d3d", "#222020", "#e7e4e0",
                           "#12608a", "#f9f9f9", "#0986d3",  "#a70b06", "#5c5b5a", "#ffffff",
                           "#3f3f36", "#ffffff", "#80ffffff"};
    QPalette darker;
    for (int role = 0; role < int(std::size(roles)); ++role) {
        // A name with eight digits is read with its alpha first, so "#80ffffff" is a
        // half-transparent white.
        darker.setColor(QPalette::ColorRole(role), QColor(QString::fromLatin1(roles[role])));
    }
    return darker;
}

// The relative luminance of WCAG: each sRGB channel is made linear, then weighted by how bright it
// looks. The weights add up to 1, so black gives 0 and white 1.
double Luminance(const QColor& colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// The order of the colours does not matter, as the lighter one goes on top. Equal colours give 1,
// and black on white gives 1.05 / 0.05 = 21.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Red on white, the log's command colour, reaches 4.0; light text on white about 1.2.
constexpr double ReadableContrast = 3.0;

// Empty when the area shows the background (its most frequent colour) with text on it that
// stands out from it: the core of the text's strokes has at least the readable contrast.
QString Unreadable(const QImage& picture, const QRect& area, const QColor& background)
{
    std::map<QRgb, int> counts;
    // 1 is the lowest possible ratio, so an area without any text ends with it and is reported as
    // unreadable.
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            ++counts[pixel.rgb()];
            // The highest contrast counts, not the average, because the smoothed edges of letters
            // blend into the ground and would pull an average down.
            strongest = std::max(strongest, Contrast(pixel, background));
        }
    }
    QRgb ground = 0;
    int most = 0;
    for (const auto& [rgb, count] : counts) {
        if (count > most) {
            ground = rgb;
            most = count;
        }
    }
    // The ground is checked first: contrast against a colour that is not really there would say
    // nothing. The area must therefore be wide enough for the background to outnumber the text.
    if (QColor(ground) != background.toRgb()) {
        return QStringLiteral("background %1, not %2")
            .arg(QColor(ground).name(), background.name());
    }
    if (strongest < ReadableContrast) {
        return QStringLiteral("text contrast %1 on %2")
            .arg(strongest, 0, 'f', 2)
            .arg(background.name());
    }
    return {};
}

// grab() paints the widget with its children into a picture whose origin is the widget's own
// corner. Rectangles passed along with the picture have to be in that widget's coordinates.
QImage Picture(QWidget* widget)
{
    return widget->grab().toImage();
}

// The smallest rectangle that holds every pixel of another colour than the background.
QRect Drawn(const QImage& picture, const QColor& background)
{
    // Uniting with a null rectangle gives the other one, so the first differing pixel starts the
    // area. If none differs the result stays null, which callers can detect with isValid().
    QRect drawn;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) != background.toRgb()) {
                drawn |= QRect(x, y, 1, 1);
            }
        }
    }
    return drawn;
}

// The area must hold at least one pixel; with no counts there would be no element to return.
QColor MostFrequent(const QImage& picture, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[picture.pixel(x, y)];
        }
    }
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return QColor(most->first);
}

} // namespace

class TestDarkPalette : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void rowEditor_focusedOrNot_textStandsOutFromItsColour_data();
    void rowEditor_focusedOrNot_textStandsOutFromItsColour();
    void bankList_captionsStandOutFromTheirBands();
    void rowBox_checkedOrNot_indicatorStandsOutFromItsCell_data();
    void rowBox_checkedOrNot_indicatorStandsOutFromItsCell();
    void lcdLines_blackOnTheAmberPanel();
    void lcdDisplay_indicatorsOnBlackOnAmber_offNotDrawn();
    void signalGauge_digitsStandOutOnWhiteAndOnTheBar();
    void commandLog_redAndBlackLinesOnWhite();
    void heardChart_barsAndHoursStandOutOnTheDarkBase();
};

void TestDarkPalette::initTestCase()
{
    // Widgets take over the application's palette, so it is set before any test creates one.
    QApplication::setPalette(DarkPalette());
}

void TestDarkPalette::rowEditor_focusedOrNot_textStandsOutFromItsColour_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("focused");
    for (const auto& [name, column] : {std::pair{"Frequency", 0}, std::pair{"Text", 1},
                                       std::pair{"Tone", 2}, std::pair{"Delay", 3}}) {
        // "Left" here means without focus; these rows do not move the focus through the editor
        // first.
        QTest::addRow("%s, left", name) << column << false;
        QTest::addRow("%s, focused", name) << column << true;
    }
}

void TestDarkPalette::rowEditor_focusedOrNot_textStandsOutFromItsColour()
{
    QFETCH(int, column);
    QFETCH(bool, focused);

    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    const TEntry* entry = frame->EntryOfRow(2);
    // Showing and placing the editors takes passes of the event loop, so the test waits until the
    // row is visible and no placement is pending.
    QTRY_VERIFY(entry->FreqEdit->isVisible() && !frame->PlacePending);
    entry->FreqEdit->setText(QStringLiteral("146.5200"));
    entry->TextEdit->setText(QStringLiteral("Tower North"));
    entry->ToneCombo->setCurrentIndex(42);
    QWidget* editor = entry->Editors[std::size_t(column)];
    // An editor without focus is expected on white whatever the theme says, and a focused one on
    // the theme's tooltip colour.
    QColor background(Qt::white);
    if (focused) {
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        background = QApplication::palette().color(QPalette::ToolTipBase);
    }

    // The text area, inside the frame that the style draws around it.
    auto* choices = qobject_cast<QComboBox*>(editor);
    // For a combo box this is its line edit, which leaves out the arrow button. Three pixels less
    // on each side keep the frame's colours out of the count.
    const QRect area =
        (choices ? choices->lineEdit()->geometry() : editor->rect()).adjusted(3, 3, -3, -3);
    const QString fault = Unreadable(Picture(editor), area, background);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDarkPalette::rowBox_checkedOrNot_indicatorStandsOutFromItsCell_data()
{
    QTest::addColumn<bool>("darker");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("checked");
    // Each palette gives four rows for Att (two states, checked or not) and six for Pri (three
    // states), 20 rows in all.
    for (const bool darker : {false, true}) {
        for (const auto& [name, column] : {std::pair{"Att", 4}, std::pair{"Pri", 9}}) {
            // A pass enters and leaves every shown box, but no Pri button: those keep the
            // toolkit's colours until they are clicked.
            QStringList states{QStringLiteral("left"), QStringLiteral("focused")};
            if (column == 9) {
                states.prepend(QStringLiteral("never focused"));
            }
            for (const QString& state : std::as_const(states)) {
                for (const bool checked : {false, true}) {
                    QTest::addRow("%s, %s, %s, %s", darker ? "qt6ct darker" : "dark", name,
                                  qPrintable(state), checked ? "checked" : "unchecked")
                        << darker << column << state << checked;
                }
            }
        }
    }
}

void TestDarkPalette::rowBox_checkedOrNot_indicatorStandsOutFromItsCell()
{
    QFETCH(bool, darker);
    QFETCH(int, column);
    QFETCH(QString, state);
    QFETCH(bool, checked);
    // The palette changes before the window is built, so its widgets start out with the colours
    // under test.
    QApplication::setPalette(darker ? DarkerPalette() : DarkPalette());
    // A failed check returns from the test early; the guard still restores the palette that the
    // other tests expect.
    const auto restore = qScopeGuard([] { QApplication::setPalette(DarkPalette()); });

    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    const TEntry* entry = frame->EntryOfRow(2);
    QTRY_VERIFY(entry->FreqEdit->isVisible() && !frame->PlacePending);
    auto* box = qobject_cast<QAbstractButton*>(entry->Editors[std::size_t(column)]);
    // setChecked() does not emit clicked(), so the box changes state without counting as clicked
    // by the user.
    box->setChecked(checked);
    const QPalette system = QApplication::palette();
    // This is the colour expected for a button that never had the focus; the two branches below
    // replace it for the other states.
    QColor background = system.color(QPalette::Button);
    if (state == QStringLiteral("focused")) {
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        background = system.color(QPalette::ToolTipBase);
    } else if (state == QStringLiteral("left")) {
        // The focus has to arrive before it can leave. Waiting for it here makes sure that both
        // events happen, since the white ground is expected after the focus has gone.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        entry->FreqEdit->setFocus();
        QTRY_VERIFY(entry->FreqEdit->hasFocus());
        background = Qt::white;
    }

    // The box or circle stands out from the cell, checked or not.
    const QImage picture = Picture(box);
    QString fault = Unreadable(picture, picture.rect(), background);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Inside it, the mark stands out from the indicator's own colour.
    const QRect inside = Drawn(picture, background).adjusted(3, 3, -3, -3);
    // An empty rectangle here would leave MostFrequent with nothing to count.
    QVERIFY(inside.isValid());
    // The ground is taken from the same area, so the background check agrees with itself and the
    // result depends on the contrast alone.
    fault = Unreadable(picture, inside, MostFrequent(picture, inside));
    // The two must agree: a checked box needs a visible mark, and an unchecked one must have none.
    // In the second case the fault text is empty, so the message names the unexpected mark
    // instead.
    QVERIFY2(fault.isEmpty() == checked,
             qPrintable(fault.isEmpty() ? QStringLiteral("a mark") : fault));
}

void TestDarkPalette::bankList_captionsStandOutFromTheirBands()
{
    TPageWindow window;
    TBankFrame* frame = window.Frame();
    AddRows(frame);
    QVERIFY(window.ShowActive());
    QTRY_VERIFY(frame->EntryOfRow(0)->FreqEdit->isVisible());
    // The three rows are brought into three states: row 0 stays plain, row 1 is unread and row 2
    // is the current item, each with a band of its own.
    frame->EntryOfRow(1)->Unread = true;
    frame->BankList->setCurrentItem(frame->BankList->topLevelItem(2));
    const QPalette list = frame->BankList->palette();
    const std::pair<int, QColor> bands[] = {
        {0, list.color(QPalette::Light)},
        {1, QColor(255, 200, 200)},
        {2, list.color(QPalette::Highlight)},
    };

    // visualRect() answers in the viewport's coordinates, so the picture is taken of the viewport
    // and not of the whole list with its header and frame.
    const QImage picture = Picture(frame->BankList->viewport());
    for (const auto& [row, band] : bands) {
        const QRect cell = frame->BankList->visualRect(
            frame->BankList->indexFromItem(frame->BankList->topLevelItem(row), 0));
        // The caption's cell, short of the editors, which begin two pixels inside it.
        const QString fault = Unreadable(picture, cell.adjusted(1, 1, -4, -1), band);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("row %1: %2").arg(row).arg(fault)));
    }
}

void TestDarkPalette::lcdLines_blackOnTheAmberPanel()
{
    // Declared before the form, the data folder outlives it.
    const TTestDataFolder dataFolder;
    TMainForm form;
    form.resize(715, 558);
    form.LCDText1->setText(QStringLiteral("146.5200 FM"));
    form.LCDText2->setText(QStringLiteral("Tower North"));

    const QImage panel = Picture(form.LCDPanel);
    for (QLabel* line : {form.LCDText1, form.LCDText2}) {
        // A label's geometry is relative to its parent, which is why the picture shows the panel
        // and not the form.
        const QString fault = Unreadable(panel, line->geometry(), QColor(255, 176, 0));
        QVERIFY2(fault.isEmpty(), qPrintable(line->objectName() + QStringLiteral(": ") + fault));
    }
}

void TestDarkPalette::lcdDisplay_indicatorsOnBlackOnAmber_offNotDrawn()
{
    TMainForm form;
    form.resize(715, 558);
    TLCD lcd;
    // Five flags are switched on, which is the number that IndicatorsOn() must report further
    // down.
    lcd.P = lcd.SCAN = lcd.CTCSS = lcd.LOUT = lcd.DATA = true;
    lcd.BNK = "C";
    lcd.CHN = "123";
    lcd.FRQ = "155.0100";
    lcd.CTC = "136.5";
    lcd.BAR = "5";
    form.LcdDisplay->Show(lcd);
    const QColor amber(255, 176, 0);

    const QImage panel = Picture(form.LCDPanel);
    // The places are in the display's own coordinates, while the picture begins at the panel's
    // corner; adding the display's position converts one to the other.
    const QPoint origin = form.LcdDisplay->pos();
    const QStringList on = form.LcdDisplay->IndicatorsOn();
    QCOMPARE(on.size(), 5);
    for (int i = 0; i < TLcdDisplay::IndicatorCount; ++i) {
        const QString label = TLcdDisplay::IndicatorLabels().at(i);
        const QRect place = form.LcdDisplay->IndicatorPlace(i).translated(origin);
        // A place outside the picture would make the pixel reads below meaningless.
        QVERIFY(panel.rect().contains(place));
        if (on.contains(label)) {
            const QString fault = Unreadable(panel, place, amber);
            QVERIFY2(fault.isEmpty(), qPrintable(label + QStringLiteral(": ") + fault));
            continue;
        }
        // An indicator that is off must leave no trace, so each pixel has to be exactly amber; a
        // faint ghost of the label would fail.
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                QVERIFY2(panel.pixelColor(x, y) == amber,
                         qPrintable(label + QStringLiteral(" is off but drawn")));
            }
        }
    }
    using TField = TLcdDisplay::TField;
    // The fields listed here are the five given a text above. One left blank would have no strokes
    // and count as unreadable.
    for (TField field :
         {TField::Bank, TField::Channel, TField::Frequency, TField::Tone, TField::Bar}) {
        const QRect place = form.LcdDisplay->FieldPlace(field).translated(origin);
        const QString fault = Unreadable(panel, place, amber);
        QVERIFY2(fault.isEmpty(),
                 qPrintable(form.LcdDisplay->FieldText(field) + QStringLiteral(": ") + fault));
    }
    // The design's two lines stay where they are, below it.
    QVERIFY(form.LcdDisplay->geometry().bottom() < form.LCDText1->geometry().top());
}

void TestDarkPalette::signalGauge_digitsStandOutOnWhiteAndOnTheBar()
{
    TSignalGauge gauge;
    gauge.setOrientation(Qt::Vertical);
    gauge.setRange(0, 255);
    gauge.setFormat(QStringLiteral("%p%"));
    gauge.setTextVisible(true);
    gauge.resize(28, 449);
    // The area is centred on the height: 449 / 2 - 10 = 214, so it covers the rows 214 to 233,
    // with two pixels left out on either side. The percentage is expected there.
    const QRect digits(2, 449 / 2 - 10, 24, 20);

    // At 0 the bar is empty and the digits lie on the white ground. At 255, the top of the range,
    // the bar has passed behind them and their ground is the highlight colour.
    gauge.setValue(0);
    QString fault = Unreadable(Picture(&gauge), digits, Qt::white);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    gauge.setValue(255);
    fault = Unreadable(Picture(&gauge), digits, QApplication::palette().color(QPalette::Highlight));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestDarkPalette::commandLog_redAndBlackLinesOnWhite()
{
    TDebugFrame frame;
    frame.resize(588, 389);
    frame.LogLine("SI BC780XLT,1.00,2.00", QColor(0, 0, 0), {});
    // Red is the harder case on white, with a contrast of 1.05 / 0.2626, about 4.0, against 21 for
    // black.
    frame.LogLine("VR", QColor(255, 0, 0), TFontStyle::fsBold);

    QTextEdit* log = frame.CommLogMemo;
    const QImage picture = Picture(log->viewport());
    for (int line = 0; line < 2; ++line) {
        const QRect caret = log->cursorRect(QTextCursor(log->document()->findBlockByNumber(line)));
        // The caret gives the top and height of the line. Taking the full width of the viewport
        // keeps white the most frequent colour even beside bold text.
        const QRect area(0, caret.top(), log->viewport()->width(), caret.height());
        const QString fault = Unreadable(picture, area, Qt::white);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(line).arg(fault)));
    }
}

void TestDarkPalette::heardChart_barsAndHoursStandOutOnTheDarkBase()
{
    THeardChartView chart;
    chart.resize(600, 120);
    THeardChart hours;
    hours.FirstHour = QDateTime(QDate(2024, 5, 1), QTime(0, 0)).toMSecsSinceEpoch();
    hours.Cells.resize(24);
    // The two bars differ in height, and the one with 4 hits is the tallest. Its cell is checked
    // at the centre, away from the edges.
    hours.Cells[3].Hits = 4;
    hours.Cells[10].Hits = 1;
    chart.SetChart(hours);
    const QImage picture = Picture(&chart);
    const QPalette colours = QApplication::palette();
    const QColor base = colours.color(QPalette::Base);
    const QColor bar = colours.color(QPalette::Highlight);
    // The tallest bar is drawn in the highlight, which stands out from the base.
    QCOMPARE(picture.pixelColor(chart.CellRect(3).center()), bar);
    // The highlight (42, 130, 218) on the base (28, 28, 30) comes to about 4.3, so this palette
    // passes with some room above 3.0.
    QVERIFY(Contrast(bar, base) >= ReadableContrast);
    // The hours written under the bars.
    const QRect plot = chart.CellRect(0).united(chart.CellRect(23));
    // The strip starts two pixels below the bars and stops one short of the chart's last row: with
    // a height of 120 it ends at row 118. Bars and border stay out of the count.
    const QRect labels(plot.left(), plot.bottom() + 2, plot.width(),
                       chart.height() - plot.bottom() - 3);
    const QString fault = Unreadable(picture, labels, base);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(TestDarkPalette)
#include "tst_darkpalette.moc"
