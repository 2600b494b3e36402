#pragma once

#include "data/Connection.h"
#include "kit/Controls.h"
#include "kit/FormWindow.h"
#include "kit/RecordHandOver.h"

#include <QString>

#include <array>

class QCheckBox;
class QRadioButton;
class QResizeEvent;

namespace bv {

class CustomerPicker;

// The note editor "Note Information": adds a note for the customer chosen in the picker, or updates the note
// that the notes list's Edit handed over (its ID in the window's tag). The update never changes the note's
// customer.
class NoteEditor : public FormWindow, public RecordHandOver {
    Q_OBJECT
public:
    explicit NoteEditor(QWidget* parent = nullptr);
    ~NoteEditor() override;

    void load() override;

    // The texts of the boxes Text2(0) name, Text2(1) description, Text2(2) misc information. Writing one
    // raises the box's change handler like typing does.
    static constexpr int kBoxCount = 3;
    QString noteText(int index) const;
    void setNoteText(int index, const QString& text);

    // Puts a note's source text into the picker as its second entry, right after "-None-"; the chosen entry
    // stays as it was. Such an entry carries no customer.
    void insertSourceEntry(const QString& source);

    CustomerPicker* picker() const { return m_picker; }

    // The notes list's Edit: the note's ID into the tag, its name, description and misc information into the
    // boxes, its source text into the picker.
    void takeRecord(const QString& key, const QStringList& texts) override;

    // Texts of the editor's messages.
    static QString nameMissingMessage() { return QStringLiteral("You should enter a Note Name and a Note"); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void save();
    void clearBoxes();
    void onBoxChanged(int index);
    void applyResizeRule();

    Connection m_connection;
    std::array<QWidget*, kBoxCount> m_boxes{};
    // A text handed over by the list is saved unchanged while its box still shows it.
    std::array<HandedText, kBoxCount> m_handed;
    QWidget* m_panel = nullptr; // Frame1
    CustomerPicker* m_picker = nullptr;
    QCheckBox* m_flag = nullptr;
    QWidget* m_addButton = nullptr; // Command1
    QRadioButton* m_addMode = nullptr;
    QRadioButton* m_updateMode = nullptr;
};

} // namespace bv
