// The folders' boundaries, read from the sources: scanner/ and sim/ include only their own
// headers and share none, station/ uses scanner/ and nothing above it, none of the three reaches
// for Qt Gui or Qt Widgets, audio/ uses station/ and scanner/ and never Qt Widgets (Qt
// Multimedia brings Qt Gui with it), and no page under ui/ holds a command of the scanner's
// protocol (the link owns every command string).

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Sorting makes the order, and with it the first breach reported, the same on every file system,
// as QDirIterator promises no order. A folder that does not exist gives an empty list.
QStringList SourceFiles(const QString& folder)
{
    QStringList files;
    QDirIterator it(QStringLiteral(QUILLFERN_SOURCE_DIR "/") + folder,
                    {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

// A file that cannot be opened reads as empty text, in which the helpers below find no include and
// no literal.
QString Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The project's own includes ("folder/file.h") of a source text. (No raw strings with quotes in
// this file: moc reads them as ordinary ones and then finds no class.)
QStringList ProjectIncludes(const QString& source)
{
    // MultilineOption lets ^ match at the start of each line, not just of the text. Blanks around
    // the # are allowed, and the capture is the path without its quotes: # include
    // "scanner/ComPort.h" gives scanner/ComPort.h. An include in angle brackets does not match.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = include.globalMatch(source); it.hasNext();) {
        found << it.next().captured(1);
    }
    return found;
}

// The string literals of a source text, comments and character literals passed over.
QStringList StringLiterals(const QString& source)
{
    constexpr char16_t quote = 0x22;
    constexpr char16_t apostrophe = 0x27;
    constexpr char16_t backslash = 0x5c;
    constexpr char16_t slash = 0x2f;
    constexpr char16_t star = 0x2a;
    constexpr char16_t newline = 0x0a;
    QStringList literals;
    const qsizetype size = source.size();
    // One pass over the text. Each branch leaves i on the last character it used up (the newline,
    // the slash that closes a comment, the closing quote), and the loop's ++i then steps past it.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = source.at(i).unicode();
        const char16_t next = i + 1 < size ? source.at(i + 1).unicode() : 0;
        if (c == slash && next == slash) {
            // A comment on the last line, with no newline after it, gives -1 here, which the check
            // at the end of the loop body takes as the end of the text.
            i = source.indexOf(QChar(newline), i);
        } else if (c == slash && next == star) {
            // The search starts behind the opening two characters, so their star cannot also serve
            // as the star of the closing pair. The index found is that of the closing star; the
            // next line moves it to the slash, or keeps the -1 of a comment that is never closed.
            i = source.indexOf(QString(QChar(star)) + QChar(slash), i + 2);
            i = i < 0 ? i : i + 1;
        } else if (c == quote || c == apostrophe) {
            QString text;
            // A literal ends only at the kind of quote that opened it, so an apostrophe inside a
            // string is plain text. It also ends at a newline, so a quote without a partner
            // reaches no further than its own line.
            for (++i; i < size && source.at(i) != c && source.at(i) != newline; ++i) {
                // The backslash is added here and the character behind it by the line below, so an
                // escaped quote never meets the loop's end condition. Escapes stay as they are
                // written: the text holds \" as two characters.
                if (source.at(i) == backslash && i + 1 < size) {
                    text += source.at(i++);
                }
                text += source.at(i);
            }
            // Character literals are walked through like strings, so that a double quote between
            // apostrophes does not open a string, but they are not collected.
            if (c == quote) {
                literals << text;
            }
        }
        // Without this break the loop's ++i would turn -1 into 0 and read the text from its start
        // again, without end.
        if (i < 0) {
            break;
        }
    }
    return literals;
}

// String literals of a source text that are commands of the scanner's protocol: a bare
// command, or a command's prefix with what follows it ("MA" and a number, "PC " and a letter).
QStringList CommandLiterals(const QString& source)
{
    // Anchored at both ends, so the whole literal has to be a command. "MA" and "MA123" match
    // while "MAIN" does not, as only digits may follow MA; "PC " matches because its letter is
    // optional, and "TA C 005" by the last alternative.
    static const QRegularExpression command(QStringLiteral(
        R"(^(?:SI|VR|SG|SQ|LCD|MA\d*|SB|SB [A-J]*|PC [A-J]?|BA C \d*|TA [BC] \w*)$)"));
    QStringList found;
    for (const QString& text : StringLiterals(source)) {
        if (command.match(text).hasMatch()) {
            found << text;
        }
    }
    return found;
}

// The Qt headers (<QWidget>, <QtGui/QColor>) that a source text includes.
QStringList QtIncludes(const QString& source)
{
    // The module prefix is optional and stays in the capture: <QWidget> gives QWidget,
    // <QtGui/QColor> gives QtGui/QColor. Standard headers such as <algorithm> do not begin with Q
    // and are passed over.
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s*<((?:Qt\\w+/)?Q\\w+)>"),
        QRegularExpression::MultilineOption);
    QStringList found;
    for (auto it = include.globalMatch(source); it.hasNext();) {
        found << it.next().captured(1);
    }
    return found;
}

