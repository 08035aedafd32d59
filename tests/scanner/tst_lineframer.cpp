// The line framing: received pieces cut anywhere become the scanner's lines in stream order, and a
// line without end is dropped at its bound, with the framer's memory held to that bound.

#include "scanner/LineFramer.h"

#include <QTest>

using Pieces = QList<QByteArray>;
using Lines = QList<QByteArray>;

namespace {

// Taken from the framer itself, so the rows at the limit follow when the limit changes.
constexpr qsizetype Bound = TLineFramer::DefaultMaxLineLength;

QByteArray Run(qsizetype length, char c)
{
    return QByteArray(length, c);
}

} // namespace

// The same stream must give the same lines however it is cut, so most rows differ only in where
// the pieces end.
class TestLineFramer : public QObject {
    Q_OBJECT

private slots:
    void pieces_giveLinesInStreamOrder_data();
    void pieces_giveLinesInStreamOrder();
    void streamWithoutCarriageReturn_staysWithinTheBound();
    void clear_forgetsTheUnfinishedLineAndKeepsTheCount_data();
    void clear_forgetsTheUnfinishedLineAndKeepsTheCount();
};

void TestLineFramer::pieces_giveLinesInStreamOrder_data()
{
    QTest::addColumn<Pieces>("pieces");
    QTest::addColumn<Lines>("lines");
    // What is still waiting for its carriage return after the last piece; a dropped line leaves
    // nothing here.
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<quint64>("dropped");

    const QByteArray si("SI BC780XLT,105,200\r");
    QTest::newRow("one line whole") << Pieces{si} << Lines{si} << QByteArray() << quint64(0);
    // A line comes out only with its carriage return, which stays part of it.
    QTest::newRow("cut anywhere") << Pieces{"S", "I BC7", "80XLT,105,20", "0", "\r"} << Lines{si}
                                  << QByteArray() << quint64(0);
    QTest::newRow("cut before the carriage return")
        << Pieces{"VR1.07", "\r"} << Lines{"VR1.07\r"} << QByteArray() << quint64(0);
    QTest::newRow("cut after the carriage return")
        << Pieces{"VR1.07\rS", "159"} << Lines{"VR1.07\r"} << QByteArray("S159") << quint64(0);
    QTest::newRow("several lines in one piece")
        << Pieces{"S159 F01277500\r-\rSB ACD\rP"} << Lines{"S159 F01277500\r", "-\r", "SB ACD\r"}
        << QByteArray("P") << quint64(0);
    QTest::newRow("lines spread over pieces")
        << Pieces{"BANK +\rSC", "AN -\rCHN [", "001]\r"}
        << Lines{"BANK +\r", "SCAN -\r", "CHN [001]\r"} << QByteArray() << quint64(0);
    QTest::newRow("bare carriage return")
        << Pieces{"\r"} << Lines{"\r"} << QByteArray() << quint64(0);
    QTest::newRow("carriage returns in a row")
        << Pieces{"\r\r", "\r"} << Lines{"\r", "\r", "\r"} << QByteArray() << quint64(0);
    // Only the carriage return ends a line, so the line feed of a CR LF pair opens the next one.
    QTest::newRow("line feed belongs to the next line")
        << Pieces{"OK\r\nSB A\r\n"} << Lines{"OK\r", "\nSB A\r"} << QByteArray("\n") << quint64(0);
    QTest::newRow("line feed alone ends nothing")
        << Pieces{"SB A\n", "SB B\n"} << Lines{} << QByteArray("SB A\nSB B\n") << quint64(0);
    QTest::newRow("empty pieces") << Pieces{"", "+", "", "\r", ""} << Lines{"+\r"} << QByteArray()
                                  << quint64(0);
    // The lengths are given because a plain C string would end at the zero byte. Four of the five
    // bytes form the line and the fifth stays pending.
    QTest::newRow("NUL, DEL and high bytes are ordinary")
        << Pieces{QByteArray("\0\x7f\xff\r\xe9", 5)} << Lines{QByteArray("\0\x7f\xff\r", 4)}
        << QByteArray("\xe9") << quint64(0);

    // The bound counts the bytes before the carriage return, so the finished line may be one byte
    // longer than the bound.
    QTest::newRow("line of exactly the bound")
        << Pieces{Run(Bound, 'x') + '\r'} << Lines{Run(Bound, 'x') + '\r'} << QByteArray()
        << quint64(0);
    QTest::newRow("line of exactly the bound in pieces")
        << Pieces{Run(Bound - 1, 'x'), "x", "\r"} << Lines{Run(Bound, 'x') + '\r'} << QByteArray()
        << quint64(0);
    // A full line is kept, since the next byte may still be its carriage return.
    QTest::newRow("bound reached, no carriage return yet")
        << Pieces{Run(Bound, 'x')} << Lines{} << Run(Bound, 'x') << quint64(0);
    QTest::newRow("one byte more is dropped, the next line kept")
        << Pieces{Run(Bound + 1, 'x') + "\rOK\r"} << Lines{"OK\r"} << QByteArray() << quint64(1);
    // The "y" exceeds the bound and drops the line, and "tail" is swallowed with it. The first
    // carriage return ends the dropped line, so the "+" behind it begins a new one.
    QTest::newRow("bytes after the cut belong to the dropped line")
        << Pieces{Run(Bound, 'x'), "y", "tail", "\r+", "\r"} << Lines{"+\r"} << QByteArray()
        << quint64(1);
    // The drop is counted when the bound is passed, not when the carriage return comes.
    QTest::newRow("a dropped line still running")
        << Pieces{"-\r", Run(Bound, 'x'), "yz"} << Lines{"-\r"} << QByteArray() << quint64(1);
    QTest::newRow("lines on both sides of a dropped line")
        << Pieces{"SG\r" + Run(3 * Bound, 'x') + "\rSB A\r"} << Lines{"SG\r", "SB A\r"}
        << QByteArray() << quint64(1);
    // The y and z bytes form one long line, as no carriage return parts them, so the count is 2.
    // The last carriage return stands alone and gives an empty line.
    QTest::newRow("each dropped line counts once")
        << Pieces{Run(Bound + 1, 'x') + '\r', Run(5 * Bound, 'y'), Run(Bound, 'z') + "\r\r"}
        << Lines{"\r"} << QByteArray() << quint64(2);
}

