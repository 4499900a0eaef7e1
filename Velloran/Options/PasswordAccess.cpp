/*
 * Reads keyring items in up to two rounds on thread-pool workers. The first round uses an
 * authenticator that refuses at once, only to learn whether the owner must be asked. If it was
 * asked, the shared owner authenticator runs on the GUI thread and, on yes, the item is read again
 * with an authenticator that grants. Each hop back to the GUI thread is queued on the context
 * object and checked against a QPointer, so nothing is delivered after the context is destroyed.
 */
#include "Options/PasswordAccess.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/System/OwnerAuthenticator.h"
#include "VelloranCore/Foundation/PublisherWait.h"
#include "VelloranCore/Keys/KeychainAccessor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QtConcurrent>

#include <atomic>

namespace {

// Answers at once without asking anybody: "no" to find out whether the owner must be asked, "yes"
// once the owner was asked on the GUI thread.
class FixedAuthenticator final : public OwnerAuthenticator {
public:
    explicit FixedAuthenticator(Outcome outcome)
        : m_outcome(outcome)
    {
    }
    void authenticate(const QString&, Completion completion) override
    {
        // Records that the accessor needed the owner's answer, which is how the first round tells
        // "owner required" from other failures.
        asked = true;
        completion(m_outcome);
    }
    std::atomic<bool> asked = false;

private:
    Outcome m_outcome;
};

void onGuiThread(QObject* context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

struct ReadOutcome {
    std::optional<KeychainItem> item;
    std::optional<AppError> error;
    bool needsOwner = false;
};

// Waits for the publisher without a time limit, so it belongs on a worker thread, never on the GUI
// thread.
ReadOutcome read(Keychain* keychain, const std::optional<QString>& account, bool forceAuth, bool granted)
{
    auto authenticator = std::make_shared<FixedAuthenticator>(
        granted ? OwnerAuthenticator::Outcome::granted : OwnerAuthenticator::Outcome::unavailable);
    KeychainAccessor reader(keychain, authenticator);
    ReadOutcome outcome;
    try {
        outcome.item = wait(reader.keychainItemPublisher(account, forceAuth), DispatchTime::max());
    } catch (const AppError& error) {
        outcome.error = error;
        // Only a failing round without permission in which the authenticator was asked calls for
        // the owner; a failure in the granted round is reported as it is.
        outcome.needsOwner = !granted && authenticator->asked;
    }
    return outcome;
}

} // namespace

QString PasswordAccess::reason(const QString& alias)
{
    return QStringLiteral("access password for \u201C") + alias + QStringLiteral("\u201D");
}

void PasswordAccess::authenticate(QObject* context, const QString& reason, std::function<void(bool granted)> granted)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    QPointer<QObject> guard(context);
    // The outcome is posted back to the GUI thread even when this callback already runs there, so
    // `granted` always runs later from the event loop.
    OwnerAuthenticator::shared()->authenticate(reason, [guard, granted](OwnerAuthenticator::Outcome outcome) {
        if (!guard) {
            return;
        }
        onGuiThread(guard, [guard, granted, outcome] {
            if (guard) {
                granted(outcome == OwnerAuthenticator::Outcome::granted);
            }
        });
    });
}

void PasswordAccess::readItem(QObject* context, const std::optional<QString>& account, bool forceAuth,
    const QString& reason, Done done, Keychain* keychain)
{
    QPointer<QObject> guard(context);
    const auto finish = [guard, done](const ReadOutcome& outcome) {
        if (guard) {
            onGuiThread(guard, [guard, done, outcome] {
                if (guard) {
                    done(outcome.item, outcome.error);
                }
            });
        }
    };
    QThreadPool::globalInstance()->start([guard, account, forceAuth, reason, done, keychain, finish] {
        // The first round runs without permission off the GUI thread.
        const ReadOutcome first = read(keychain, account, forceAuth, false);
        // Successes and failures that did not ask for the owner are delivered at once.
        if (!first.needsOwner) {
            finish(first);
            return;
        }
        if (!guard) {
            return;
        }
        onGuiThread(guard, [guard, account, forceAuth, reason, done, keychain, finish] {
            if (!guard) {
                return;
            }
            authenticate(guard, reason, [account, forceAuth, keychain, finish, done](bool granted) {
                if (!granted) {
                    // A refusal is reported as the user cancelling, and the keyring is not read
                    // again.
                    done(std::nullopt, AppError::userCanceled());
                    return;
                }
                // The second round runs on a worker again, now with an authenticator that grants.
                QThreadPool::globalInstance()->start(
                    [account, forceAuth, keychain, finish] { finish(read(keychain, account, forceAuth, true)); });
            });
        });
    });
}
