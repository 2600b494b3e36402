#pragma once

#include <QString>
#include <QStringList>

#include <mutex>
#include <thread>

namespace bv::test {

// A stand-in for a hostile PostgreSQL server on loopback: it refuses TLS (answers 'N' to the client's request
// for it), asks every client for its password in clear text, notes the password messages it receives, and
// refuses the login. It serves one connection at a time on a thread of its own.
class FakePgServer {
public:
    FakePgServer();
    ~FakePgServer();
    FakePgServer(const FakePgServer&) = delete;
    FakePgServer& operator=(const FakePgServer&) = delete;

    quint16 port() const { return m_port; }
    // postgresql://<userInfo>127.0.0.1:<port>/brelvane<query>
    QString address(const QString& userInfo, const QString& query = {}) const;

    // The passwords received, in order.
    QStringList passwordsReceived() const;
    // How many clients got as far as asking to log in (past the request for TLS).
    int loginsRequested() const;

private:
    void serve();
    void serveOne(int fd);

    int m_listener = -1;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QStringList m_passwords;
    int m_logins = 0;
    std::thread m_thread;
};

} // namespace bv::test
