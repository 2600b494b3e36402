/*
 * Builds the note window from fixed measures, takes a note's texts in and saves them. The
 * constructor makes the controls, and load() then sets up the connection that the picker's loading
 * and save() both use. Texts enter by typing or through takeRecord(), and saving and auto-save
 * both read them back through noteText(), so they see the same text. The two option buttons go to
 * EditorSave together with an insert and an update step, and the boxes are emptied after a
 * successful save.
 */
#include "NoteEditor.h"

#include "CustomerPicker.h"
#include "NoteQueries.h"
#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "kit/AutoSave.h"
#include "kit/CaptionFit.h"
#include "kit/Controls.h"
#include "kit/EditorSave.h"
#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "kit/Twips.h"
#include "settings/Session.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

namespace bv {
namespace {

constexpr int kDesignWidth = 4335;
constexpr int kDesignHeight = 4485;
// The boxes follow the window's width at this distance.
constexpr int kBoxWidthMargin = 500;

// The panel ends at 2640 + 1815 = 4455, just inside the design height of 4485.
constexpr int kPanelLeft = 240;
constexpr int kPanelTop = 2640;
constexpr int kPanelWidth = 3975;
constexpr int kPanelHeight = 1815;

// The boxes Text2(0) to Text2(2) with their labels; the misc box and its label sit in the panel Frame1.
struct NoteBox {
    // Positions count from the box's container: the misc box at 0, 240 in the panel lies at 240,
    // 2880 in the window.
    const char* label;
    const char* caption;
    int labelLeft, labelTop, labelWidth, labelHeight;
    const char* box;
    int left, top, width, height;
    bool severalLines;
    bool inPanel;
};

// The order is the index used by noteText(), setNoteText(), the auto-save keys and save(): name,
// description, misc information.
constexpr NoteBox kBoxes[NoteEditor::kBoxCount] = {
    {"Label2_0", "Note Name", 240, 120, 1215, 255, "Text2_0", 240, 360, 3855, 285, false, false},
    {"Label2_1", "Note Description", 240, 720, 1215, 495, "Text2_1", 240, 960, 3855, 1575, true, false},
    {"Label2_2", "Misc Information:", 0, 0, 1815, 255, "Text2_2", 0, 240, 3855, 285, false, true},
};

QString autoSaveKey(int index) {
    return QStringLiteral("Text2-") + QString::number(index);
}

} // namespace

NoteEditor::NoteEditor(QWidget* parent)
    : FormWindow(parent) {
    setObjectName(QStringLiteral("FormNoteInfo"));
    setWindowTitle(QStringLiteral("Note Information"));

    makeLabel(this, "Label1", QStringLiteral("Contact: N/A"), 2280, 0, 2055, 255);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Frame1"));
    place(m_panel, kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);

    for (int i = 0; i < kBoxCount; ++i) {
        const NoteBox& b = kBoxes[i];
        QWidget* container = b.inPanel ? m_panel : this;
        // The label first, so that a box reaching over the lower part of its label stays in front of it.
        // A caption may reach as far as the box under it.
        widenLabel(makeLabel(container, b.label, QString::fromLatin1(b.caption), b.labelLeft, b.labelTop, b.labelWidth,
                             b.labelHeight),
                   b.width);
        if (b.severalLines)
            m_boxes[i] = makeMultiLineBox(container, b.box, b.left, b.top, b.width, b.height);
        else
            m_boxes[i] = makeTextBox(container, b.box, b.left, b.top, b.width, b.height);
        // The bv:: is needed, as the bare name would find the member function that takes an index.
        // The lambda copies i, so each box reports its own number.
        bv::onBoxChanged(m_boxes[i], this, [this, i] { onBoxChanged(i); });
    }

    makeLabel(m_panel, "Label2_3", QStringLiteral("Source:"), 0, 600, 1215, 495);
    m_flag = makeCheck(m_panel, "Check1", QStringLiteral("Flag"), 120, 1200, 975, 195);
    auto* add = makeButton(m_panel, "Command1", QStringLiteral("Add"), 1320, 1200, 1215, 255);
    m_addButton = add;
    auto* clear = makeButton(m_panel, "Command2", QStringLiteral("Clear"), 2520, 1200, 1215, 255);
    m_addMode = makeOption(m_panel, "Option1", QStringLiteral("Add "), 1560, 1560, 975, 195);
    m_updateMode = makeOption(m_panel, "Option2", QStringLiteral("Update"), 2640, 1560, 975, 195);
    m_addMode->setChecked(true);

    // In front of the panel, just under its "Source:" label.
    m_picker = new CustomerPicker(this);
    m_picker->setObjectName(QStringLiteral("ComboQQQQ"));
    // The picker is a child of the window, not of the panel: the "Source:" label starts at 2640 +
    // 600 = 3240, and the picker 240 below that.
    place(m_picker, 240, 3480, 3855, 315);
    m_picker->raise();

    // Tab order follows the form from top to bottom.
    setTabOrder(m_boxes[0], m_boxes[1]);
    setTabOrder(m_boxes[1], m_boxes[2]);
    setTabOrder(m_boxes[2], m_picker);
    setTabOrder(m_picker, m_flag);
    setTabOrder(m_flag, add);
    setTabOrder(add, clear);
    setTabOrder(clear, m_addMode);
    setTabOrder(m_addMode, m_updateMode);

    // This button saves in either mode; the option buttons are handed to EditorSave in save().
    connect(add, &QPushButton::clicked, this, &NoteEditor::save);
    connect(clear, &QPushButton::clicked, this, &NoteEditor::clearBoxes);
    connect(m_picker, &CustomerPicker::loadFailed, this,
            [this](const DatabaseError& error) { Prompt::failure(this, error.description()); });

    resize(twips(kDesignWidth), twips(kDesignHeight));
}

NoteEditor::~NoteEditor() = default;

void NoteEditor::load() {
    Session& session = Session::instance();
    // The default folder is written back to the session, so it stays set after this window has
    // used it.
    if (session.databaseFolder.isEmpty())
        session.databaseFolder = Session::defaultDatabaseFolder();
    m_connection.setUp(session.connectionSettings());
    show();
    m_picker->load(m_connection.settings());
}

QString NoteEditor::noteText(int index) const {
    if (index < 0 || index >= kBoxCount)
        return {};
    return m_handed[index].text(m_boxes[index]);
}

void NoteEditor::setNoteText(int index, const QString& text) {
    if (index < 0 || index >= kBoxCount)
        return;
    m_handed[index].handOver(m_boxes[index], text);
}

void NoteEditor::insertSourceEntry(const QString& source) {
    m_picker->insertSourceEntry(1, source);
}

void NoteEditor::onBoxChanged(int index) {
    if (AutoSave::isOn())
        AutoSave::store(autoSaveKey(index), noteText(index));
}

void NoteEditor::clearBoxes() {
    // Only the text boxes are emptied here. The picker's entry, the flag, the mode and the tag
    // stay as they are.
    for (QWidget* box : m_boxes)
        setBoxText(box, QString());
}

void NoteEditor::save() {
    NoteQueries::NoteText note{noteText(0), noteText(1), noteText(2), {}};
    // Only the name is required; a name of blanks is a name.
    if (note.name.isEmpty()) {
        Prompt::message(this, nameMissingMessage());
        return;
    }
    const NoteQueries::PickerChoice choice =
        NoteQueries::pickerChoice(m_picker->currentText(), m_picker->chosenContactNumber());
    // The session gets the contact before the save runs, so it is set whatever the outcome.
    Session::instance().noteContactID = choice.contactId;
    note.source = choice.source;

    const QString now = DateText::nowStored();
    SaveSteps steps;
    // Both steps work on copies of the note and share one time. The contact goes to the insert
    // alone, which is how an update leaves the note's customer unchanged.
    steps.insert = [note, now, contactId = choice.contactId] { return NoteQueries::insertNote(note, now, contactId); };
    steps.update = [note, now](qint64 id) { return NoteQueries::updateNote(note, now, id); };
    // Any outcome other than Saved leaves the typed texts in the boxes for another try.
    if (EditorSave(this, m_addMode, m_updateMode, {m_addButton}).run(m_connection.settings(), steps) ==
        SaveOutcome::Saved) {
        clearBoxes();
        Prompt::message(this, Messages::complete());
    }
}

void NoteEditor::takeRecord(const QString& key, const QStringList& texts) {
    setTag(key);
    // Texts 0 to 2 go to the boxes and text 3 is the source. value() gives an empty string past
    // the end, so a short list empties the remaining boxes.
    for (int i = 0; i < kBoxCount; ++i)
        setNoteText(i, texts.value(i));
    insertSourceEntry(texts.value(kBoxCount));
}

void NoteEditor::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    applyResizeRule();
}

void NoteEditor::applyResizeRule() {
    // A window 6000 wide gives boxes of 5500 and a panel of 5500. At the design width of 4335 the
    // boxes get 3835, and the panel keeps its 3975. Below 500 the last layout stays, as the width
    // would be negative.
    const int width = widthTwips() - kBoxWidthMargin;
    if (width < 0)
        return;
    for (int i = 0; i < kBoxCount; ++i) {
        const NoteBox& b = kBoxes[i];
        place(m_boxes[i], b.left, b.top, width, b.height);
    }
    // The panel has neither border nor caption; it only grows so that the misc box in it is not cut off.
    place(m_panel, kPanelLeft, kPanelTop, std::max(kPanelWidth, kBoxes[2].left + width), kPanelHeight);
}

} // namespace bv
