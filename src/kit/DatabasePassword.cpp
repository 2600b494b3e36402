/*
 * Finds and stores the database password, with the system keychain first and the settings store
 * behind it. One static state caches the keychain's answer, so read() asks once until a store, a
 * removal or a switch of the keychain forgets it. The keychain library works asynchronously;
 * runJob() makes each job a blocking call with a time limit.
 */
#include "DatabasePassword.h"

#include "SettingsStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

namespace bv {
namespace {

struct KeychainState {
    bool enabled = true;
    bool asked = false;
    std::optional<QString> password;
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
std::shared_ptr<Outcome> runJob(QKeychain::Job* job) {
    auto outcome = std::make_shared<Outcome>();
    job->setAutoDelete(true);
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
    // A job may finish inside start(). The quit then came before the loop ran and has no effect,
    // so entering the loop would wait for the timer. User input is held back while the loop runs.
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

} // namespace

QString DatabasePassword::read() {
    KeychainState& s = state();
    if (s.enabled && !s.asked) {
        // Set before the job runs: a read() reached from the job's event loop, or one after a
        // failure or timeout, then takes the settings store's password instead of asking again.
        s.asked = true;
        auto* job = new QKeychain::ReadPasswordJob(service());
        job->setKey(key());
        job->setInsecureFallback(false);
        const auto outcome = runJob(job);
        if (outcome->finished && outcome->ok && !outcome->text.isEmpty())
            s.password = outcome->text;
    }
    if (s.enabled && s.password)
        return *s.password;
    return SettingsStore::instance().databasePassword();
}

bool DatabasePassword::storeInKeychain(const QString& password) {
    auto* job = new QKeychain::WritePasswordJob(service());
    job->setKey(key());
    job->setInsecureFallback(false);
    job->setTextData(password);
    const auto outcome = runJob(job);
    // Forgotten even after a failure, since a job that was given up on may still take effect
    // later.
    forgetKeychainAnswer();
    return outcome->finished && outcome->ok;
}

bool DatabasePassword::removeFromKeychain() {
    auto* job = new QKeychain::DeletePasswordJob(service());
    job->setKey(key());
    const auto outcome = runJob(job);
    forgetKeychainAnswer();
    return outcome->finished && outcome->ok;
}

// The result tells where the password went: true for the keychain, false for the settings store.
// False is therefore not a failed save.
bool DatabasePassword::storeNew(const QString& password) {
    if (state().enabled && storeInKeychain(password))
        return true;
    SettingsStore& store = SettingsStore::instance();
    store.setOption(key(), password);
    store.sync();
    return false;
}

void DatabasePassword::forgetKeychainAnswer() {
    state().asked = false;
    state().password.reset();
}

void DatabasePassword::setKeychainEnabled(bool enabled) {
    state().enabled = enabled;
    forgetKeychainAnswer();
}

} // namespace bv
