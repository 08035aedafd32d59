// The banner's JPEG decoder (libjpeg): size and colours of what it decodes, and damaged files that
// must give a null picture without ending the program.

#include "ui/main/Banner.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QTest>

namespace {

// The quality of 95 keeps the compression loss small, so that Near can compare decoded pixels with
// the colours that were painted.
QByteArray AsJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// Red above, blue below, in an odd size so that no row or column padding can hide.
QImage TwoColours(QImage::Format format)
{
    QImage image(37, 53, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 37, 26, QColor(220, 20, 20));
    // The lower band starts where the upper one ends, and 26 + 27 rows fill all 53, so no pixel is
    // left unpainted.
    painter.fillRect(0, 26, 37, 27, QColor(20, 20, 220));
    painter.end();
    return image.convertToFormat(format);
}

// JPEG is lossy, so each channel may be off by up to 24: a red of 220 passes from 196 to 244.
bool Near(QColor actual, QColor expected)
{
    constexpr int tolerance = 24;
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

class TestBanner : public QObject {
    Q_OBJECT

private slots:
    void colourJpeg_decodesAtItsSizeAndColours();
    void greyJpeg_decodesAsGreyPicture();
    void damagedJpeg_givesNullPicture_data();
    void damagedJpeg_givesNullPicture();
    void bannerResource_isUprightPictureOfItsFileSize();
};

void TestBanner::colourJpeg_decodesAtItsSizeAndColours()
{
    const QImage decoded = DecodeJpeg(AsJpeg(TwoColours(QImage::Format_RGB32)));
    QCOMPARE(decoded.size(), QSize(37, 53));
    // The samples stay several rows away from the border at row 26, where compression blends the
    // two colours. Columns 0 and 36 and row 52 are the picture's edges, where a wrong line length
    // would show.
    QVERIFY(Near(decoded.pixelColor(18, 5), QColor(220, 20, 20)));
    QVERIFY(Near(decoded.pixelColor(36, 20), QColor(220, 20, 20)));
    QVERIFY(Near(decoded.pixelColor(0, 35), QColor(20, 20, 220)));
    QVERIFY(Near(decoded.pixelColor(36, 52), QColor(20, 20, 220)));
}

void TestBanner::greyJpeg_decodesAsGreyPicture()
{
    const QImage grey = TwoColours(QImage::Format_Grayscale8);
    const QImage decoded = DecodeJpeg(AsJpeg(grey));
    QCOMPARE(decoded.size(), grey.size());
    // The expected shades are read from the converted picture, as the conversion decides which
    // grey each colour becomes.
    QVERIFY(Near(decoded.pixelColor(18, 5), grey.pixelColor(18, 5)));
    QVERIFY(Near(decoded.pixelColor(18, 45), grey.pixelColor(18, 45)));
}

void TestBanner::damagedJpeg_givesNullPicture_data()
{
    const QByteArray good = AsJpeg(TwoColours(QImage::Format_RGB32));
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a JPEG") << QByteArray("GIF89a this is no JPEG at all");
    QTest::newRow("cut inside the header") << good.left(40);
    // The changing colours compress badly, so the file is far longer than 400 bytes and the cut
    // below falls in the picture data, after intact headers.
    QImage large(240, 240, QImage::Format_RGB32);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 0; x < large.width(); ++x) {
            large.setPixelColor(x, y, QColor(x, y, (x * y) % 256));
        }
    }
    const QByteArray picture = AsJpeg(large);
    QTest::newRow("cut inside the picture data") << picture.left(picture.size() - 400);
    QByteArray scrambled = good;
    // In JPEG data a 0xff byte introduces a marker. Every seventh byte from a third of the way in
    // becomes one, while the last two bytes, the end marker, stay whole.
    for (qsizetype i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7) {
        scrambled[i] = char(0xff);
    }
    QTest::newRow("markers scattered through the data") << scrambled;
}

void TestBanner::damagedJpeg_givesNullPicture()
{
    QFETCH(QByteArray, data);
    // Reaching this check counts too: libjpeg's default error handler exits the process.
    QVERIFY(DecodeJpeg(data).isNull());
}

void TestBanner::bannerResource_isUprightPictureOfItsFileSize()
{
    const QImage banner = BannerPicture();
    QVERIFY(!banner.isNull());
    // QImageReader takes the size from the file itself, so the expected value follows the resource
    // when the picture is replaced.
    QCOMPARE(banner.size(), QImageReader(QStringLiteral(":/banner.jpg")).size());
    QVERIFY(banner.height() > 4 * banner.width());
}

QTEST_MAIN(TestBanner)
#include "tst_banner.moc"
