#include "MainMenu.h"

#include "app/AccessImportWindow.h"
#include "app/Desktop.h"
#include "app/ExchangeCommands.h"
#include "app/FindCommands.h"
#include "app/FirstRun.h"
#include "app/Program.h"
#include "app/SafetyCommands.h"
#include "app/StartupShortcut.h"
#include "app/TrayIcon.h"
#include "customers/CustomerEditor.h"
#include "customers/CustomerList.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "find/FindIndexBuild.h"
#include "kit/AutoSave.h"
#include "kit/Controls.h"
#include "kit/DesignFont.h"
#include "kit/Installation.h"
#include "kit/ProgramIcon.h"
#include "kit/Prompt.h"
#include "kit/Twips.h"
#include "kit/WindowRegistry.h"
#include "leads/LeadEditor.h"
#include "leads/LeadList.h"
#include "notes/NoteEditor.h"
#include "notes/NoteList.h"
#include "settings/ServerPassword.h"
#include "settings/Session.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace bv {
namespace {

const QColor lightGreen(128, 255, 128);
const QColor green(0, 255, 0);
const QColor darkGreen(0, 192, 0);
const QColor lightBlue(128, 128, 255);
const QColor pink(255, 192, 192);
const QColor salmon(255, 128, 128);

constexpr int kDesignWidth = 5250;
constexpr int kDesignHeight = 3075;
// Height of the window while the database folder panel is open, in twips.
constexpr int kNetworkPanelHeight = 4170;
constexpr qint16 kDefaultFontSize = 8;

QString aboutText() {
    return QStringLiteral("Brelvane 2.1\n\nWritten By: ") + Installation::authorCredit() + QStringLiteral("\nEmail: ") +
           Installation::authorEmailAddress() + QStringLiteral("\nWeb Site: ") + Installation::vendorWebAddress() +
           QStringLiteral("\n");
}

QString suggestionsText() {
    return QStringLiteral("Please email Suggestions to ") + Installation::suggestionsEmailAddress();
}

QString customProgrammingText() {
    return QStringLiteral("If you would like custom programming changes please email ") +
           Installation::salesEmailAddress() +
           QStringLiteral(" \nfor custom programing request for this product or any custom software needs");
}

void paintWhite(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

template <class W> void MainMenu::showWindow() {
    WindowRegistry::instance().show<W>();
}

// The main frame's buttons: their place, colour and what a click does.
struct MainMenu::MenuButton {
    const char* name;
    const char* caption;
    int left, top, width, height;
    const QColor& color;
    void (MainMenu::*onClick)();
};

const MainMenu::MenuButton MainMenu::kButtons[] = {
    {"Command10", "Lead", 120, 240, 1095, 615, lightGreen, &MainMenu::showWindow<LeadEditor>},
    {"Command1", "Customer Contact", 1320, 240, 1095, 615, green, &MainMenu::showWindow<CustomerEditor>},
    {"Command2", "Cutomer Notes", 2520, 240, 1095, 615, darkGreen, &MainMenu::showWindow<NoteEditor>},
    {"Command4", "Help", 3720, 240, 1095, 615, lightBlue, &MainMenu::openHelpPage},
    {"Command15", "Lead List", 120, 960, 1095, 615, lightGreen, &MainMenu::showWindow<LeadList>},
    {"Command3", "Cutomer List", 1320, 960, 1095, 615, green, &MainMenu::showWindow<CustomerList>},
    {"Command5", "Notes List", 2520, 960, 1095, 615, darkGreen, &MainMenu::showWindow<NoteList>},
    {"Command8", "Minimize", 3720, 960, 1095, 615, lightBlue, &MainMenu::minimize},
    {"Command12", "Network", 120, 1680, 1095, 495, pink, &MainMenu::showNetworkPanel},
    {"Command14", "Font Settings", 1320, 1680, 1095, 495, pink, &MainMenu::showFontPanel},
    {"Command19", "Custom Programming", 2520, 1680, 1095, 495, lightBlue, &MainMenu::showCustomProgramming},
    {"Command9", "Exit", 3720, 1680, 1095, 495, lightBlue, &MainMenu::exitProgram},
};

MainMenu::MainMenu(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMenu"));
    setWindowTitle(QStringLiteral("Brelvane 2.1 - ") + Installation::vendorWebAddress());
    setWindowIcon(programIcon());
    QApplication::setWindowIcon(programIcon());
    // The program goes on while its main window sits in the notification area.
    QApplication::setQuitOnLastWindowClosed(false);
    setFont(designFont());
    buildWindow();
    buildMenus();
    resize(twips(kDesignWidth), menuBar()->sizeHint().height() + twips(kDesignHeight));
}

MainMenu::~MainMenu() {
    if (m_tray)
        m_tray->remove();
    WindowRegistry::instance().closeAll();
    AutoSave::setOn(false);
}

void MainMenu::buildWindow() {
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("FormMenuClient"));
    paintWhite(m_central);
    setCentralWidget(m_central);

    QGroupBox* mainFrame = makeFrame(m_central, "Frame2", QStringLiteral("Main Menu"), 120, 0, 4935, 3015);
    for (const MenuButton& b : kButtons) {
        QPushButton* button =
            makeButton(mainFrame, b.name, QString::fromLatin1(b.caption), b.left, b.top, b.width, b.height, b.color);
        connect(button, &QPushButton::clicked, this, b.onClick);
    }

    QGroupBox* runAtStartup = makeFrame(mainFrame, "Frame4", QStringLiteral("Run at Startup"), 1440, 2280, 1575, 495);
    m_runAtStartupYes = makeOption(runAtStartup, "Option4", QStringLiteral("Yes"), 120, 240, 735, 195);
    m_runAtStartupNo = makeOption(runAtStartup, "Option5", QStringLiteral("No"), 840, 240, 615, 195);
    m_runAtStartupNo->setChecked(true);

    QGroupBox* autoSave = makeFrame(mainFrame, "Frame1", QStringLiteral("Auto Save"), 3120, 2280, 1575, 495);
    m_autoSaveOn = makeOption(autoSave, "Option1", QStringLiteral("On"), 120, 240, 735, 195);
    m_autoSaveOff = makeOption(autoSave, "Option2", QStringLiteral("Off"), 840, 240, 615, 195);
    m_autoSaveOff->setChecked(true);

    // The two option panels lie on the window itself, in front of the main frame, hidden until asked for.
    m_fontPanel = makeFrame(m_central, "Frame8", QStringLiteral("Font Size"), 240, 2280, 4575, 615);
    paintWhite(m_fontPanel);
    makeLabel(m_fontPanel, "Label1", QStringLiteral("Font Size:"), 120, 240, 1455, 255);
    m_fontSizeBox = makeTextBox(m_fontPanel, "Text1", 960, 240, 735, 285, QStringLiteral("8"));
    makeButton(m_fontPanel, "Command22", QStringLiteral("OK"), 1800, 240, 1215, 255, salmon);
    makeButton(m_fontPanel, "Command23", QStringLiteral("Cancel It"), 3120, 240, 1215, 255, salmon);
    m_fontPanel->hide();

    m_networkPanel = makeFrame(m_central, "Frame5", QStringLiteral("Network Path of Database"), 240, 2280, 3975, 975);
    paintWhite(m_networkPanel);
    makeLabel(m_networkPanel, "Label2", QStringLiteral("Enter Network Path:"), 120, 240, 3615, 495);
    m_folderBox = makeTextBox(m_networkPanel, "Text2", 120, 480, 1575, 345);
    makeButton(m_networkPanel, "Command21", QStringLiteral("OK"), 1800, 480, 975, 375, salmon);
    m_networkCancel = makeButton(m_networkPanel, "Command20", QStringLiteral("Cancel It"), 2880, 480, 975, 375, salmon);
    m_networkPanel->hide();

    auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };
    connect(button("Command21"), &QPushButton::clicked, this, &MainMenu::acceptNetworkPanel);
    connect(m_networkCancel, &QPushButton::clicked, this, &MainMenu::cancelNetworkPanel);
    connect(button("Command22"), &QPushButton::clicked, this, &MainMenu::acceptFontPanel);
    connect(button("Command23"), &QPushButton::clicked, m_fontPanel, &QWidget::hide);

