/*
 * Builds the quick lead window from a table of boxes and moves five texts between those boxes, the
 * auto-save settings and the database. Every text goes in through setField and comes out through
 * field, so the restore, the list's Edit, Clear and Submit share one path, and a changed box
 * stores its text on the way. Submit gathers the texts into two possible statements and leaves it
 * to EditorSave to run one; the outcome decides whether the boxes are emptied and the list told.
 * load must run before a submit, because it gives the connection its settings.
 */
#include "LeadEditor.h"

#include "data/DateText.h"
#include "kit/AutoSave.h"
#include "kit/Controls.h"
#include "kit/EditorSave.h"
#include "kit/Installation.h"
#include "kit/ProgramIcon.h"
#include "kit/Prompt.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "settings/Session.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace bv {
namespace {

// The boxes Text1(0) to Text1(4) with their labels, one per QuickLead column after ID. All lie at the left
// margin and are as wide as the window allows.
struct LeadBox {
    const char* label;
    const char* caption;
    int labelTop, labelWidth;
    const char* box;
    int boxTop, boxHeight;
    bool multiLine;
};

// Position in this table is the field index used everywhere else: row 3 is Text1_3, LeadTexts[3]
// and the auto-save key ending in 3. Reordering rows would put texts into the wrong columns.
constexpr LeadBox kLeadBoxes[] = {
    {"Label1", "Name:", 120, 1215, "Text1_0", 360, 285, false},
    {"Label2", "Phone:", 720, 1215, "Text1_1", 960, 285, false},
    {"Label3", "Email:", 1320, 1215, "Text1_2", 1560, 285, false},
    {"Label4", "Description:", 1920, 1215, "Text1_3", 2160, 1125, true},
    {"LabelStatus", "Status:", 3360, 2175, "Text1_4", 3600, 765, true},
};
// The constructor walks the table up to kFieldCount, so a row too few would be read past the end.
static_assert(std::size(kLeadBoxes) == LeadQueries::kFieldCount);

// The boxes end at 120 + 6135 = 6255, the same right edge as Clear (4800 + 1455) and Short Lead
// List (3240 + 3015).
constexpr int kLeft = 120;
constexpr int kLabelHeight = 255;
constexpr int kBoxWidth = 6135;

// Index 3 gives "qqqqText1-3". Storing and restoring both build their key here; with a different
// prefix, texts already kept would no longer be found.
QString autoSaveKey(int index) {
    return QStringLiteral("qqqqText1-") + QString::number(index);
}

} // namespace

LeadEditor::LeadEditor(QWidget* parent)
    : FormWindow(parent) {
    setObjectName(QStringLiteral("FormQuickLead"));
    setWindowTitle(QStringLiteral("Quick Lead - ") + Installation::vendorWebAddress());
    setWindowIcon(programIcon());
    resize(twips(6405), twips(5655));

    for (int i = 0; i < LeadQueries::kFieldCount; ++i) {
        const LeadBox& b = kLeadBoxes[i];
        makeLabel(this, b.label, QString::fromUtf8(b.caption), kLeft, b.labelTop, b.labelWidth, kLabelHeight);
        if (b.multiLine)
            m_boxes[i] = makeMultiLineBox(this, b.box, kLeft, b.boxTop, kBoxWidth, b.boxHeight);
        else
            m_boxes[i] = makeTextBox(this, b.box, kLeft, b.boxTop, kBoxWidth, b.boxHeight);
    }

    auto* type = makeFrame(this, "Frame1", QStringLiteral("Type"), 120, 4440, 2175, 615);
    m_new = makeOption(type, "Option1", QStringLiteral("New"), 120, 240, 1215, 195);
    m_update = makeOption(type, "Option2", QStringLiteral("Update"), 1080, 240, 975, 195);
    // New is chosen at the start, so a submit adds a lead unless the user picks Update.
    m_new->setChecked(true);

    auto* submit = makeButton(this, "Command1", QStringLiteral("Submit Lead"), 3240, 4440, 1455, 495);
    // Kept because onSubmit passes the button to EditorSave; the other two are needed only for the
    // connections below.
    m_submit = submit;
    auto* clear = makeButton(this, "Command2", QStringLiteral("Clear"), 4800, 4440, 1455, 495);
    auto* showList = makeButton(this, "Command4", QStringLiteral("Short Lead List"), 3240, 5040, 3015, 495);

    // The index is captured by value, so each box reports its own position after the loop has
    // ended.
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        onBoxChanged(m_boxes[i], this, [this, i] { onFieldChanged(i); });
    connect(submit, &QPushButton::clicked, this, &LeadEditor::onSubmit);
    connect(clear, &QPushButton::clicked, this, &LeadEditor::onClear);
    connect(showList, &QPushButton::clicked, this, &LeadEditor::onShowList);
}

