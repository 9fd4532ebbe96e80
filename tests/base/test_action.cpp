// Commands for QML controls, and the lessor that lends one object to one user at a time.
#include "Action.h"
#include "ObjectLessor.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using Base::Action;

// The signal follows a change of value, not a call: setting true on an enabled action stays
// silent, and two calls with false add one signal.
TEST(Action, EnabledChangesAnnounceOnce) {
    Action action;
    QSignalSpy spy(&action, &Action::enabledChanged);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_TRUE(action.property("enabled").toBool());
    action.setEnabled(true);
    EXPECT_EQ(spy.count(), 0);
    action.setEnabled(false);
    action.setEnabled(false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(action.isEnabled());
    EXPECT_FALSE(action.setProperty("enabled", true));  // read-only for QML
}

// A disabled action drops the whole trigger, so neither the handler nor the signal runs; an action
// built without a handler still emits.
TEST(Action, TriggerRunsTheHandlerThenAnnounces) {
    QStringList order;
    Action action([&] { order << "handler"; });
    QObject::connect(&action, &Action::triggered, [&] { order << "triggered"; });
    action.trigger();
    EXPECT_EQ(order, (QStringList{"handler", "triggered"}));

    order.clear();
    action.setEnabled(false);
    action.trigger();
    EXPECT_TRUE(order.isEmpty());

    Action plain;
    QSignalSpy spy(&plain, &Action::triggered);
    QMetaObject::invokeMethod(&plain, "trigger");  // a public slot, as QML calls it
    EXPECT_EQ(spy.count(), 1);
}

// The enabled state gates only the start of a trigger: once the handler has run, the signal
// follows even if the handler switched the action off.
TEST(Action, HandlerThatDisablesStillAnnounces) {
    // The handler needs the address of an action not yet constructed, so it goes through this
    // pointer, which must be set before the first trigger.
    Action* self = nullptr;
    Action action([&] { self->setEnabled(false); });
    self = &action;
    QSignalSpy spy(&action, &Action::triggered);
    action.trigger();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(action.isEnabled());
}

namespace {

// Answers each request to give the object back with `agree` and counts the requests in `asked`, so
// tests can tell a refusal from never being asked.
struct Lessee : Base::IObjectLessee {
    bool agree = true;
    int asked = 0;
    bool releaseObject(Base::ObjectLessor*) override {
        ++asked;
        return agree;
    }
};

}  // namespace

TEST(ObjectLessor, LeaseTakesTheObjectBackFirst) {
    QObject player;
    Base::ObjectLessor lessor(&player);
    Lessee first, second;
    EXPECT_EQ(lessor.lease(&first), &player);
    EXPECT_EQ(first.asked, 0);
    EXPECT_EQ(lessor.lessee(), &first);

    EXPECT_EQ(lessor.lease(&second), &player);
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(lessor.lessee(), &second);

    EXPECT_EQ(lessor.lease(&second), &player);  // the holder is asked even when it is the caller
    EXPECT_EQ(second.asked, 1);
}

// The refused lease brings `asked` to 1, the stranger's release leaves it there, and the holder's
// own release makes it 2 but still needs its consent.
TEST(ObjectLessor, HolderThatRefusesKeepsTheObject) {
    QObject player;
    Base::ObjectLessor lessor(&player);
    Lessee holder, other;
    holder.agree = false;
    lessor.lease(&holder);
    EXPECT_EQ(lessor.lease(&other), nullptr);
    EXPECT_EQ(lessor.lessee(), &holder);

    lessor.release(&other);  // not the holder: nobody is asked
    EXPECT_EQ(holder.asked, 1);
    lessor.release(&holder);
    EXPECT_EQ(holder.asked, 2);
    EXPECT_EQ(lessor.lessee(), &holder);
    holder.agree = true;
    lessor.release(&holder);
    EXPECT_EQ(lessor.lessee(), nullptr);
}

TEST(ObjectLessor, DestroyedObjectIsNotLent) {
    auto player = std::make_unique<QObject>();
    Base::ObjectLessor lessor(player.get());
    Lessee lessee;
    // The lessor outlives the object here and must notice its end by itself.
    player.reset();
    EXPECT_EQ(lessor.lease(&lessee), nullptr);
    EXPECT_EQ(lessor.lessee(), nullptr);
}

TEST(ObjectLessor, DestructionAsksTheHolderOnce) {
    QObject player;
    Lessee holder;
    {
        // The inner scope ends the lessor while the holder still lives to count the request.
        Base::ObjectLessor lessor(&player);
        lessor.lease(&holder);
    }
    EXPECT_EQ(holder.asked, 1);
}
