#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace ovrant::jobs {

// What a job shares with its owner: the stop flag and the way back to the
// owner's thread. Copies share one state, which outlives both the owner and
// the thread the job runs on; a job keeps a copy of the link and its own
// copied inputs, never a pointer into its owner, so that a job left running
// after its owner has gone reads and writes only this.
//
// The owner cuts the link when it goes (or it is cut with the owner's
// QObject); from then on nothing delivered reaches the owner.
class JobLink {
public:
    // On owner's thread; owner receives what is delivered.
    explicit JobLink(QObject* owner);

    // Any thread. The flag stays set; a job checks it between its steps and
    // hands it to the waits that take one.
    void requestStop() const;
    bool stopRequested() const;
    const std::atomic<bool>& stopFlag() const;

    // Any thread: fn runs on the owner's thread, after what was delivered
    // before, unless the link has been cut by then. A function that takes
    // the owner gets it as an Owner&, the owner's own type.
    template <class Owner = QObject, class Fn> void deliver(Fn fn) const
    {
        if constexpr (std::is_invocable_v<Fn&>)
            deliverToOwner([fn = std::move(fn)](QObject&) mutable { fn(); });
        else
            deliverToOwner(
                [fn = std::move(fn)](QObject& owner) mutable { fn(static_cast<Owner&>(owner)); });
    }

    // On the owner's thread: nothing delivered reaches the owner any more.
    void cut() const;
    bool isCut() const;

    struct State;

private:
    void deliverToOwner(std::function<void(QObject&)> fn) const;

    std::shared_ptr<State> m_state;
};

} // namespace ovrant::jobs
