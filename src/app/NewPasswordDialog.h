#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace bv {

// How hard a new database password is to guess, judged by its length and the kinds of character in it.
enum class PasswordStrength { TooShort, Weak, Fair, Strong };
PasswordStrength passwordStrength(const QString& password);
QString strengthHint(PasswordStrength strength);

// Asks for the password of a new database: typed twice, with a hint on its strength. OK is offered only
// when both boxes agree and the password is long enough.
class NewPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewPasswordDialog(const QString& databasePath, QWidget* parent = nullptr);

    QString password() const;

    static constexpr int minimumLength = 8;

private:
    void updateState();

    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QLabel* m_strength = nullptr;
    QLabel* m_mismatch = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace bv
