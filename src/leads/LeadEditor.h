#pragma once

#include "LeadQueries.h"
#include "data/Connection.h"
#include "kit/Controls.h"
#include "kit/FormWindow.h"
#include "kit/RecordHandOver.h"

#include <array>

class QRadioButton;

namespace bv {

// The quick lead editor: five boxes that "Submit Lead" adds as a new lead ("New") or writes over the lead
// whose ID is in the window's tag ("Update"). After a submit the boxes are emptied and the short lead list
// refreshed. While the main menu's Auto Save is on, every change of a box is kept in the settings and the
// boxes come back from there when the editor opens.
class LeadEditor : public FormWindow, public RecordHandOver {
    Q_OBJECT
public:
    explicit LeadEditor(QWidget* parent = nullptr);

    void load() override;

    // The boxes Text1(0) to Text1(4): name, phone, e-mail, description and status.
    QString field(int index) const;
    void setField(int index, const QString& text);
    LeadQueries::LeadTexts fields() const;

    // The short lead list's Edit: the lead's ID into the tag, its five texts into the boxes.
    void takeRecord(const QString& key, const QStringList& texts) override;

private:
    void onSubmit();
    void onClear();
    void onShowList();
    void onFieldChanged(int index);

    Connection m_connection;
    std::array<QWidget*, LeadQueries::kFieldCount> m_boxes{};
    std::array<HandedText, LeadQueries::kFieldCount> m_handed;
    QRadioButton* m_new = nullptr;    // Option1
    QRadioButton* m_update = nullptr; // Option2
    QWidget* m_submit = nullptr;      // Command1
};

} // namespace bv