void TestLineFramer::pieces_giveLinesInStreamOrder()
{
    QFETCH(Pieces, pieces);
    QFETCH(Lines, lines);
    QFETCH(QByteArray, pending);
    QFETCH(quint64, dropped);

    TLineFramer framer;
    Lines given;
    // One framer takes all the pieces in turn, as the unfinished line has to live on between
    // calls.
    for (const QByteArray& piece : std::as_const(pieces)) {
        given += framer.Absorb(piece);
    }
    QCOMPARE(given, lines);
    QCOMPARE(framer.Pending(), pending);
    QCOMPARE(framer.DroppedLines(), dropped);
}

void TestLineFramer::streamWithoutCarriageReturn_staysWithinTheBound()
{
    // 16 MiB without a carriage return, in pieces of a size that never divides the bound.
    TLineFramer framer;
    const QByteArray piece = Run(1000, 'x');
    qsizetype mostKept = 0;
    // 16777216 / 1000 gives 16777 whole pieces.
    for (int i = 0; i < 16 * 1024 * 1024 / piece.size(); ++i) {
        QVERIFY(framer.Absorb(piece).isEmpty());
        QVERIFY(framer.Pending().size() <= Bound);
        // The capacity is what the buffer really occupies; the size alone would hide memory that
        // was reserved and never given back.
        mostKept = std::max(mostKept, framer.Pending().capacity());
    }
    // Twice the bound leaves room for a buffer that reserves more than it holds.
    QVERIFY2(mostKept <= 2 * Bound, qPrintable(QString::number(mostKept)));
    QCOMPARE(framer.DroppedLines(), quint64(1));

    // The first carriage return only ends the dropped line and gives nothing; the text after it is
    // a normal line again.
    QCOMPARE(framer.Absorb("\rSB A\r"), Lines{"SB A\r"});
    QCOMPARE(framer.DroppedLines(), quint64(1));
}

void TestLineFramer::clear_forgetsTheUnfinishedLineAndKeepsTheCount_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<quint64>("dropped");
    QTest::newRow("partial line") << QByteArray("S159 F012") << QByteArray("SB A\r")
                                  << Lines{"SB A\r"} << quint64(0);
    // Complete lines were handed out before Clear(). The lone carriage return then gives an empty
    // line, not the end of "TA C 0".
    QTest::newRow("partial line after complete ones")
        << QByteArray("+\r-\rTA C 0") << QByteArray("\r") << Lines{"+\r", "-\r", "\r"}
        << quint64(0);
    // Clear() also ends the skipping: otherwise "OK" would be swallowed as the rest of the long
    // line.
    QTest::newRow("dropped line still running")
        << Run(Bound + 10, 'x') << QByteArray("OK\r") << Lines{"OK\r"} << quint64(1);
}

void TestLineFramer::clear_forgetsTheUnfinishedLineAndKeepsTheCount()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(Lines, lines);
    QFETCH(quint64, dropped);

    TLineFramer framer;
    Lines given = framer.Absorb(before);
    // Called between the two pieces, where a line is unfinished or being skipped.
    framer.Clear();
    QCOMPARE(framer.Pending(), QByteArray());
    given += framer.Absorb(after);
    QCOMPARE(given, lines);
    QCOMPARE(framer.Pending(), QByteArray());
    // The count of dropped lines covers the framer's whole life, so Clear() must not reset it.
    QCOMPARE(framer.DroppedLines(), dropped);
}

QTEST_GUILESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
