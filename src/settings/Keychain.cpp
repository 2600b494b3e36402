#include "Keychain.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <map>
#include <memory>

namespace bv {
namespace {

struct KeychainState {
    bool enabled = true;
    // The answers of this run, by key: the secret, or nothing where the keychain had none.
    std::map<QString, std::optional<QString>> answers;
};

KeychainState& state() {
    static KeychainState s;
    return s;
}

struct Outcome {
    bool finished = false;
    bool ok = false;
    QString text;
};

// Runs a keychain job to its end, or gives up after a few seconds: a keychain daemon that does not answer
// must not keep the program from starting. A job given up on deletes itself when it ends, and what it then
// reports goes into an outcome nobody reads any more.
std::shared_ptr<Outcome> runJob(QKeychain::Job* job, const QString& key) {
    auto outcome = std::make_shared<Outcome>();
    job->setAutoDelete(true);
    job->setKey(key);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* j) {
        outcome->finished = true;
        outcome->ok = j->error() == QKeychain::NoError;
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome->text = read->textData();
    });
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

} // namespace

std::optional<QString> Keychain::read(const QString& key) {
    KeychainState& s = state();
    if (!s.enabled)
        return std::nullopt;
    const auto known = s.answers.find(key);
    if (known != s.answers.end())
        return known->second;
    const auto outcome = runJob(new QKeychain::ReadPasswordJob(service()), key);
    std::optional<QString> secret;
    if (outcome->finished && outcome->ok && !outcome->text.isEmpty())
        secret = outcome->text;
    s.answers[key] = secret;
    return secret;
}

bool Keychain::write(const QString& key, const QString& secret) {
    if (!state().enabled)
        return false;
    auto* job = new QKeychain::WritePasswordJob(service());
    job->setTextData(secret);
    const auto outcome = runJob(job, key);
    const bool stored = outcome->finished && outcome->ok;
    if (stored)
        state().answers[key] = secret;
    else
        state().answers.erase(key);
    return stored;
}

bool Keychain::remove(const QString& key) {
    if (!state().enabled)
        return false;
    const auto outcome = runJob(new QKeychain::DeletePasswordJob(service()), key);
    state().answers.erase(key);
    return outcome->finished && outcome->ok;
}

void Keychain::forgetAnswers() {
    state().answers.clear();
}

void Keychain::setEnabled(bool enabled) {
    state().enabled = enabled;
    forgetAnswers();
}

bool Keychain::isEnabled() {
    return state().enabled;
}

} // namespace bv
