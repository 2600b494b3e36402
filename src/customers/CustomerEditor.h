#pragma once

#include "CustomerQueries.h"
#include "data/Connection.h"
#include "kit/FormWindow.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace bv {

// The customer editor: one customer of ContactInfo in eighteen boxes. It adds a new customer ("New"), updates
// the loaded one ("Update"), clears or locks the boxes, and deletes the loaded customer with all of its notes.
// The customer to load is the session's selected customer, read when the window opens; the loaded ID stays
// in the tag.
class CustomerEditor : public FormWindow {
    Q_OBJECT
public:
    explicit CustomerEditor(QWidget* parent = nullptr);

    void load() override;

    QLineEdit* box(int index) const { return m_boxes[size_t(index)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    void save();
    void clearBoxes();
    void setReadOnly(bool readOnly);
    void deleteCustomer();
    // Sets a box and writes its auto-save entry, also when the text does not change.
    void fillBox(int index, const QString& text);
    void storeAutoSave(int index) const;
    customers::BoxTexts boxTexts() const;

    Connection m_connection;
    // By Text1 index and Label1 index.
    std::array<QLineEdit*, customers::kEditorBoxCount> m_boxes{};
    std::array<QLabel*, customers::kEditorBoxCount> m_labels{};
    QRadioButton* m_newMode = nullptr;    // Option3
    QRadioButton* m_updateMode = nullptr; // Option4
    QCheckBox* m_readOnly = nullptr;      // Check1
    // The commands that write, disabled while a save runs.
    QList<QWidget*> m_writeCommands; // Command1, Command4
};

} // namespace bv