void LeadEditor::load() {
    m_connection.setUp(Session::instance().connectionSettings());
    show();
    if (!AutoSave::isOn())
        return;
    // Each restored text runs the box's change, which stores the same text again.
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        setField(i, AutoSave::restore(autoSaveKey(i)));
}

// Reads through the same HandedText that setField writes through, so callers should use this pair
// and not the box itself. at() throws for an index outside 0 to 4.
QString LeadEditor::field(int index) const {
    return m_handed.at(index).text(m_boxes.at(index));
}

void LeadEditor::setField(int index, const QString& text) {
    m_handed.at(index).handOver(m_boxes.at(index), text);
}

LeadQueries::LeadTexts LeadEditor::fields() const {
    LeadQueries::LeadTexts texts;
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        texts[i] = field(i);
    return texts;
}

void LeadEditor::onSubmit() {
    // The texts and the time are read once and copied into both steps, so whichever step runs
    // works with the values as they were at the click.
    const LeadQueries::LeadTexts texts = fields();
    const QString now = DateText::nowStored();
    SaveSteps steps;
    steps.insert = [texts, now] { return LeadQueries::insert(texts, now); };
    steps.update = [texts, now](qint64 id) { return LeadQueries::update(texts, now, id); };
    // A failure leaves what was typed in the boxes, so the user can submit again once the database answers.
    switch (EditorSave(this, m_new, m_update, {m_submit}).run(m_connection.settings(), steps)) {
    case SaveOutcome::Saved:
        // Emptying the boxes runs their change handlers too, so with Auto Save on, a lead already
        // saved does not come back when the editor next opens.
        onClear();
        EditorSave::tellList(RecordKind::Lead);
        break;
    case SaveOutcome::NoMode:
        Prompt::message(this, QStringLiteral("Please send a email ") + Installation::supportEmailAddress());
        break;
    case SaveOutcome::NoRecordSelected:
        // Nothing to update: the list is shown so that the user can pick a lead and press Edit.
        onShowList();
        break;
    case SaveOutcome::RecordGone:
    case SaveOutcome::Failed:
    case SaveOutcome::NotRun:
        break;
    }
}

void LeadEditor::takeRecord(const QString& key, const QStringList& texts) {
    setTag(key);
    // value() gives an empty text for a missing position, so a short list empties the remaining
    // boxes and leaves nothing of the previous lead in them.
    for (int j = 0; j < LeadQueries::kFieldCount; ++j)
        setField(j, texts.value(j));
}

void LeadEditor::onClear() {
    for (int i = 0; i < LeadQueries::kFieldCount; ++i)
        setField(i, QString());
}

void LeadEditor::onShowList() {
    // The window is found by kind and role, so the editor holds no pointer to the list.
    WindowRegistry::instance().show(RecordKind::Lead, WindowRole::List);
}

void LeadEditor::onFieldChanged(int index) {
    AutoSave::store(autoSaveKey(index), field(index));
}

} // namespace bv
