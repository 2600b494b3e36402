/*
 * Grades a password by its length and mix of characters, and asks for a new database's password in
 * two boxes. An edit in either box runs the same update step, which grades the text, rewrites the
 * hint, shows or hides the mismatch line and switches OK on or off. The dialog creates and stores
 * nothing itself: once it is accepted, the caller reads the text through password().
 */
#include "NewPasswordDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace bv {

// Length is tested first, so a short password is TooShort whatever its mix. With the minimum of 8,
// "Abcdefg" is TooShort, "abcdefg1" (two kinds) is Weak and "Abcdefg1" (three kinds) is Fair.
// Twelve characters of three kinds are Strong, and so are sixteen of a single kind.
PasswordStrength passwordStrength(const QString& password) {
    const qsizetype length = password.size();
    if (length < NewPasswordDialog::minimumLength)
        return PasswordStrength::TooShort;
    bool lower = false, upper = false, digit = false, other = false;
    // Spaces, signs and letters without case count as the fourth kind. Length and loop both go by
    // UTF-16 units, so a character stored as a surrogate pair adds two to the length.
    for (const QChar c : password) {
        if (c.isLower())
            lower = true;
        else if (c.isUpper())
            upper = true;
        else if (c.isDigit())
            digit = true;
        else
            other = true;
    }
    const int kinds = int(lower) + int(upper) + int(digit) + int(other);
    if (length >= 16 || (length >= 12 && kinds >= 3))
        return PasswordStrength::Strong;
    if (length >= 12 || kinds >= 3)
        return PasswordStrength::Fair;
    return PasswordStrength::Weak;
}

QString strengthHint(PasswordStrength strength) {
    switch (strength) {
    case PasswordStrength::TooShort:
        return QStringLiteral("Too short: use at least %1 characters.").arg(NewPasswordDialog::minimumLength);
    case PasswordStrength::Weak:
        return QStringLiteral("Weak: make it longer, or mix letters, digits and signs.");
    case PasswordStrength::Fair:
        return QStringLiteral("Fair: a few more characters would make it strong.");
    case PasswordStrength::Strong:
        return QStringLiteral("Strong.");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a grade without a text.
    return {};
}

NewPasswordDialog::NewPasswordDialog(const QString& databasePath, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("NewPasswordDialog"));
    setWindowTitle(QStringLiteral("Brelvane - New Database Password"));

    auto* intro = new QLabel(
        QStringLiteral("Brelvane keeps your customers, notes and leads in an encrypted database, which it will "
                       "create now in\n%1\n\nChoose the password that protects it. Keep it safe: without it the "
                       "database cannot be opened. Brelvane remembers it for you on this computer.")
            .arg(QDir::toNativeSeparators(databasePath)),
        this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("newPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName(QStringLiteral("confirmPassword"));
    m_confirmation->setEchoMode(QLineEdit::Password);
    m_strength = new QLabel(this);
    m_strength->setObjectName(QStringLiteral("strengthHint"));
    m_mismatch = new QLabel(QStringLiteral("The two passwords differ."), this);
    m_mismatch->setObjectName(QStringLiteral("mismatchHint"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Password:"), m_password);
    form->addRow(QString(), m_strength);
    form->addRow(QStringLiteral("Confirm password:"), m_confirmation);
    form->addRow(QString(), m_mismatch);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Create Database"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_password, &QLineEdit::textChanged, this, &NewPasswordDialog::updateState);
    connect(m_confirmation, &QLineEdit::textChanged, this, &NewPasswordDialog::updateState);
    // No textChanged has fired yet, so this first call hides the mismatch line and disables OK. It
    // uses the labels and the button box, so it must come after they are created.
    updateState();
}

QString NewPasswordDialog::password() const {
    return m_password->text();
}

void NewPasswordDialog::updateState() {
    const QString typed = m_password->text();
    const PasswordStrength strength = passwordStrength(typed);
    m_strength->setText(typed.isEmpty() ? strengthHint(PasswordStrength::TooShort) : strengthHint(strength));
    // An empty confirmation is not called a mismatch, which keeps the line away until the second
    // box is used. OK stays disabled meanwhile, because an empty text cannot equal one of at least
    // eight characters.
    const bool differs = !m_confirmation->text().isEmpty() && m_confirmation->text() != typed;
    m_mismatch->setVisible(differs);
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(strength != PasswordStrength::TooShort && m_confirmation->text() == typed);
}

} // namespace bv