    // Run at Startup: the choice itself is not kept; every start shows "No" whatever the autostart folder holds.
    connect(m_runAtStartupYes, &QRadioButton::clicked, this,
            [] { StartupShortcut::enable(StartupShortcut::installedPaths()); });
    connect(m_runAtStartupNo, &QRadioButton::clicked, this,
            [] { StartupShortcut::disable(StartupShortcut::installedPaths()); });

    // Auto Save: "On" stores its flag, "Off" removes the flag and every auto-save entry of the editors. The
    // editors follow the button itself.
    connect(m_autoSaveOn, &QRadioButton::toggled, this, &AutoSave::setOn);
    connect(m_autoSaveOn, &QRadioButton::clicked, this,
            [] { SettingsStore::instance().writeAutoSave(QStringLiteral("AUTOSAVE"), QStringLiteral("1")); });
    connect(m_autoSaveOff, &QRadioButton::clicked, this, [] {
        SettingsStore::instance().removeSection(QLatin1String(SettingsStore::autoSaveApp),
                                                QLatin1String(SettingsStore::autoSaveSection));
    });
}

void MainMenu::buildMenus() {
    auto action = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };

    // The designed text names the product; the version of this build stands below it.
    auto showAbout = [this] {
        Prompt::message(this, aboutText(), QStringLiteral("Version ") + Installation::programVersion());
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("FileM"));
    connect(action(file, "HelpM", QStringLiteral("Help")), &QAction::triggered, this, &MainMenu::openHelpPage);
    connect(action(file, "AboutMMMMM", QStringLiteral("About")), &QAction::triggered, this, showAbout);
    connect(action(file, "SuggestionsM", QStringLiteral("Suggestions?")), &QAction::triggered, this,
            [this] { Prompt::message(this, suggestionsText()); });
    addFindCommands(file, this);
    addExchangeCommands(file, this);
    addSafetyCommands(file, this);
    file->addSeparator();
    QAction* exit = action(file, "ExitM", QStringLiteral("E&xit"));
    connect(exit, &QAction::triggered, this, [] { Program::end(0); });

    QMenu* options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("OptionsM"));
    m_runMinimized = action(options, "RunMinimizedatStartup", QStringLiteral("Run Minimized at Startup"));
    m_runMinimized->setCheckable(true);
    // The item has already turned its mark over when this runs; the mark takes effect at the next start.
    connect(m_runMinimized, &QAction::triggered, this, [](bool marked) {
        SettingsStore::instance().setOption(QStringLiteral("RunMinimizedatStartup"),
                                            marked ? QStringLiteral("True") : QStringLiteral("False"));
    });
    action(options, "Runwhencomputestarts", QStringLiteral("Run when computer starts"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("HelpMMMM"));
    connect(action(help, "HelpMMMMM", QStringLiteral("Help")), &QAction::triggered, this, &MainMenu::openHelpPage);
    connect(action(help, "AboutMMMM", QStringLiteral("About")), &QAction::triggered, this, showAbout);
}

