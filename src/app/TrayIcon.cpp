#include "TrayIcon.h"

#include <QList>

namespace bv {
namespace {

std::optional<bool>& availableOverride() {
    static std::optional<bool> value;
    return value;
}

// Every TrayIcon alive; the user-interface thread is the only one that touches them.
QList<TrayIcon*>& liveIcons() {
    static QList<TrayIcon*> icons;
    return icons;
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent) {
    liveIcons().append(this);
}

TrayIcon::~TrayIcon() {
    liveIcons().removeOne(this);
    remove();
}

bool TrayIcon::isAvailable() {
    if (availableOverride().has_value())
        return *availableOverride();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setAvailableForTesting(std::optional<bool> available) {
    availableOverride() = available;
}

void TrayIcon::add(const QIcon& icon, const QString& tip) {
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setObjectName(QStringLiteral("TrayIconData"));
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    }
    m_icon->setIcon(icon);
    m_icon->setToolTip(tip);
    m_icon->show();
}

void TrayIcon::remove() {
    if (m_icon)
        m_icon->hide();
}

bool TrayIcon::isShown() const {
    return m_icon && m_icon->isVisible();
}

QString TrayIcon::tip() const {
    return m_icon ? m_icon->toolTip() : QString();
}

void TrayIcon::removeAll() {
    for (TrayIcon* icon : liveIcons())
        icon->remove();
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // X11 panels report a left press as Trigger and a right press as Context; StatusNotifierItem hosts
    // report their Activate and ContextMenu requests the same way.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
        emit activationRequested();
}

} // namespace bv
