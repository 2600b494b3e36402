/*
 * Runs the admin tool from the command line: core dumps are forbidden before the arguments are
 * read, and AdminTool gets the arguments without the program's name, two output streams and
 * askSecret as its way to ask for a secret. Once it returns, the database files are released and
 * their keys forgotten, and its result becomes the exit code.
 */
#include "admin/AdminTool.h"
#include "data/CoreDumps.h"
#include "data/DatabaseFiles.h"
#include "data/PlatformFile.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Reads one line from the terminal with its echo off; the secret never reaches the screen or the shell history.
QString askSecret(const QString& prompt) {
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::string line;
    bool terminal = false;
    {
        const bv::platform::StandardInputEchoOff quiet;
        terminal = quiet.onTerminal();
        std::getline(std::cin, line);
    }
    // With the echo off, the user's Enter moves no cursor, so the line break is written here;
    // piped input needs none.
    if (terminal)
        std::fputs("\n", stderr);
    const QString secret = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    return secret;
}

} // namespace

int main(int argc, char* argv[]) {
    bv::CoreDumps::forbid();
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QTextStream out(stdout);
    QTextStream err(stderr);
    bv::AdminTool::Io io{out, err, askSecret};
    const int code = bv::AdminTool::run(arguments, io);
    bv::releaseDatabaseFiles();
    bv::forgetDatabaseKeys();
    return code;
}