bool MainMenu::start() {
    SettingsStore& store = SettingsStore::instance();
    Session& session = Session::instance();

    move(twips(100), twips(100));

    m_runMinimized->setChecked(
        SettingsStore::toBool(store.option(QStringLiteral("RunMinimizedatStartup"), QStringLiteral("False")), false));
    if (m_runMinimized->isChecked())
        minimize();

    session.fontSizeSetting =
        SettingsStore::toInt16(store.option(QStringLiteral("FontSize"), QStringLiteral("8")), kDefaultFontSize);
    session.databaseFolder = store.option(QStringLiteral("DBPath"));
    m_fontSizeBox->setText(QString::number(session.fontSizeSetting));

    if (session.databaseFolder.isEmpty()) {
        session.databaseFolder = Session::defaultDatabaseFolder();
        // A new installation has neither a password nor a database yet: the user chooses the password now.
        // Cancelling ends the program; the next start asks again.
        if (!offerConversionAtStart() || (FirstRun::isDue() && !FirstRun::run(nullptr))) {
            Program::end(0);
            return false;
        }
    } else if (!offerConversionAtStart()) {
        Program::end(0);
        return false;
    } else if (!probeDatabase()) {
        return false;
    }
    FindIndexBuild::instance().start(session.connectionSettings());

    const qint16 autoSave = SettingsStore::toInt16(store.read(QLatin1String(SettingsStore::autoSaveApp),
                                                              QLatin1String(SettingsStore::autoSaveSection),
                                                              QStringLiteral("AutoSave"), QStringLiteral("0")),
                                                   0);
    (autoSave == 1 ? m_autoSaveOn : m_autoSaveOff)->setChecked(true);

    if (!m_runMinimized->isChecked())
        show();
    return true;
}

bool MainMenu::offerConversionAtStart() {
    // The earlier program's Access file where the database should be is no damaged database: its records can be
    // brought over. Until they are, the program cannot work on that folder and ends, keeping the folder's setting
    // so that the next start offers the same again.
    const ConnectionSettings settings = Session::instance().connectionSettings();
    if (settings.isServer())
        return true;
    bool converted = false;
    if (!AccessImportWindow::offerConversion(nullptr, settings.target, true, &converted))
        return true;
    return converted;
}

bool MainMenu::probeDatabase() {
    try {
        Connection probe(Session::instance().connectionSettings());
        probe.open();
        QCoreApplication::processEvents();
        probe.close();
        return true;
    } catch (const DatabaseError& error) {
        // A damaged file with a good backup beside it is offered its backup before the folder is forgotten.
        if (error.kind() == DatabaseError::Kind::NotADatabase && !Session::instance().connectionSettings().isServer() &&
            offerNewestGoodBackup(this, error.description(), QString()))
            return true;
        // The configured folder is forgotten, so that the next start uses the default database folder.
        SettingsStore& store = SettingsStore::instance();
        store.setOption(QStringLiteral("DBPath"), QStringLiteral("qq"));
        store.removeKey(QLatin1String(SettingsStore::optionsApp), QLatin1String(SettingsStore::optionsSection),
                        QStringLiteral("DBPath"));
        store.sync();
        Prompt::failure(this, error.description() + QStringLiteral("\nDB Location is reset back to default location"));
        Program::end(1);
        return false;
    }
}

