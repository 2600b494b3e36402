#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <optional>

namespace bv {

// The program's icon in the notification area of the desktop. The platform reports what happened on the
// icon; a press of the left or the right button comes out as activationRequested(), everything else
// (release, double click, middle button, hovering) is dropped. There is at most one icon per TrayIcon, and
// every icon still shown is taken away when the program ends.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a notification area now. Panels come and go, so this is asked each time the
    // window is put away, not once. Tests decide it with setAvailableForTesting.
    static bool isAvailable();
    static void setAvailableForTesting(std::optional<bool> available);

    // Shows the icon with its tip; showing it again only renews the picture and the tip.
    void add(const QIcon& icon, const QString& tip);
    void remove();
    bool isShown() const;
    QString tip() const;

    // The toolkit's icon behind this one, nullptr before the first add (tests emit its activations).
    QSystemTrayIcon* systemIcon() const { return m_icon; }

    // Takes every shown icon out of the notification area: the program is ending.
    static void removeAll();

signals:
    void activationRequested();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon* m_icon = nullptr;
};

} // namespace bv
