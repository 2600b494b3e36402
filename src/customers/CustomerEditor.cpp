#include "CustomerEditor.h"

#include "data/DatabaseError.h"
#include "data/DateText.h"
#include "kit/AutoSave.h"
#include "kit/CaptionFit.h"
#include "kit/Controls.h"
#include "kit/EditorSave.h"
#include "kit/Installation.h"
#include "kit/ListCommands.h"
#include "kit/Prompt.h"
#include "kit/RecordDelete.h"
#include "kit/Twips.h"
#include "settings/Session.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace bv {
namespace {

using customers::EditorBox;
using customers::kEditorBoxes;

constexpr int kDesignWidth = 5535;
constexpr int kDesignHeight = 4560;
// As wide as the gap the resize rule leaves between a right-hand label and its box.
constexpr int kLabelWidth = 750;
constexpr int kLabelHeight = 255;
// The boxes of the left column never move; the right column is placed from the first box's right edge.
constexpr int kFirstBoxLeft = kEditorBoxes[0].left;
// Boxes from this index on form the right column, which the resize rule moves.
constexpr int kFirstMovingIndex = 9;

QString duplicateMessage(const QString& firstName, const QString& lastName) {
    return QStringLiteral("A record for ") + firstName + QLatin1Char(' ') + lastName +
           QStringLiteral(" already exists. First Name, Last Name, Phone 1, and Email 1 must be unique. If you "
                          "would like to update this contact information please select the update option.");
}

QString saveFailureText(const DatabaseError& error, const QString& firstName, const QString& lastName) {
    if (error.kind() == DatabaseError::Kind::UniqueViolation)
        return duplicateMessage(firstName, lastName);
    return error.codeText() + QLatin1Char('\n') + error.description() + QStringLiteral("\nPlease send a email ") +
           Installation::supportEmailAddress() + QStringLiteral("\nor go to ") + Installation::vendorWebAddress() +
           QLatin1Char(' ');
}

} // namespace

CustomerEditor::CustomerEditor(QWidget* parent)
    : FormWindow(parent) {
    setObjectName(QStringLiteral("FormCustomerInfo"));
    setWindowTitle(QStringLiteral("Customer Information"));
    buildWindow();
    resize(twips(kDesignWidth), twips(kDesignHeight));
}

void CustomerEditor::buildWindow() {
    for (const EditorBox& b : kEditorBoxes) {
        const QByteArray labelName = "Label1_" + QByteArray::number(b.labelIndex);
        QLabel* label = makeLabel(this, labelName.constData(), QLatin1String(b.caption), b.labelLeft, b.top,
                                  kLabelWidth, kLabelHeight);
        // A caption may reach as far as its box.
        widenLabel(label, b.left - b.labelLeft);
        m_labels[size_t(b.labelIndex)] = label;
        const QByteArray boxName = "Text1_" + QByteArray::number(b.index);
        QLineEdit* box = makeTextBox(this, boxName.constData(), b.left, b.top, customers::kEditorBoxWidth,
                                     customers::kEditorBoxHeight);
        m_boxes[size_t(b.index)] = box;
        const int index = b.index;
        onBoxChanged(box, this, [this, index] { storeAutoSave(index); });
    }

    auto* frame = makeFrame(this, "Frame2", QStringLiteral("Record Type"), 480, 3360, 2295, 615);
    m_newMode = makeOption(frame, "Option3", QStringLiteral("New"), 120, 240, 855, 195);
    m_updateMode = makeOption(frame, "Option4", QStringLiteral("Update"), 1080, 240, 855, 195);
    m_newMode->setChecked(true);
    auto* addButton = makeButton(this, "Command1", QStringLiteral("Add"), 3120, 3360, 1095, 495);
    auto* clearButton = makeButton(this, "Command2", QStringLiteral("Clear"), 4320, 3360, 1095, 495);
    auto* deleteButton = makeButton(this, "Command4", QStringLiteral("Delete"), 4320, 3960, 1095, 495);
    m_readOnly = makeCheck(this, "Check1", QStringLiteral("Read Only"), 3000, 4080, 1215, 195);

    m_writeCommands = {addButton, deleteButton};
    connect(addButton, &QPushButton::clicked, this, &CustomerEditor::save);
    connect(clearButton, &QPushButton::clicked, this, &CustomerEditor::clearBoxes);
    connect(deleteButton, &QPushButton::clicked, this, &CustomerEditor::deleteCustomer);
    connect(m_readOnly, &QCheckBox::toggled, this, &CustomerEditor::setReadOnly);
}