bool MainMenu::autoSaveOn() const {
    return m_autoSaveOn->isChecked();
}

void MainMenu::minimize() {
    // Hidden without an icon to bring it back, the window would be lost for the rest of the run (it cannot
    // be closed, and the program ends only through its Exit). A desktop without a notification area keeps
    // it on its task bar instead.
    if (!TrayIcon::isAvailable()) {
        showMinimized();
        return;
    }
    hide();
    IconTray();
}

void MainMenu::IconTray() {
    if (!m_tray) {
        m_tray = new TrayIcon(this);
        // The icon stays for the rest of the run; pressing it while the window is visible brings it forward.
        connect(m_tray, &TrayIcon::activationRequested, this, [this] { WindowRegistry::bringToFront(this); });
    }
    // The tip names version 4.1 while the caption names 2.1; both are what the users know.
    m_tray->add(windowIcon(), QStringLiteral("Brelvane 4.1 - ") + Installation::vendorWebAddress());
}

void MainMenu::showNetworkPanel() {
    m_networkPanel->show();
    m_networkPanel->raise();
    // Clicking "Network" again while the panel is open records the panel's own height as the one to go back to.
    m_networkCancel->setProperty("Tag", QString::number(heightTwips()));
    setHeightTwips(kNetworkPanelHeight);
}

void MainMenu::acceptNetworkPanel() {
    m_networkPanel->hide();
    // The folder is taken as typed: no trimming, no check that it exists. The next start probes it and
    // forgets it when the database cannot be opened there. A server's password typed into its address is the
    // exception: it goes into the keychain, and neither the settings nor the box keep it.
    const ServerPassword::Typed typed = ServerPassword::takeFromAddress(m_folderBox->text());
    const QString& folder = typed.address;
    if (folder != m_folderBox->text())
        m_folderBox->setText(folder);
    Session::instance().databaseFolder = folder.isEmpty() ? Session::defaultDatabaseFolder() : folder;
    SettingsStore::instance().setOption(QStringLiteral("DBPath"), folder);
    if (!folder.isEmpty())
        Session::recordFolderConfigured();
    if (typed.password == ServerPassword::Password::NotKept)
        Prompt::failure(this, ServerPassword::notKeptText());
    // A folder that holds the earlier program's Access file gets the offer to bring its records over.
    const ConnectionSettings settings = Session::instance().connectionSettings();
    if (!settings.isServer())
        AccessImportWindow::offerConversion(this, settings.target, false);
}

void MainMenu::cancelNetworkPanel() {
    m_networkPanel->hide();
    bool ok = false;
    const int height = m_networkCancel->property("Tag").toString().toInt(&ok);
    if (ok && height > 0)
        setHeightTwips(height);
}

void MainMenu::acceptFontPanel() {
    // A size the setting cannot keep (no number, or one far too large) is replaced by the default. Halves go
    // to the even neighbour: 10.5 keeps 10, 11.5 keeps 12.
    const std::optional<qint16> size = SettingsStore::parseInt16(m_fontSizeBox->text());
    if (!size)
        m_fontSizeBox->setText(QString::number(kDefaultFontSize));
    Session& session = Session::instance();
    session.fontSizeSetting = size.value_or(kDefaultFontSize);
    SettingsStore::instance().setOption(QStringLiteral("FontSize"), QString::number(session.fontSizeSetting));
    m_fontPanel->hide();
}

void MainMenu::showFontPanel() {
    m_fontPanel->show();
    m_fontPanel->raise();
}

void MainMenu::showCustomProgramming() {
    Prompt::message(this, customProgrammingText());
}

void MainMenu::exitProgram() {
    Program::end(0);
}

void MainMenu::openHelpPage() {
    const QString address = Installation::vendorWebAddress();
    if (!Desktop::openWebAddress(address))
        Prompt::failure(this, QStringLiteral("The web page ") + address + QStringLiteral(" could not be opened."));
}

int MainMenu::heightTwips() const {
    return toTwips(height() - menuBar()->sizeHint().height());
}

void MainMenu::setHeightTwips(int height) {
    resize(width(), menuBar()->sizeHint().height() + twips(height));
}

void MainMenu::closeEvent(QCloseEvent* event) {
    // The main window stays for the whole run: only Exit ends the program.
    event->ignore();
}

} // namespace bv
