// The icon: the committed PNGs are what the SVG renders to at their size, and the program's
// resources hold them for the window icon of an uninstalled program.

#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Outside any namespace, where Q_INIT_RESOURCE must be.
static void RegisterResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// QUILLFERN_SOURCE_DIR is a string literal that the preprocessor joins to "/resources", so the
// committed files are found whatever folder the test is started in.
const QString Resources = QStringLiteral(QUILLFERN_SOURCE_DIR "/resources");

QImage Pixels(const QString& path)
{
    // QImage's == takes images of different formats as unequal, and a PNG loads in whatever format
    // it was saved in, so both sides of a comparison are first brought to one. A file that does
    // not load gives a null image of size 0 x 0.
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestIcon : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterResources(); }
    void committedPng_isTheSvgRendered_data();
    void committedPng_isTheSvgRendered();
    void resources_holdBothSizes_forTheWindowIcon();
};

void TestIcon::committedPng_isTheSvgRendered_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("48 px") << 48;
    QTest::newRow("256 px") << 256;
}

void TestIcon::committedPng_isTheSvgRendered()
{
    QFETCH(int, size);
    const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    QVERIFY2(!renderer.isEmpty(), "rsvg-convert is missing (Debian package librsvg2-bin)");
    // The render goes to a folder that is removed with this object, so the committed icon is only
    // read.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString rendered = scratch.filePath(QStringLiteral("icon.png"));
    const QString svg = Resources + QStringLiteral("/quillfern.svg");
    const QString committed = Resources + QStringLiteral("/quillfern-%1.png").arg(size);
    const QStringList arguments{QStringLiteral("-w"),
                                QString::number(size),
                                QStringLiteral("-h"),
                                QString::number(size),
                                svg,
                                QStringLiteral("-o"),
                                rendered};
    QCOMPARE(QProcess::execute(renderer, arguments), 0);

    const QImage fresh = Pixels(rendered);
    // The size comes before the pixels: two null images would compare equal, so a fresh image that
    // failed to load has to stop the test here.
    QCOMPARE(fresh.size(), QSize(size, size));
    // Both %1 become the committed path, and %2 the first five arguments, such as "-w 48 -h 48"
    // and the SVG's path. The scratch output path is left out, so the command printed writes
    // straight to the committed file.
    const QString remake = QStringLiteral("%1 is not the SVG rendered; remake it with: "
                                          "rsvg-convert %2 -o %1")
                               .arg(committed, arguments.mid(0, 5).join(QLatin1Char(' ')));
    QVERIFY2(Pixels(committed) == fresh, qPrintable(remake));
}

void TestIcon::resources_holdBothSizes_forTheWindowIcon()
{
    QIcon icon;
    for (const int size : {48, 256}) {
        const QString resource = QStringLiteral(":/quillfern-%1.png").arg(size);
        QCOMPARE(Pixels(resource),
                 Pixels(Resources + QStringLiteral("/quillfern-%1.png").arg(size)));
        icon.addFile(resource);
    }
    // addFile() is given no size, so these come from the images themselves, in the order the loop
    // added them.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(48, 48), QSize(256, 256)}));
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
