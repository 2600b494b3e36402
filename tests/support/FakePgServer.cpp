/*
 * Plays the server's side of a PostgreSQL login over plain sockets, as far as the refusal. The
 * constructor listens and starts a thread that accepts clients one after another. serveOne() takes
 * a client through the encryption request, the login request and the password message, and returns
 * as soon as a read fails or a length is out of range. The thread writes the login count and the
 * passwords under m_mutex, and the test reads them under the same lock.
 */
#include "FakePgServer.h"

#include <QByteArray>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bv::test {
namespace {

// These codes stand where a login request has its protocol version, which is how serveOne() tells
// the requests apart.
constexpr quint32 kTlsRequest = 80877103;
constexpr quint32 kGssRequest = 80877104;
constexpr quint32 kCancelRequest = 80877102;
constexpr quint32 kAskCleartextPassword = 3;

// recv() may deliver fewer bytes than asked for, hence the loop. A closed connection, an error and
// the receive timeout all give false.
bool readExactly(int fd, char* into, qsizetype length) {
    while (length > 0) {
        const ssize_t n = ::recv(fd, into, size_t(length), 0);
        if (n <= 0)
            return false;
        into += n;
        length -= n;
    }
    return true;
}

bool readInt32(int fd, quint32& value) {
    char bytes[4];
    if (!readExactly(fd, bytes, 4))
        return false;
    value = qFromBigEndian<quint32>(bytes);
    return true;
}

// Without MSG_NOSIGNAL, writing to a client that has hung up would raise SIGPIPE and end the test
// program.
void send(int fd, const QByteArray& bytes) {
    (void)::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

QByteArray int32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The length counts its own four bytes but not the type: a body of 4 bytes is announced as 8.
QByteArray message(char type, const QByteArray& body) {
    return type + int32(quint32(body.size() + 4)) + body;
}

} // namespace

FakePgServer::FakePgServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    // Port 0 lets the system choose a free port, and getsockname() tells which one it was.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &length) != 0)
        qFatal("the fake server cannot listen on loopback");
    m_port = ntohs(where.sin_port);
    // Started last, because the thread uses the listener at once.
    m_thread = std::thread([this] { serve(); });
}

FakePgServer::~FakePgServer() {
    ::shutdown(m_listener, SHUT_RDWR); // ends the accept() of the serving thread
    // The listener is closed after the join, so its descriptor cannot be reused while the thread
    // may still call accept() on it.
    m_thread.join();
    ::close(m_listener);
}

QString FakePgServer::address(const QString& userInfo, const QString& query) const {
    // userInfo has to bring its own '@', as in "user@".
    return QStringLiteral("postgresql://") + userInfo + QStringLiteral("127.0.0.1:") + QString::number(m_port) +
           QStringLiteral("/brelvane") + query;
}

QStringList FakePgServer::passwordsReceived() const {
    std::lock_guard lock(m_mutex);
    return m_passwords;
}

int FakePgServer::loginsRequested() const {
    std::lock_guard lock(m_mutex);
    return m_logins;
}

void FakePgServer::serve() {
    for (;;) {
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        // A client that stops answering does not hold the server for ever.
        const timeval patience{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        serveOne(fd);
        ::close(fd);
    }
}

void FakePgServer::serveOne(int fd) {
    // Requests for TLS (or GSS encryption) are refused; the login request that may follow is answered with a
    // request for the password in clear text.
    for (;;) {
        quint32 length = 0;
        quint32 code = 0;
        // The length includes itself and the code, so 8 is the least. The upper bound limits what
        // is allocated below.
        if (!readInt32(fd, length) || !readInt32(fd, code) || length < 8 || length > 10000)
            return;
        if (length == 8 && (code == kTlsRequest || code == kGssRequest)) {
            send(fd, QByteArray("N"));
            continue;
        }
        if (code == kCancelRequest)
            return;
        // The login's parameters are read and dropped, so that the next bytes are the password
        // message.
        QByteArray rest(qsizetype(length - 8), '\0');
        if (!readExactly(fd, rest.data(), rest.size()))
            return;
        break;
    }
    {
        std::lock_guard lock(m_mutex);
        ++m_logins;
    }
    send(fd, message('R', int32(kAskCleartextPassword)));
    char type = 0;
    quint32 length = 0;
    if (!readExactly(fd, &type, 1) || !readInt32(fd, length) || length < 4 || length > 10000)
        return;
    QByteArray body(qsizetype(length - 4), '\0');
    if (!readExactly(fd, body.data(), body.size()))
        return;
    if (type == 'p') {
        std::lock_guard lock(m_mutex);
        m_passwords << QString::fromUtf8(body.left(body.indexOf('\0')));
    }
    // Each field is a letter and a text ended by a zero byte, and one more zero ends the list.
    // 28P01 is the SQLSTATE for a wrong password.
    QByteArray refusal;
    for (const char* field : {"SFATAL", "VFATAL", "C28P01", "Mpassword authentication failed for user \"brel\""})
        refusal += QByteArray(field) + '\0';
    send(fd, message('E', refusal + '\0'));
}

} // namespace bv::test
