#pragma once

#include <QMainWindow>

class QAction;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace bv {

class TrayIcon;

// The main menu: the start-up window, open for the whole run. Its load steps read the options, publish the
// database folder and the font size, and probe a configured database; its buttons and menus open every
// other window. It cannot be closed; the program ends through Exit.
class MainMenu : public QMainWindow {
    Q_OBJECT
public:
    explicit MainMenu(QWidget* parent = nullptr);
    ~MainMenu() override;

    // Runs the load steps and shows the window unless it starts in the tray. False when a failed probe
    // ended the program.
    bool start();

    // Whether the Auto Save option "On" is selected; the editors ask before every auto-save write.
    bool autoSaveOn() const;

    // Puts the window away: hidden, with the program's icon in the notification area. A desktop without a
    // notification area gets the window minimised to its task bar instead, so it can always be reached.
    void minimize();
    // Adds the icon to the notification area (there is never more than one).
    void IconTray();
    // nullptr until the window was first put into the notification area.
    TrayIcon* trayIcon() const { return m_tray; }

    // Height of the client area below the menu bar, in twips (the database folder panel changes it).
    int heightTwips() const;
    void setHeightTwips(int height);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct MenuButton;
    static const MenuButton kButtons[];

    // Shows a record window, opening it first when it is not open.
    template <class W> void showWindow();
    void showFontPanel();
    void showCustomProgramming();
    void exitProgram();
    void buildWindow();
    void buildMenus();
    bool probeDatabase();
    // False when the database folder holds the earlier program's Access file and its records were not brought
    // over.
    bool offerConversionAtStart();
    void showNetworkPanel();
    void acceptNetworkPanel();
    void cancelNetworkPanel();
    void acceptFontPanel();
    void openHelpPage();

    QWidget* m_central = nullptr;
    QGroupBox* m_fontPanel = nullptr;    // Frame8
    QGroupBox* m_networkPanel = nullptr; // Frame5
    QLineEdit* m_fontSizeBox = nullptr;  // Text1
    QLineEdit* m_folderBox = nullptr;    // Text2
    QRadioButton* m_autoSaveOn = nullptr;
    QRadioButton* m_autoSaveOff = nullptr;
    QRadioButton* m_runAtStartupYes = nullptr;
    QRadioButton* m_runAtStartupNo = nullptr;
    QPushButton* m_networkCancel = nullptr; // Command20; its "Tag" property holds the height to go back to
    QAction* m_runMinimized = nullptr;
    TrayIcon* m_tray = nullptr;
};

} // namespace bv
