#pragma once

#include <QWidget>

namespace bv {

// A window of the program other than the main menu. It is created by the window registry, which runs its
// load steps once after construction; closing it destroys it, and the next request creates it anew.
class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(QWidget* parent = nullptr);

    // The load steps; the window shows itself where its steps say so.
    virtual void load() = 0;

    // The window's tag text: editors keep the ID of the record they edit in it.
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    // Outer size of the window in twips, frame and title bar included, as the resize rules measure it. Where the
    // platform reports no frame (before the window is first shown, or without a window manager) it is the
    // inner size.
    int widthTwips() const;
    int heightTwips() const;

private:
    QString m_tag;
};

} // namespace bv