void CustomerEditor::load() {
    m_connection.setUp(Session::instance().connectionSettings());
    show();
    const qint64 id = Session::instance().selectedCustomerID;
    if (id <= 0)
        return;
    // The tag is set before the customer is read, so Update and Delete aim at the customer handed over even
    // when it is gone meanwhile.
    setTag(QString::number(id));
    try {
        Connection::Scope open(m_connection);
        const Result row = m_connection.query(customers::customerById(id));
        if (!row.eof())
            for (const EditorBox& b : kEditorBoxes)
                fillBox(b.index, row.value(QString::fromLatin1(b.column)));
    } catch (const DatabaseError& error) {
        // A customer the user never saw is no target: Update would write the empty boxes over it, and
        // Delete remove it unseen.
        setTag(QString());
        Prompt::failure(this, error.description());
        return;
    }
    m_updateMode->setChecked(true);
}

customers::BoxTexts CustomerEditor::boxTexts() const {
    customers::BoxTexts texts;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        texts[i] = m_boxes[i]->text();
    return texts;
}

void CustomerEditor::save() {
    // The statements are made from the boxes as they are when Add is pressed; the save then runs on a worker,
    // and what the user does meanwhile changes nothing of it.
    const customers::BoxTexts texts = boxTexts();
    SaveSteps steps;
    steps.insert = [texts] { return customers::insertCustomer(texts, DateText::nowStored()); };
    steps.update = [texts](qint64 id) { return customers::updateCustomer(texts, id); };
    steps.failureText = [texts](const DatabaseError& error) { return saveFailureText(error, texts[0], texts[1]); };
    steps.reachDatabaseFirst = true;
    if (EditorSave(this, m_newMode, m_updateMode, m_writeCommands).run(m_connection.settings(), steps) ==
        SaveOutcome::Saved)
        Prompt::message(this, Messages::complete());
}

void CustomerEditor::clearBoxes() {
    if (m_readOnly->isChecked()) {
        Prompt::message(this, QStringLiteral("Data Readonly"));
        return;
    }
    for (int i = 0; i < customers::kEditorBoxCount; ++i)
        fillBox(i, QString());
}

void CustomerEditor::setReadOnly(bool readOnly) {
    for (QLineEdit* box : m_boxes)
        setBoxReadOnly(box, readOnly);
}

void CustomerEditor::deleteCustomer() {
    const qint64 id = ListCommands::keyToId(tag());
    RecordDelete::Step step;
    step.chosen = !tag().isEmpty();
    step.noneChosen = QStringLiteral("Please select a custom from the list to delete");
    step.question = QStringLiteral("Are you sure you want to Delete this customer and all of its customer notes?");
    step.commands = m_writeCommands;
    step.write = [id](Connection& connection) {
        // Both go or neither: a customer never stays without its notes, nor notes without their customer.
        Connection::Transaction transaction(connection);
        const qint64 changed = connection.execute(customers::deleteCustomer(id));
        connection.execute(customers::deleteCustomerNotes(id));
        transaction.commit();
        return changed;
    };
    if (RecordDelete::run(this, m_connection.settings(), step))
        EditorSave::tellList(RecordKind::Customer);
}

void CustomerEditor::fillBox(int index, const QString& text) {
    QLineEdit* box = m_boxes[size_t(index)];
    // A box that already holds the text raises no change, yet its auto-save entry is written all the same.
    if (box->text() == text)
        storeAutoSave(index);
    else
        box->setText(text);
    showFromStart(box);
}

void CustomerEditor::storeAutoSave(int index) const {
    AutoSave::store(QStringLiteral("Text1-") + QString::number(index), m_boxes[size_t(index)]->text());
}

void CustomerEditor::resizeEvent(QResizeEvent* event) {
    FormWindow::resizeEvent(event);
    // Too narrow a window leaves every box as it was.
    const int width = widthTwips() / 2 - 1200;
    if (width < 0)
        return;
    const int labelLeft = kFirstBoxLeft + width + 325;
    for (int i = 0; i < customers::kEditorBoxCount; ++i) {
        QLineEdit* box = m_boxes[size_t(i)];
        box->resize(twips(width), box->height());
        if (i >= kFirstMovingIndex) {
            QLabel* label = m_labels[size_t(i)];
            label->move(twips(labelLeft), label->y());
            box->move(twips(labelLeft + 750), box->y());
        }
    }
}

} // namespace bv