// The Qt module whose header folder holds the header, or empty when none of the window modules
// does.
QString WindowModuleOf(const QString& header)
{
    // The answer comes from the header folders of the Qt installation, not from a list of names
    // kept here, so those headers must be present where the test runs.
    const QString headers = QLibraryInfo::path(QLibraryInfo::HeadersPath);
    // Drops a module prefix, so QtGui/QColor and QColor are looked up alike.
    const QString name = QFileInfo(header).fileName();
    for (const QString& module : {QStringLiteral("QtGui"), QStringLiteral("QtWidgets")}) {
        if (QFileInfo::exists(headers + QLatin1Char('/') + module + QLatin1Char('/') + name)) {
            return module;
        }
    }
    return {};
}

QString Relative(const QString& path)
{
    return QDir(QStringLiteral(QUILLFERN_SOURCE_DIR)).relativeFilePath(path);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with _data first to
// fill its table. The sources are read while the test runs, and only the includes written in them
// count, not what those headers include in turn. commandLiterals and windowModules_detected try
// the helpers on known texts, since the folder tests would pass without a word if a helper found
// nothing.
class TestBoundaries : public QObject {
    Q_OBJECT

private slots:
    void commandLiterals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("commands");
        // The source is C++ text inside a C++ literal, so its quotes are escaped; the helper sees
        // Query(QByteArray("PC ") + letter). The blank at the end belongs to the command found.
        QTest::newRow("priority") << QStringLiteral("Query(QByteArray(\"PC \") + letter)")
                                  << QStringList{QStringLiteral("PC ")};
        QTest::newRow("tune") << QStringLiteral("link->Query(\"MA\" + number, false);")
                              << QStringList{QStringLiteral("MA")};
        QTest::newRow("numbered") << QStringLiteral("Send(\"MA123\"); Send(\"TA C 005\");")
                                  << QStringList{QStringLiteral("MA123"),
                                                 QStringLiteral("TA C 005")};
        // "Bank SI" holds a command as one of its words, but only a literal that is a command from
        // end to end counts.
        QTest::newRow("words") << QStringLiteral("Label(\"Simulator\"); Tab(\"Bank SI\");")
                               << QStringList{};
        // Near misses: each begins with the letters of a command and goes on in a way the pattern
        // does not allow, such as the hyphen in "SB-2".
        QTest::newRow("texts") << QStringLiteral(
                                      "Show(\"SIGNAL\", \"MAIN\", \"LCD Screen\", \"SB-2\");")
                               << QStringList{};
        // Written with # for / here, so that no comment opens in this file.
        QTest::newRow("comments") << QStringLiteral(
                                         "## as the \"SG\" reply gives it\n#* \"MA\" *# x();")
                                         .replace(u'#', u'/')
                                  << QStringList{};
        // The first literal has to be read as one text with its inner quotes, which fits no
        // command, and the scan has to be back in step to find "SQ" behind it.
        QTest::newRow("escaped quote") << QStringLiteral("Say(\"a \\\"b\\\" c\"); Send(\"SQ\");")
                                       << QStringList{QStringLiteral("SQ")};
    }
    void commandLiterals()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, commands);
        QCOMPARE(CommandLiterals(source), commands);
    }

    void scannerAndSim_includeOnlyTheirOwnFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("scanner") << QStringLiteral("scanner");
        QTest::newRow("sim") << QStringLiteral("sim");
    }
    void scannerAndSim_includeOnlyTheirOwnFolder()
    {
        QFETCH(QString, folder);
        const QStringList files = SourceFiles(folder);
        // A loop over no files would pass, so a renamed or misspelt folder has to fail here.
        QVERIFY(!files.isEmpty());
        for (const QString& file : files) {
            for (const QString& include : ProjectIncludes(Read(file))) {
                // An include without a folder counts as the file's own neighbour. The slash added
                // to the folder matters: for "sim" it accepts sim/SimScanner.h but would turn down
                // a folder whose name merely begins with sim.
                const bool own = !include.contains(QLatin1Char('/')) ||
                                 include.startsWith(folder + QLatin1Char('/'));
                QVERIFY2(own, qPrintable(Relative(file) + QStringLiteral(" includes ") + include));
            }
        }
    }

    void scannerAndSim_shareNoHeader()
    {
        const auto included = [](const QString& folder) {
            QSet<QString> headers;
            for (const QString& file : SourceFiles(folder)) {
                for (const QString& include : ProjectIncludes(Read(file))) {
                    // Only the file name is kept, so a header counts as the same whether it is
                    // included with its folder or without. Two different headers of one name in
                    // the two folders therefore count as shared too.
                    headers.insert(QFileInfo(include).fileName());
                }
            }
            return headers;
        };
        const QSet<QString> shared =
            included(QStringLiteral("scanner")).intersect(included(QStringLiteral("sim")));
        QVERIFY2(shared.isEmpty(), qPrintable(QStringList(shared.values()).join(u' ')));
    }

    void libraries_useOnlyThemselvesAndTheLayersBelow_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("allowed");
        // The layers from the bottom up are scanner, station, audio. A row allows its own folder
        // and those below it, so station including something from audio/ fails.
        QTest::newRow("station") << QStringLiteral("station")
                                 << QStringList{QStringLiteral("station/"),
                                                QStringLiteral("scanner/")};
        QTest::newRow("audio") << QStringLiteral("audio")
                               << QStringList{QStringLiteral("audio/"), QStringLiteral("station/"),
                                              QStringLiteral("scanner/")};
    }
    void libraries_useOnlyThemselvesAndTheLayersBelow()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, allowed);
        const QStringList files = SourceFiles(folder);
        QVERIFY(!files.isEmpty());
        for (const QString& file : files) {
            for (const QString& include : ProjectIncludes(Read(file))) {
                // The same rule as for scanner and sim, with a list of prefixes in place of one: a
                // name without a folder passes, any other has to begin with one of the allowed
                // layers.
                const bool below =
                    !include.contains(QLatin1Char('/')) ||
                    std::any_of(allowed.begin(), allowed.end(),
                                [&](const QString& layer) { return include.startsWith(layer); });
                QVERIFY2(below,
                         qPrintable(Relative(file) + QStringLiteral(" includes ") + include));
            }
        }
    }

    void windowModules_detected()
    {
        QCOMPARE(WindowModuleOf(QStringLiteral("QWidget")), QStringLiteral("QtWidgets"));
        QCOMPARE(WindowModuleOf(QStringLiteral("QtGui/QColor")), QStringLiteral("QtGui"));
        // QObject belongs to QtCore, which is not among the modules looked through, so the answer
        // is empty.
        QCOMPARE(WindowModuleOf(QStringLiteral("QObject")), QString());
        QCOMPARE(QtIncludes(QStringLiteral("#include <QColor>\n # include <QtCore/QList>\n")),
                 (QStringList{QStringLiteral("QColor"), QStringLiteral("QtCore/QList")}));
    }

    void layersBelowTheWindow_includeNoWindowModule_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("allowed");
        // An empty list allows no window module at all.
        QTest::newRow("scanner") << QStringLiteral("scanner") << QStringList{};
        QTest::newRow("sim") << QStringLiteral("sim") << QStringList{};
        QTest::newRow("station") << QStringLiteral("station") << QStringList{};
        QTest::newRow("audio") << QStringLiteral("audio") << QStringList{QStringLiteral("QtGui")};
    }
    void layersBelowTheWindow_includeNoWindowModule()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, allowed);
        for (const QString& file : SourceFiles(folder)) {
            for (const QString& header : QtIncludes(Read(file))) {
                const QString module = WindowModuleOf(header);
                // An empty module means that neither QtGui nor QtWidgets has the header, which is
                // how the headers of QtCore and other modules pass in every row.
                QVERIFY2(module.isEmpty() || allowed.contains(module),
                         qPrintable(Relative(file) + QStringLiteral(" includes <") + header +
                                    QStringLiteral("> of ") + module));
            }
        }
    }

    void uiFiles_holdNoCommandString()
    {
        const QStringList files = SourceFiles(QStringLiteral("ui"));
        QVERIFY(!files.isEmpty());
        for (const QString& file : files) {
            // Literals are compared whole, so a page may show a text that contains a command's
            // letters; only a literal that could be sent as it stands, or with a number or letter
            // added, is reported.
            const QStringList commands = CommandLiterals(Read(file));
            QVERIFY2(commands.isEmpty(),
                     qPrintable(Relative(file) + QStringLiteral(": ") + commands.join(u' ')));
        }
    }
};

QTEST_GUILESS_MAIN(TestBoundaries)
#include "tst_boundaries.moc"
