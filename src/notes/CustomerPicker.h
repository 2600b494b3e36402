#pragma once

#include "CustomerPickerModel.h"
#include "data/BackgroundRead.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseError.h"

#include <QComboBox>

#include <memory>
#include <optional>

class QKeyEvent;

namespace bv {

class CustomerSearch;

// The note editor's customer picker: a choice-only drop-down list of "-None-" and one entry per customer,
// each entry being its display text, 250 blanks and the customer's ID. The customers are read on a worker
// thread with a connection of its own and arrive in batches, so the editor answers at once even with
// 100,000 customers; entries inserted meanwhile keep their places in front of the customers still to come.
// Typing while the picker has the focus opens a list of the entries whose display text contains the typed
// text, case and accents ignored; choosing one there chooses it in the picker, whose entries stay as they are.
class CustomerPicker : public QComboBox {
    Q_OBJECT
public:
    explicit CustomerPicker(QWidget* parent = nullptr);
    ~CustomerPicker() override;

    // Empties the picker, puts "-None-" first and starts reading the customers. No entry is chosen.
    void load(const ConnectionSettings& settings);
    bool isLoading() const;
    void cancelLoad();

    // Inserts an entry holding only a note's source text; the chosen entry, if any, stays chosen.
    void insertSourceEntry(int position, const QString& source);
    // The chosen entry's contact number; none when no entry is chosen or the entry carries no number.
    std::optional<qint64> chosenContactNumber() const;

    CustomerPickerModel* entries() const { return m_model; }
    // The search list under the picker (objectName "CustomerSearch"), made on the first key typed.
    CustomerSearch* search() const { return m_search; }

signals:
    void loadFinished(int customers);
    void loadFailed(const bv::DatabaseError& error);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CustomerPickerModel* m_model;
    CustomerSearch* m_search = nullptr;
    BackgroundRead m_read;
    int m_customers = 0;
};

} // namespace bv
