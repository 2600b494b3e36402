/*
 * Checks the conversion between twips and pixels and the builders that make and place controls.
 * The conversion and the plain builders are driven by data rows; the frame and the placing of a
 * ready-made widget have a test each. The window under test lives on the stack and is not shown:
 * class, name, parent, caption and geometry are read straight from the widgets. The expected
 * pixels hold at 96 logical dots per inch only, so the screen is checked before anything else.
 */
#include "kit/Controls.h"
#include "kit/Twips.h"
#include "support/WindowDriving.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

using namespace bv;
using namespace bv::test;

// The builders that lay out every designed window: a control placed in twips stands at twips / 15 pixels (the
// tests' screen has 96 logical dots per inch) inside the container it was made in, under its designed name,
// with its caption.
class TestControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twipsToPixels_data();
    void twipsToPixels();
    void builder_data();
    void builder();
    void controlsInAFrameArePlacedInTheFrame();
    void placeMovesAControlMadeElsewhere();
};

// Qt Test runs this first and runs no test function if it fails, so a screen of another density
// gives one clear failure instead of a wrong number in each geometry check.
void TestControls::initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
}

void TestControls::twipsToPixels_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("one pixel") << 15 << 1;
    // The two rows around half a pixel pin the rounding: 7 / 15 is 0.47 and gives 0, 8 / 15 is
    // 0.53 and gives 1.
    QTest::newRow("below half a pixel") << 7 << 0;
    QTest::newRow("half a pixel and more") << 8 << 1;
    QTest::newRow("1815") << 1815 << 121;
    QTest::newRow("1097 rounds down") << 1097 << 73;
    QTest::newRow("1103 rounds up") << 1103 << 74;
    // -1360 / 15 is -90.67. Rounding to the nearest pixel gives -91, where cutting off the
    // fraction would give -90.
    QTest::newRow("negative") << -1360 << -91;
}

void TestControls::twipsToPixels() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    // The fetched variable hides the function of the same name, so the call has to be qualified.
    QCOMPARE(bv::twips(twips), pixels);
    // The way back is exact for whole pixels only: 8 twips become 1 pixel, and 1 pixel is 15
    // twips.
    if (twips % 15 == 0)
        QCOMPARE(toTwips(pixels), twips);
}

void TestControls::builder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("caption");
    QTest::newRow("button") << "button"
                            << "QPushButton"
                            << "Re Fresh";
    QTest::newRow("label") << "label"
                           << "QLabel"
                           << "First Name";
    QTest::newRow("text box") << "text box"
                              << "QLineEdit"
                              << "Text2";
    // This builder takes no caption, so the row expects an empty one.
    QTest::newRow("several-line box") << "several-line box"
                                      << "QPlainTextEdit"
                                      << "";
    QTest::newRow("frame") << "frame"
                           << "QGroupBox"
                           << "Filtering";
    QTest::newRow("option") << "option"
                            << "QRadioButton"
                            << "Show All";
    QTest::newRow("check box") << "check box"
                               << "QCheckBox"
                               << "Show Notes";
}

// Every builder, with the same place: left 1815, top 240, width 1335, height 375 twips.
void TestControls::builder() {
    QFETCH(QString, kind);
    QFETCH(QString, className);
    QFETCH(QString, caption);
    QWidget window;
    window.setObjectName(QStringLiteral("Window"));
    // Stays null when a row's kind matches no branch below; the check after the chain then stops
    // the test before the pointer is used.
    QWidget* made = nullptr;
    if (kind == "button")
        made = makeButton(&window, "Made", caption, 1815, 240, 1335, 375);
    else if (kind == "label")
        made = makeLabel(&window, "Made", caption, 1815, 240, 1335, 375);
    else if (kind == "text box")
        made = makeTextBox(&window, "Made", 1815, 240, 1335, 375, caption);
    else if (kind == "several-line box")
        made = makeMultiLineBox(&window, "Made", 1815, 240, 1335, 375);
    else if (kind == "frame")
        made = makeFrame(&window, "Made", caption, 1815, 240, 1335, 375);
    else if (kind == "option")
        made = makeOption(&window, "Made", caption, 1815, 240, 1335, 375);
    else if (kind == "check box")
        made = makeCheck(&window, "Made", caption, 1815, 240, 1335, 375);
    QVERIFY(made);
    // On failure the message names the class that was really made.
    QVERIFY2(made->inherits(className.toLatin1().constData()), made->metaObject()->className());
    QCOMPARE(made->objectName(), QStringLiteral("Made"));
    QCOMPARE(made->parentWidget(), &window);
    QCOMPARE(window.findChild<QWidget*>(QStringLiteral("Made")), made);
    // 1815 / 15 = 121, 240 / 15 = 16, 1335 / 15 = 89 and 375 / 15 = 25.
    QCOMPARE(made->geometry(), QRect(121, 16, 89, 25));
    QCOMPARE(captionOf(made), caption);
}

// A frame is a container: what is made in it is placed from the frame's corner, not the window's.
void TestControls::controlsInAFrameArePlacedInTheFrame() {
    QWidget window;
    QGroupBox* frame = makeFrame(&window, "Frame2", QStringLiteral("Search By:"), 120, 4560, 5415, 1815);
    QLineEdit* box = makeTextBox(frame, "Text2", 1080, 360, 1575, 285);
    QLabel* label = makeLabel(frame, "Label1", QStringLiteral("Name:"), 240, 360, 1935, 255);
    QCOMPARE(frame->geometry(), QRect(8, 304, 361, 121));
    QCOMPARE(box->parentWidget(), frame);
    // 1080 / 15 = 72 and 360 / 15 = 24, counted from the frame's corner; the frame's own offset
    // does not enter.
    QCOMPARE(box->geometry(), QRect(72, 24, 105, 19));
    QCOMPARE(label->parentWidget(), frame);
    QCOMPARE(label->geometry(), QRect(16, 24, 129, 17));
    // Seen from the window both offsets add up: 8 + 72 = 80 across and 304 + 24 = 328 down.
    QCOMPARE(box->mapTo(&window, QPoint(0, 0)), QPoint(80, 328));
}

// place() serves widgets no builder made. The width shows that it rounds like the builders: 11815
// / 15 is 787.67 and becomes 788.
void TestControls::placeMovesAControlMadeElsewhere() {
    QWidget window;
    auto* grid = new QWidget(&window);
    place(grid, 120, 600, 11815, 3435);
    QCOMPARE(grid->geometry(), QRect(8, 40, 788, 229));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
